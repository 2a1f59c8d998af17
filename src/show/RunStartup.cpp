// The run window's start-up and set-up: FormCreate reads the show and the settings and builds
// the parts of the cycle, the mode set-ups size the show area for full screen, the preview
// host or a daemon's window (the window work itself is RunScreen's), and the window's first
// appearance starts the cycle.
#include "show/Run.h"

#include "platform/media/MediaPlayer.h"
#include "project/Drawing.h"
#include "project/ProjectInfo.h"
#include "project/gClass.h"
#include "settings/ReadWriteSetting.h"
#include "show/FlashForm.h"
#include "show/Intervals.h"
#include "show/MediaFiles.h"
#include "show/Music.h"
#include "show/Staging.h"
#include "platform/Trace.h"
#include "show/Video.h"

#include <QMenu>
#include <QMouseEvent>
#include <initializer_list>

namespace {

// Whether a ';'-terminated list of integers can give value; an empty list gives 0.
bool listMayGive(QByteArrayView text, int value)
{
    bool anyPiece = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != ';')
            continue;
        anyPiece = true;
        bool ok = false;
        if (text.sliced(start, i - start).trimmed().toInt(&ok) == value && ok)
            return true;
        start = i + 1;
    }
    return !anyPiece && value == 0;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Creation and set-up

TfRun::TfRun(QWidget* parent) : QWidget(parent), Screen(*this)
{
    setWindowTitle("Run");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);

    plBK = new QWidget(this);
    pbShow = new ShowBox(*this, Images.pbShow, plBK);
    displaypanel = new gf::VideoSurface(plBK);
    displaypanel->hide();
    displaypanel->MouseDown = [this](QMouseEvent* e) {
        displaypanelMouseDown(e->button(), e->globalPosition().toPoint());
    };

    pm = new QMenu(this);
    Setting1 = pm->addAction("Setting");
    Close1 = pm->addAction("Stop");
    connect(Setting1, &QAction::triggered, this, [this] { Setting1Click(); });
    connect(Close1, &QAction::triggered, this, [this] { Close1Click(); });

    ShowTimer.setInterval(10);
    SelectTimer.setInterval(1000);
    ShowOutEffectTimer.setInterval(1000);
    MaxRuntime.setInterval(1000);
    for (QTimer* timer : {&ShowTimer, &SelectTimer, &ShowOutEffectTimer, &MaxRuntime})
        timer->setTimerType(Qt::PreciseTimer);
    connect(&ShowTimer, &QTimer::timeout, this, [this] { ShowTimerTimer(); });
    connect(&SelectTimer, &QTimer::timeout, this, [this] { SelectTimerTimer(); });
    connect(&ShowOutEffectTimer, &QTimer::timeout, this, [this] { ShowOutEffectTimerTimer(); });
    connect(&MaxRuntime, &QTimer::timeout, this, [this] { MaxRuntimeTimer(); });

    AskPasswordFn = [this] { return AskPassword(this); };
    RunSettingsDialogFn = [this] { OpenSettingsDialog(); };
    ShowMessageFn = [this](const QString& text) { Screen.ShowMessageBox(text); };
    ShowPopupFn = [this](const QPoint& at) { pm->popup(at); };
    Rules.AskPasswordFn = [this] { return AskPasswordFn(); };
}

TfRun::~TfRun()
{
    // FormDestroy
    CloseFlash();
    unsetCursor();
    ShowTimer.stop();
    SelectTimer.stop();
    ShowOutEffectTimer.stop();
    MaxRuntime.stop();
    EffectLists.clear();
    ShowList.clear();
    BackList.clear();
    FreeShow();
}

void TfRun::FreeShow()
{
    if (Running) {
        if (Music)
            Music->StopMusic();
        Running = false;
    }
    if (Video)
        Video->Stop();
    // The parts refer to the players, the images and the project: they go first.
    CurrentMedia = nullptr;
    Video.reset();
    Flash.reset();
    Music.reset();
    EffectFrame.reset();
    Staging.reset();
    mp.reset();
    mpmusic.reset();
    Project.reset(); // closes the program file and deletes the temporary media file
}

