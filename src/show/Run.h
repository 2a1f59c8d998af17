// TfRun: the window the show runs in, full screen, inside a preview host window or filling a
// screen-saver daemon's window, and the timer-driven show cycle. Control flow: FormCreate
// (LoadShow, start-up values, CaptureDesktop, SetupMode) -> the window is shown and FormShow
// starts the first item from the event loop (its effect's clock waits until the window is on
// the screen; the first music file is opened once that effect is over) -> SelectTimerTimer
// chooses and stages an item and starts its in effect -> ShowTimerTimer steps it ->
// ShowOutEffectTimer holds, then starts the out effect -> SelectTimer waits and chooses
// again. Video clips and flash movies are MediaItems that the cycle starts and stops; their
// end restarts SelectTimer. Where the cycle stands is State() (CycleState); every handler
// moves it along with the timer it starts. Close requests (mouse, keys, menu, messages,
// run-time limit) all pass FormCloseQuery. An item whose start fails is reported once and
// never chosen again. Once the process is asked to end (Termination.h) the cycle stops and
// no message opens.
//
// Every timer of the cycle is a precise timer: coarse ones fire up to 5 % early, which a hold
// of several seconds would show.
//
// Window messages (RunMessages.h) are posted, except MsgSettingsChanged, which is sent. The
// system-command rule (no second screen saver while the show runs) is RunScreen's keeping the
// desktop awake on this platform.
//
// The run window keeps the cycle (Run.cpp); its start-up and mode set-ups (RunStartup.cpp)
// hand the window work to RunScreen, and its closing handlers (RunClosing.cpp) hand the
// viewer's events to ViewerRules. Every handler is a public method so tests can drive the
// cycle without waiting; the password prompt, the settings dialog, messages and the media
// players can be replaced, and the parts and state are read through Internals.
#pragma once

#include "effects/EffectFrame.h"
#include "effects/ShowImages.h"
#include "platform/Random.h"
#include "project/PictureInfo.h"
#include "show/AnimatedPicture.h"
#include "show/GetPassword.h"
#include "show/RunMessages.h"
#include "show/RunScreen.h"
#include "show/ViewerRules.h"

#include <QMenu>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class TProjectInfo;
class TRWSetting;
class TSSBArray;
class PictureStaging;
class MusicPlayer;
class VideoPlayer;
class FlashMovie;
class MediaItem;
class TfRun;

namespace gf {
class IMediaPlayer;
class VideoSurface;
} // namespace gf

// Where the show cycle stands, and the timer or event that moves it on.
enum class CycleState {
    NotStarted,    // before the first choice
    Choosing,      // the next item is chosen and staged
    InEffect,      // a picture comes in; ShowTimer steps the effect
    Holding,       // the picture stays; ShowOutEffectTimer ends the hold
    OutEffect,     // the picture leaves; ShowTimer steps the effect
    Waiting,       // SelectTimer waits for the next choice (in show mode 1 that is the hold)
    Clip,          // a video clip plays to its end
    Movie,         // a flash movie plays until MsgFlashEnded
    NothingToShow, // no item is left to choose; only a close request ends this
    Closed,        // the close went through; nothing moves any more
};

const char* CycleStateName(CycleState state);

// Queues a message for the run window (PostMessage).
void PostRunMessage(TfRun* run, int message, qint64 wParam = 0);
// Handles a message before returning (SendMessage).
void SendRunMessage(TfRun* run, int message, qint64 wParam = 0);

class TfRun : public QWidget {
    Q_OBJECT
public:
    explicit TfRun(QWidget* parent = nullptr);
    ~TfRun() override; // FormDestroy

    // Start-up, in this order. FormCreate throws the show's and the settings' reading errors.
    void FormCreate(const RunOptions& options);
    void LoadShow();
    void CaptureDesktop();
    void SetupMode();
    void SetupFullScreen();
    void SetupPreview(unsigned long hostWindow, const QRect& clientRect);
    // Preview and daemon window: the host's client size, at the start and when it changes.
    void TakeHostSize(const QSize& size);
    void SetupDaemonWindow(unsigned long hostWindow, const QRect& clientRect);
    void SplitItems();
    void FormShow();
    void FormResize();

    // The cycle.
    struct Choice {
        int Index = -1;
        int Kind = 0;
    };
    // Index -1 when no item is left to choose. Draws from random (the run's source; a copy
    // foretells the next choice without drawing).
    Choice ChooseNext(gf::RandomSource& random) const;
    void SelectTimerTimer();
    void ShowTimerTimer();
    void ShowOutEffectTimerTimer();

    // Closing.
    void pbShowMouseMove(int x, int y);
    void pbShowMouseDown(Qt::MouseButton button, const QPoint& globalPos = QPoint());
    void displaypanelMouseDown(Qt::MouseButton button, const QPoint& globalPos = QPoint());
    void pbShowDblClick();
    void FormKeyDown(int key);              // key code: 27 Escape, 13 Enter
    void FormKeyPress(const QString& character);
    void FormCloseQuery(bool& canClose);
    void Close1Click();
    void Setting1Click();
    void MaxRuntimeTimer();
    // Every close request: asks FormCloseQuery, then closes. Answers whether it closed.
    bool RequestClose(const QString& why);

