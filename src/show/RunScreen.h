// RunScreen: where the run window is on the screen. It sets the window up for its mode (full
// screen over everything, inside a preview host, filling a screen-saver daemon's window),
// captures the desktop before the window shows, waits until the window is on the screen
// before the first item starts, hides and shows the cursor, keeps the desktop awake while a
// full-screen show runs, and puts boxes above the show. ShowBox is the show area's widget: it
// paints the show image and hands the mouse to the run window. Every platform call of the
// run window goes through here.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class TfRun;

namespace gf {
class IMediaPlayer;
class ScreenSaverInhibit;
} // namespace gf

struct RunOptions {
    QString ShowFile;                  // the file that carries the show
    bool Preview = false;              // "/P"
    // Fill HostWindow, a screen-saver daemon's window, with the full-screen rules, except that
    // the daemon owns input and unlocking: no cursor, no closing events, no password, no menu.
    bool DaemonWindow = false;
    unsigned long HostWindow = 0;      // X11 id of the host; 0: not embedded (tests)
    QSize HostSize;                    // the host's client size; empty: read from the host
    QSize ScreenSize;                  // full-screen size; empty: the primary screen's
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

    // Full screen: the screen's size (RunOptions::ScreenSize where given).
    QSize ScreenArea(const RunOptions& options) const;
    // The host window's client size (RunOptions::HostSize where given); throws when the host
    // does not exist.
    QSize HostSize(const RunOptions& options) const;
    QImage CaptureDesktop(QSize area) const;

    // Borderless, above every other window, off the task bar, covering area.
    void CoverScreen(QSize area);
    // Becomes a child of the host window (none: 0, in tests) at its top-left corner; throws
    // when it cannot.
    void EmbedInHost(unsigned long hostWindow);
    // Keeps the desktop's own saver and blanking away while the show runs (X11 only; a daemon
    // that runs us is in charge of that itself).
    void KeepDesktopAwake();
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

    QWidget& Window;
    bool Hidden = false;
    bool Waiting = false;
    std::function<void()> OnScreen, WaitEnded;
    std::unique_ptr<gf::ScreenSaverInhibit> Inhibit;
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