void TfRun::FormCreate(const RunOptions& options)
{
    Options = options;
    LoadShow();

    CurrentIndex = -1;
    FirstShow = true;
    Running = false;
    Rules.SetMouseReference(-10, -10);
    Rules.MouseMoves = 0;

    auto makePlayer = Options.MakePlayer ? Options.MakePlayer : [] {
        return std::unique_ptr<gf::IMediaPlayer>(std::make_unique<gf::MediaPlayer>());
    };
    mp = makePlayer();
    mpmusic = makePlayer();
    if (auto* real = dynamic_cast<gf::MediaPlayer*>(mp.get()))
        real->SetDisplay(displaypanel);

    TRWSetting* settings = Settings.get();
    Music = std::make_unique<MusicPlayer>(MusicPlaylistOf(*Project, [this](const QString& text) { ShowMessage(text); }),
                                          *mpmusic, [settings] { return settings->EnabledMusic; }, Random);
    Video = std::make_unique<VideoPlayer>(*mp, *displaypanel, Random);
    Video->ScreenWidth = [this] { return ShowWidth; };
    Flash = std::make_unique<FlashMovie>();

    Staging = std::make_unique<PictureStaging>(*Project, Images, ShowList, BackList, Random, false,
                                         [this](const QString& text) { ShowMessage(text); });
    EffectFrame = std::make_unique<EffectRunner>(Images, Random, Project->ShowMode);
    EffectFrame->SetComposeNextScreen([this](TPictureInfo& item, ShowImages&) {
        Staging->CompleteShowModeOne(item);
    });

    CaptureDesktop();
    SetupMode();
    ConnectMediaItems();
    // The first picture is decoded while the window comes up.
    gf::RandomSource foretelling = Random;
    Staging->PrefetchPicture(ChooseNext(foretelling).Index);
}

void TfRun::ConnectMediaItems()
{
    // After SetupMode: where a clip or a movie opens depends on the mode.
    Video->RandomPosition = Project->RandomPosition;
    Video->Preview = Preview;
    Flash->RunWindow = this;
    Flash->Panel = plBK;
    Flash->PopupMenu = pm;
    Flash->Settings = Settings.get();
    Flash->Preview = Preview;
    Flash->DaemonWindow = DaemonWindow;
    Flash->CloseEventsOn = Project->RightClickMenu == 0;
    for (MediaItem* media : std::initializer_list<MediaItem*>{Video.get(), Flash.get()}) {
        media->MediaFile = [this](const TPictureInfo& item) {
            return gf::MediaFileFor(*Project, item.PayloadIndex, [this](const QString& text) { ShowMessage(text); });
        };
        media->Ended = [this] { WaitForNextChoice(); };
    }
}

void TfRun::LoadShow()
{
    // The system-command rule has no message to catch here: ScreenSaverInhibit (full screen,
    // SetupFullScreen) keeps the desktop's saver from starting instead.
    Random.Seed(gf::RunSeed());
    Running = false;

    Project = std::make_unique<TProjectInfo>(Options.ShowFile);
    Project->ReadProjectRecord();
    if (Options.HoldSeconds > 0) {
        Project->HoldTime = Options.HoldSeconds;
        gf::Trace(QString("hold time: %1 s (--hold)").arg(Options.HoldSeconds));
    }

    Settings = std::make_unique<TRWSetting>(Project->ProjectName, Options.RegistryFile);
    Settings->Load();
    Rules.Settings = Settings.get();

    if (Settings->UseMaxRunTime) {
        SecondsLeft = gf::RunTimeLimitMs(Settings->MaxRunTime) / 1000;
        if (SecondsLeft == 0)
            SecondsLeft = 60;
        MaxRuntime.start();
    }

    Project->ReadItemRecords(Random);
}

bool TfRun::ShowUsesDesktop() const
{
    if (Project->ShowMode == 1 && !Options.Preview)
        return true; // the first screen
    for (const auto& item : Project->Items)
        if (listMayGive(item->BackKinds, 1) && listMayGive(item->BackPictureSources, 0))
            return true;
    return false;
}

void TfRun::CaptureDesktop()
{
    // Copying the whole screen is one of the dearest steps of the start-up: a show that never
    // draws the desktop goes without.
    Images.imgDesktop = ShowUsesDesktop() ? Screen.CaptureDesktop(Screen.ScreenArea(Options)) : QImage();
}

void TfRun::SetupMode()
{
    // The first music file is opened once the first picture is in (ReleaseMusic), not here:
    // opening it loads the media engine, which would hold up the first item by far more than
    // the whole start-up takes otherwise.
    if (Options.Preview || Options.DaemonWindow) {
        const QSize host = Screen.HostSize(Options);
        if (Options.DaemonWindow)
            SetupDaemonWindow(Options.HostWindow, QRect(QPoint(0, 0), host));
        else
            SetupPreview(Options.HostWindow, QRect(QPoint(0, 0), host));
    } else {
        SetupFullScreen();
    }
    Running = true;
}

void TfRun::SetupFullScreen()
{
    const QSize screen = Screen.ScreenArea(Options);
    ShowWidth = screen.width();
    ShowHeight = screen.height();
    Preview = false;
    Screen.CoverScreen(screen);
    Images.ShowWidth = ShowWidth;
    Images.ShowHeight = ShowHeight;
    FormResize();
    SplitItems();
    PasswordOnClose = true;
    Staging->SetPreview(false);
    Screen.KeepDesktopAwake();
}

