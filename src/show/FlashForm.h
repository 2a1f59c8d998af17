// TfFlashform: the window a flash item plays in, full screen over everything or filling the
// run window's panel in the preview. It holds one TMyShockwaveFlash. Control flow: an
// OpenFlash* call builds it and shows it -> Playtimer (once, 100 ms) goes to StartFrame and
// plays -> Timer1 (every second) reports the frame to the run window (MsgFlashFrame) and
// applies the end rule: a movie that stands still or goes back is stopped; once it has been
// idle 5 ticks (or FrameCount div 18 + 5 when it never left frame 0) MsgFlashEnded follows.
// The viewer's closing events over the movie become MsgCloseShow, after the password.
// At most one flash window exists; CloseFlash frees it. FlashMovie is the show cycle's side:
// the MediaItem of flash items, which opens the window for an item and frees it again.
#pragma once

#include "project/PictureInfo.h"
#include "show/GetPassword.h"
#include "show/MediaItem.h"
#include "show/ViewerRules.h"

#include <QTimer>
#include <QWidget>
#include <functional>

class QMenu;
class QAction;
class TMyShockwaveFlash;
class TRWSetting;

struct FlashParams {
    ColorRef BackColor = 0;   // the item's FlashBackColor, blue-green-red
    int AlignMode = 0;      // the item's FlashAlignMode
    int ScaleMode = 0;      // the item's FlashScaleMode
    int StartFrame = 0;     // the run window's FlashResumeFrame
};

class TfFlashform : public QWidget {
    Q_OBJECT
public:
    explicit TfFlashform(QWidget* parent = nullptr); // FormCreate
    ~TfFlashform() override;                         // FormDestroy

    void PlaytimerTimer();
    void Timer1Timer();
    void FormKeyDown(int key);                 // 27 Escape, 13 Enter
    void FormKeyPress(const QString& character);
    bool ConfirmClose();

    // The closing rules, installed on the control's hooks.
    void LeftClickRule(QObject* sender);
    void RightClickRule(QObject* sender);
    void DoubleClickRule(QObject* sender);
    void MouseMoveRule(QObject* sender, int x, int y);

    TRWSetting* Settings = nullptr;   // the run window's, not owned
    QObject* RunWindow = nullptr;     // receives MsgFlashEnded, MsgFlashFrame, MsgCloseShow
    TMyShockwaveFlash* Flash = nullptr;
    int StartFrame = 0;
    int FrameCount = 0;
    int LastFrame = 0;
    int IdleTicks = 0;                // never reset: idle stretches add up
    bool CloseEventsOn = false;       // mouse movement and the right button may close
    // The mouse-travel state, the keys and the password: the full-screen opening lets the
    // viewer close, the opening in a panel (the preview, a daemon's window) does not.
    ViewerRules Rules;
    bool PromptOpen = false;

    QTimer Timer1;                    // 1000 ms, the end rule
    QTimer Playtimer;                 // 100 ms, once: start playing
    QMenu* PopupMenu1 = nullptr;      // "Close", no handler; the run window's menu is used
    QAction* Close1 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override; // FormClose
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend void CloseFlash();
    void Post(int message, qint64 wParam);
    void CloseIf(bool setting, const char* why);
    void ShowCursorAgain();

    bool FreeAfterPrompt = false;     // CloseFlash came while the password prompt was open
};

// The preview opening: inside the run window's panel plBK.
void OpenFlashInPanel(QObject* runWindow, QWidget* panel, TRWSetting* settings, bool closeEventsOn,
                      bool autostart, const FlashParams& params, const QString& file);
// The full-screen opening: covers the screen the run window is on.
void OpenFlashFullScreen(QObject* runWindow, QMenu* popupMenu, TRWSetting* settings, bool closeEventsOn,
                         bool autostart, const FlashParams& params, const QString& file);
// Frees the flash window, if one exists; nothing is posted.
void CloseFlash();
// The flash window, or null.
TfFlashform* FlashWindow();

// The flash items of the show cycle. Start closes a window left open, then opens the item's
// movie from FlashResumeFrame: inside Panel in the preview, over the screen otherwise. The end
// comes as MsgFlashEnded to the run window, which hands it to MovieEnded.
class FlashMovie : public MediaItem {
public:
    bool Start(const TPictureInfo& item) override;
    void Stop() override;
    // MsgFlashEnded: wParam 1 ends the movie and frees its window; in every case the cycle
    // goes on (Ended).
    void MovieEnded(qint64 wParam);

    // The run window's side of the openings.
    QObject* RunWindow = nullptr;     // receives the flash window's messages
    QWidget* Panel = nullptr;         // plBK, which the preview opening fills
    QMenu* PopupMenu = nullptr;       // pm, full screen when close events are off
    TRWSetting* Settings = nullptr;   // not owned
    bool Preview = false;
    // Filling a screen-saver daemon's window: the movie plays inside it, at its size, like
    // in the preview's panel, and nothing of the viewer's closes it.
    bool DaemonWindow = false;
    bool CloseEventsOn = false;       // the project's RightClickMenu is 0

    bool FlashOpen = false;           // a movie was started and has not ended with wParam 1
    int FlashResumeFrame = 0;         // the frame last reported (MsgFlashFrame)
};
