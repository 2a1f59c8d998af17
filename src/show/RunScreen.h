// RunScreen: where the run window is on the screen. It sets the window up for its mode (full
// screen over everything, inside a preview host, filling a screen-saver daemon's window),
// captures the desktop before the window shows, waits until the window is on the screen
// before the first item starts, hides and shows the cursor, keeps the desktop awake while a
// full-screen show runs, and puts boxes above the show. ShowBox is the show area's widget: it
// paints the show image and hands the mouse to the run window. Every platform call of the
// run window goes through here.
//
// Full screen, the show covers one output: on X11 the one with the pointer, on Wayland the
// first (a Wayland client cannot ask where the pointer is). With AllOutputs every other output
// shows the same picture, scaled, and takes the viewer's input as the show does.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class TfRun;

class QScreen;

namespace gf {
class IMediaPlayer;
class ScreenSaverInhibit;
class WaylandIdleInhibit;
} // namespace gf

class OutputMirror;

struct RunOptions {
    QString ShowFile;                  // the file that carries the show
    bool Preview = false;              // "/P"
    // Fill HostWindow, a screen-saver daemon's window, with the full-screen rules, except that
    // the daemon owns input and unlocking: no cursor, no closing events, no password, no menu.
    bool DaemonWindow = false;
    unsigned long HostWindow = 0;      // X11 id of the host; 0: not embedded (tests)
    QSize HostSize;                    // the host's client size; empty: read from the host
    QSize ScreenSize;                  // full-screen size; empty: the chosen output's
    bool AllOutputs = false;           // full screen: the show on every output
    int HoldSeconds = 0;               // "--hold": the pictures' hold time for this run; 0: the show's
    // A live folder: writes the folder's show again and answers its file (empty: keep what
    // is there); the run reads it between rounds, so new files join the show.
    std::function<QString()> ReadFolderAgain;
    QString RegistryFile;              // settings store; empty: the platform default
    // Media players for music and video; default: the libmpv/FluidSynth player.
    std::function<std::unique_ptr<gf::IMediaPlayer>()> MakePlayer;
};

// The visible show image: paints the run window's pbShow image unscaled and hands mouse
// events to the run window's handlers.
class ShowBox : public QWidget {
    Q_OBJECT
public:
    ShowBox(TfRun& run, const QImage& image, QWidget* parent);
    const QImage& Picture() const { return Image; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    TfRun& Run;
    const QImage& Image;
};

class RunScreen {
public:
    explicit RunScreen(QWidget& window);
    ~RunScreen();

    // Full screen: the chosen output's size (RunOptions::ScreenSize where given). Notes the
    // options' output choice for CoverScreen.
    QSize ScreenArea(const RunOptions& options);
    // The output the show covers: the pointer's on X11, else the first.
    static QScreen* ChosenOutput();
    // The host window's client size (RunOptions::HostSize where given); throws when the host
    // does not exist.
    QSize HostSize(const RunOptions& options) const;
    // The chosen output's content before the show; black where the platform gives none
    // (Wayland, said once under --trace).
    QImage CaptureDesktop(QSize area) const;

    // Borderless, above every other window, off the task bar, covering area on the chosen
    // output (and mirrors on the others where every output was asked for).
    void CoverScreen(QSize area);
    // Becomes a child of the host window (none: 0, in tests) at its top-left corner; throws
    // when it cannot.
    void EmbedInHost(unsigned long hostWindow);
    // Keeps the desktop's own saver and blanking away while the show runs: on X11 and Wayland
    // (there also through the idle-inhibit protocol on the show's surface, once it is on the
    // screen); a daemon that runs us is in charge of that itself.
    void KeepDesktopAwake();
    // Whether the compositor took the show surface's idle inhibitor (Wayland).
    bool SurfaceInhibited() const;
    void ReleaseDesktop();

    void HideCursor();
    void ShowCursor();
    bool CursorHidden() const { return Hidden; }

    // The window's first appearance must not be paid inside the first effect's ticks: the
    // first paint (or, for a window that is never painted, a second after showing) puts the
    // window on the screen; then OnScreen runs, the window system finishes what is queued,
    // and WaitEnded follows.
    void StartScreenWait(std::function<void()> onScreen, std::function<void()> waitEnded);
    void WindowPainted();
    // Ends the wait at once (a message box opens over the show); answers whether it waited.
    bool EndScreenWait();
    bool WaitingForScreen() const { return Waiting; }

    // A message box above the show, belonging to the run window.
    void ShowMessageBox(const QString& text);

private:
    void Arrived();
    void InhibitSurface();

    QWidget& Window;
    bool Hidden = false;
    bool Waiting = false;
    bool EveryOutput = false;
    bool SurfacePending = false; // the Wayland inhibitor waits for the window's surface
    std::function<void()> OnScreen, WaitEnded;
    std::unique_ptr<gf::ScreenSaverInhibit> Inhibit;
    std::unique_ptr<gf::WaylandIdleInhibit> SurfaceInhibit;
    std::vector<std::unique_ptr<OutputMirror>> Mirrors;
};

// Makes image w x h in the screen's pixel format, keeping the old content in its top-left
// corner.
void ResizeShowImage(QImage& image, int w, int h);

// Raises a window of the show unless a popup menu or a modal dialog of the program is open:
// those stay on top, where the viewer sees what takes the input. A window that was mapped
// above them anyway (a new flash window) hands the top back to them.
void RaiseBelowOpenDialogs(QWidget& window);
// Whether a popup menu or a modal dialog of the program is open.
bool ProgramDialogOpen();