void TfRun::SetupPreview(unsigned long hostWindow, const QRect& clientRect)
{
    if (Project->RightClickMenu == 0)
        Setting1->setVisible(false);
    Preview = true;
    Rules.ViewerMayClose = false;
    // pbShow has no popup menu in the preview.
    EmbedInHost(hostWindow, clientRect);
    PasswordOnClose = false;
    Staging->SetPreview(true);
}

void TfRun::SetupDaemonWindow(unsigned long hostWindow, const QRect& clientRect)
{
    // Full-screen staging at the window's size; the daemon owns the input, the unlocking and
    // the desktop's saver, so there is no cursor, no closing event, no password, no menu and
    // no inhibiting here.
    Preview = false;
    DaemonWindow = true;
    Rules.ViewerMayClose = false;
    EmbedInHost(hostWindow, clientRect);
    PasswordOnClose = false;
    Staging->SetPreview(false);
    HideCursor();
}

void TfRun::EmbedInHost(unsigned long hostWindow, const QRect& clientRect)
{
    Screen.EmbedInHost(hostWindow);
    TakeHostSize(clientRect.size());
    SplitItems();
}

void TfRun::TakeHostSize(const QSize& size)
{
    // The picture on the screen keeps its place; the next item is laid out at the new size.
    ShowWidth = size.width();
    ShowHeight = size.height();
    resize(ShowWidth, ShowHeight);
    Images.ShowWidth = ShowWidth;
    Images.ShowHeight = ShowHeight;
    FormResize();
}

void TfRun::SplitItems()
{
    ShowList.clear();
    BackList.clear();
    EffectLists.clear();
    for (const auto& item : Project->Items) {
        if (item->BackgroundOnly)
            BackList.push_back(item.get());
        else
            ShowList.push_back(item.get());
    }
    for (TPictureInfo* item : ShowList) {
        auto list = std::make_unique<TSSBArray>();
        const QByteArray& text = item->EffectList;
        const qsizetype zero = text.indexOf('\0');
        const qsizetype length = std::min<qsizetype>(zero < 0 ? text.size() : zero, 1025);
        list->LoadFromText(QByteArrayView(text.constData(), length));
        EffectLists.push_back(std::move(list));
    }
}

void TfRun::FormResize()
{
    const bool embedded = Preview || DaemonWindow;
    const int w = embedded ? ShowWidth : std::max(width(), ShowWidth);
    const int h = embedded ? ShowHeight : std::max(height(), ShowHeight);
    ResizeShowImage(Images.pbShow, w, h);
    ResizeShowImage(Images.imgBK, w, h);
    // These two are made whole when they are first used (an out effect, show mode 1).
    for (QImage* later : {&Images.imgClearBK, &Images.imgTemp})
        if (!later->isNull())
            ResizeShowImage(*later, w, h);
    plBK->setGeometry(0, 0, w, h);
    pbShow->setGeometry(0, 0, w, h);
}

void TfRun::ApplyMenuCaptions()
{
    if (!Project)
        return;
    const QByteArray& setting = Project->Texts[49];
    const QByteArray& stop = Project->Texts[50];
    if (!setting.isEmpty())
        Setting1->setText(Project->DecodeText(setting));
    if (!stop.isEmpty())
        Close1->setText(Project->DecodeText(stop));
}

void TfRun::FormShow()
{
    ApplyMenuCaptions();
    // The desktop goes on the screen first: the first item comes in over it (its background
    // copy is taken from the screen) or, with effects off, is drawn over it at once.
    PaintDesktopOnFirstShow();
    if (!Started()) {
        SetState(CycleState::Choosing);
        SelectTimerTimer();
    }
}

void TfRun::PaintDesktopOnFirstShow()
{
    if (Preview || !FirstShow || Project->ShowMode != 1)
        return;
    FirstShow = false;
    CopyWhole(Images.imgDesktop, Images.pbShow);
    RepaintShow(Images.pbShow.rect());
}

// ---------------------------------------------------------------------------------------
// Qt events

void TfRun::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!Project || Started() || Screen.WaitingForScreen())
        return;
    // What the window first shows (the desktop in show mode 1) is ready before it appears.
    PaintDesktopOnFirstShow();
    // The first item is staged once the window is on the screen, and its effect's clock
    // starts when the window system is done with what that drew.
    Screen.StartScreenWait(
        [this] {
            if (!Started())
                FormShow();
        },
        [this] {
            if (EffectClockPending && !Closed()) {
                EffectClockPending = false;
                StartEffectClock();
            }
        });
}

void TfRun::ShowPainted()
{
    if (!Started())
        Screen.WindowPainted();
}

QWidget* TfRun::ShowArea() const
{
    return pbShow;
}

void TfRun::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (Project)
        FormResize();
}