    CycleState State() const { return Cycle; }
    // The first item was started.
    bool Started() const { return Cycle != CycleState::NotStarted; }
    // The current picture is coming in or held, so its out effect is still to come (show mode
    // 1 never takes one).
    bool OutPending() const { return Cycle == CycleState::InEffect || Cycle == CycleState::Holding; }
    bool Closed() const { return Cycle == CycleState::Closed; }

    // pbShow has been painted: the first time, the window is on the screen.
    void ShowPainted();
    // The widget the show is painted in.
    QWidget* ShowArea() const;

    // Message handling (the window procedure of the run window's messages).
    void HandleMessage(int message, qint64 wParam);

    // Replaceable services (tests).
    std::function<PasswordAnswer()> AskPasswordFn;
    std::function<void()> RunSettingsDialogFn;       // the settings dialog, modal
    std::function<void(const QString&)> ShowMessageFn;
    std::function<void(const QPoint&)> ShowPopupFn;  // opens pm at a global position

    // Tests read and steer the run window's parts and state through this; it is defined by
    // the tests (tests/run/RunFixture.h).
    struct Internals;

signals:
    // The show has closed; the message loop should end.
    void Finished();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetState(CycleState state);
    // Waiting: SelectTimer runs its current interval.
    void WaitForNextChoice();
    // The picture is in: Holding on ShowOutEffectTimer, or in show mode 1 Waiting the hold.
    void StartHold();
    // An item failed under the cycle: the show goes on, then the failure is reported.
    void GoOnAfterError(const std::exception& error);
    void StartItemEffect(bool isIn);
    void StartPictureItem();
    // A live folder, once every item had its turn: the folder's items as they are now.
    void ReadFolderAgain();
    void StartMediaItem(TPictureInfo& item);
    void ConnectMediaItems();
    MediaItem* MediaItemFor(int kind) const;
    void StopCurrentMedia();
    void PaintItemBackground(TPictureInfo& item);
    void RepaintShow(const QRect& rect);
    void HideCursor();
    void ReportCycleError(const QString& text);
    void ApplyMenuCaptions();
    void FreeShow();
    void EmbedInHost(unsigned long hostWindow, const QRect& clientRect);
    void ShowMessage(const QString& text);
    void OpenSettingsDialog();
    void PaintDesktopOnFirstShow();
    void StartEffectClock();
    // Whether anything of the show draws the captured desktop (show mode 1's first screen, a
    // desktop background).
    bool ShowUsesDesktop() const;
    // Music requests wait until the first picture is in; then the first music file is opened
    // and the latest request applied.
    void QueueMusicRelease();
    void ReleaseMusic();

    // Components.
    QWidget* plBK = nullptr;
    ShowBox* pbShow = nullptr;
    gf::VideoSurface* displaypanel = nullptr;
    QMenu* pm = nullptr;
    QAction* Setting1 = nullptr;
    QAction* Close1 = nullptr;
    QTimer ShowTimer;
    QTimer SelectTimer;
    QTimer ShowOutEffectTimer;
    QTimer MaxRuntime;
    ShowImages Images;

    // Owned parts.
    // The run's one random source, seeded in LoadShow; everything that draws, draws from it.
    gf::RandomSource Random;
    std::unique_ptr<TProjectInfo> Project;
    std::unique_ptr<TRWSetting> Settings;
    std::unique_ptr<gf::IMediaPlayer> mp;      // video
    std::unique_ptr<gf::IMediaPlayer> mpmusic; // music
    std::unique_ptr<PictureStaging> Staging;
    std::unique_ptr<EffectRunner> EffectFrame;
    std::unique_ptr<MusicPlayer> Music;
    std::unique_ptr<VideoPlayer> Video;       // the media item of video items
    std::unique_ptr<FlashMovie> Flash;        // the media item of flash items
    RunScreen Screen;
    ViewerRules Rules;                        // mouse travel, keys, password

    // Mode state.
    bool Preview = false;
    bool DaemonWindow = false;                 // filling a screen-saver daemon's window
    int ShowWidth = 0, ShowHeight = 0;        // pixels
    bool PasswordOnClose = true;
    std::vector<TPictureInfo*> ShowList;       // refer to the project's items
    std::vector<TPictureInfo*> BackList;
    std::vector<std::unique_ptr<TSSBArray>> EffectLists; // one per ShowList entry

    // Run window state.
    int CurrentIndex = -1;
    int ChoicesThisRound = 0;  // a live folder is read again when every item had its turn
    int CurrentKind = 0;
    bool FirstShow = true;
    bool DialogOpen = false;
    int SecondsLeft = 0;
    bool Running = false;
    int EffectTicks = 0;      // ticks of the running effect (trace)

    RunOptions Options;
    CycleState Cycle = CycleState::NotStarted;
    MediaItem* CurrentMedia = nullptr; // the item on the screen is this clip or movie
    bool CloseQueryOpen = false;
    bool EffectClockPending = false; // an effect is started and waits for the screen
    QString EffectStartedLine;       // its trace line
    bool MusicHeld = true;          // before the first picture is in
    int HeldMusicMessage = 0;       // the latest music message while held, 0: none
    std::unique_ptr<gf::AnimatedPicture> Animation; // the held GIF's frames; last: ends first
};
