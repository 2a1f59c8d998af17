#include "show/Run.h"

#include "platform/text/CodePages.h"
#include "platform/x11/DesktopCapture.h"
#include "platform/Errors.h"
#include "platform/x11/ForeignWindow.h"
#include "platform/media/MediaPlayer.h"
#include "platform/x11/MessageBox.h"
#include "platform/x11/ScreenSaverInhibit.h"
#include "platform/x11/X11Session.h"
#include "project/Drawing.h"
#include "project/ProjectInfo.h"
#include "project/gClass.h"
#include "settings/ReadWriteSetting.h"
#include "settings/Setting.h"
#include "settings/SettingsEntry.h"
#include "show/FlashForm.h"
#include "show/Intervals.h"
#include "show/MediaFiles.h"
#include "show/Music.h"
#include "show/Staging.h"
#include "show/Termination.h"
#include "show/Trace.h"
#include "show/Video.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace {

const char* kindName(int kind)
{
    switch (kind) {
    case ikPicture: return "picture";
    case ikFlash: return "flash";
    case ikVideo: return "video";
    default: return "unknown";
    }
}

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

// A bitmap of the new size that keeps the old content in its top-left corner.
void resizeKeeping(QImage& image, int w, int h)
{
    if (image.width() == w && image.height() == h && !image.isNull())
        return;
    QImage resized = gf::NewScreenImage(QSize(w, h));
    CopyWhole(image, resized);
    image = std::move(resized);
}

} // namespace

const char* CycleStateName(CycleState state)
{
    switch (state) {
    case CycleState::NotStarted: return "not started";
    case CycleState::Choosing: return "choosing";
    case CycleState::InEffect: return "in effect";
    case CycleState::Holding: return "holding";
    case CycleState::OutEffect: return "out effect";
    case CycleState::Waiting: return "waiting";
    case CycleState::Clip: return "clip";
    case CycleState::Movie: return "movie";
    case CycleState::NothingToShow: return "nothing to show";
    case CycleState::Closed: return "closed";
    }
    return "unknown";
}

void PostRunMessage(TfRun* run, int message, qint64 wParam)
{
    QCoreApplication::postEvent(run, new RunMessageEvent(message, wParam));
}

void SendRunMessage(TfRun* run, int message, qint64 wParam)
{
    RunMessageEvent event(message, wParam);
    QCoreApplication::sendEvent(run, &event);
}

// ---------------------------------------------------------------------------------------
// pbShow

ShowBox::ShowBox(TfRun& run, QWidget* parent) : QWidget(parent), Run(run)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

void ShowBox::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect area = event->rect();
    const QImage& image = Run.Images.pbShow;
    // Black only where the show image does not reach (it covers the box but while resizing).
    const QRegion uncovered = QRegion(area).subtracted(image.rect());
    for (const QRect& r : uncovered)
        painter.fillRect(r, Qt::black);
    if (!image.isNull())
        painter.drawImage(area.topLeft(), image, area);
    Run.ShowPainted();
}

void ShowBox::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    Run.pbShowMouseMove(p.x(), p.y());
}

void ShowBox::mousePressEvent(QMouseEvent* event)
{
    Run.pbShowMouseDown(event->button(), event->globalPosition().toPoint());
}

void ShowBox::mouseDoubleClickEvent(QMouseEvent*)
{
    Run.pbShowDblClick();
}

// ---------------------------------------------------------------------------------------
// Creation and set-up

TfRun::TfRun(QWidget* parent) : QWidget(parent)
{
    setWindowTitle("Run");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);

    plBK = new QWidget(this);
    pbShow = new ShowBox(*this, plBK);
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
    // Parented to the run window, so a box stays above the show and belongs to it.
    ShowMessageFn = [this](const QString& text) { gf::ShowErrorMessage(text, this); };
    ShowPopupFn = [this](const QPoint& at) { pm->popup(at); };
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
    Inhibit.reset();
    Project.reset(); // closes the program file and deletes the temporary media file
}

void TfRun::FormCreate(const RunOptions& options)
{
    Options = options;
    LoadShow();

    CurrentIndex = -1;
    FirstShow = true;
    Running = false;
    MouseRefX = MouseRefY = -10;
    MouseMoves = 0;

    auto makePlayer = Options.MakePlayer ? Options.MakePlayer : [] {
        return std::unique_ptr<gf::IMediaPlayer>(std::make_unique<gf::MediaPlayer>());
    };
    mp = makePlayer();
    mpmusic = makePlayer();
    if (auto* real = dynamic_cast<gf::MediaPlayer*>(mp.get()))
        real->SetDisplay(displaypanel);

    TRWSetting* settings = Settings.get();
    Music = std::make_unique<MusicPlayer>(MusicPlaylistOf(*Project, [this](const QString& text) { ShowMessage(text); }), *mpmusic,
                                           [settings] { return settings->EnabledMusic; },
                                           [](const QString& line) { gf::Trace(line); },
                                           [this](int n) { return Random(n); });
    Video = std::make_unique<VideoPlayer>(*mp, *displaypanel, [](const QString& line) { gf::Trace(line); },
                                           [this](int n) { return Random(n); });
    Video->ScreenWidth = [this] { return ShowWidth; };
    Flash = std::make_unique<FlashMovie>();

    Staging = std::make_unique<PictureStaging>(*Project, Images, ShowList, BackList, Random, false,
                                         [this](const QString& text) { ShowMessage(text); });
    EffectFrame = std::make_unique<EffectRunner>(Images, Random, Project->ShowMode);
    EffectFrame->setComposeNextScreen([this](TPictureInfo& item, ShowImages&) {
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
    Project->TraceLine = [](const QString& line) { gf::Trace(line); };
    Project->ReadProjectRecord();

    Settings = std::make_unique<TRWSetting>(Project->ProjectName, Options.RegistryFile);
    Settings->Load();

    if (Settings->UseMaxRunTime) {
        SecondsLeft = gf::RunTimeLimitMs(Settings->MaxRunTime) / 1000;
        if (SecondsLeft == 0)
            SecondsLeft = 60;
        MaxRuntime.start();
    }

    Project->ReadItemRecords(Random);
}

QSize TfRun::ScreenArea() const
{
    if (!Options.ScreenSize.isEmpty())
        return Options.ScreenSize;
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize(640, 480);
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
    Images.imgDesktop = ShowUsesDesktop() ? gf::CaptureDesktop(ScreenArea()) : QImage();
}

void TfRun::SetupMode()
{
    // The first music file is opened once the first picture is in (ReleaseMusic), not here:
    // opening it loads the media engine, which would hold up the first item by far more than
    // the whole start-up takes otherwise.
    if (Options.Preview || Options.DaemonWindow) {
        QSize host = Options.HostSize;
        if (host.isEmpty() && !gf::ForeignWindowSize(Options.HostWindow, host))
            throw gf::Error("The window " + std::to_string(Options.HostWindow) + " does not exist");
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
    const QSize screen = ScreenArea();
    ShowWidth = screen.width();
    ShowHeight = screen.height();
    Preview = false;
    // Borderless, above every other window, off the task bar.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    setGeometry(0, 0, ShowWidth, ShowHeight);
    Images.ShowWidth = ShowWidth;
    Images.ShowHeight = ShowHeight;
    FormResize();
    SplitItems();
    PasswordOnClose = true;
    Staging->SetPreview(false);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        Inhibit = std::make_unique<gf::ScreenSaverInhibit>();
        Inhibit->Inhibit("glintforge", "A screen-saver show is running");
    }
}

void TfRun::SetupPreview(unsigned long hostWindow, const QRect& clientRect)
{
    if (Project->RightClickMenu == 0)
        Setting1->setVisible(false);
    Preview = true;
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
    EmbedInHost(hostWindow, clientRect);
    PasswordOnClose = false;
    Staging->SetPreview(false);
    HideCursor();
}

void TfRun::EmbedInHost(unsigned long hostWindow, const QRect& clientRect)
{
    if (hostWindow != 0 && !gf::EmbedIntoForeignWindow(this, hostWindow))
        throw gf::Error("Cannot play the show inside window " + std::to_string(hostWindow));
    move(0, 0);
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
    resizeKeeping(Images.pbShow, w, h);
    resizeKeeping(Images.imgBK, w, h);
    // These two are made whole when they are first used (an out effect, show mode 1).
    for (QImage* later : {&Images.imgClearBK, &Images.imgTemp})
        if (!later->isNull())
            resizeKeeping(*later, w, h);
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
// The cycle

TfRun::Choice TfRun::ChooseNext(gf::RandomSource& random) const
{
    // Items that failed once are out of the choice; with none failed this is the plain
    // Random(count) or the next index.
    std::vector<int> open;
    const int count = static_cast<int>(ShowList.size());
    for (int i = 0; i < count; ++i)
        if (!Staging->Failed(*ShowList[i]))
            open.push_back(i);
    Choice choice;
    if (open.empty())
        return choice; // Index -1: nothing to choose
    if (Project->RandomOrder) {
        choice.Index = open[static_cast<size_t>(random(static_cast<int>(open.size())))];
    } else {
        const auto next = std::upper_bound(open.begin(), open.end(), CurrentIndex);
        choice.Index = next == open.end() ? open.front() : *next;
    }
    choice.Kind = ShowList[choice.Index]->ItemKind;
    return choice;
}

void TfRun::SelectTimerTimer()
{
    SelectTimer.stop();
    Animation.reset(); // show mode 1: the next item comes in over the first frame
    if (gf::TerminationRequested())
        return;
    SetState(CycleState::Choosing);
    if (Project->RightClickMenu == 0 && isVisible())
        raise();
    StopCurrentMedia();
    const Choice choice = ChooseNext(Random);
    // A show whose items are all background-only or failed has nothing to choose: the screen
    // keeps what it shows and the show waits for a closing rule.
    if (choice.Index < 0) {
        gf::Trace("nothing to show: every item is background-only or failed");
        SetState(CycleState::NothingToShow);
        QueueMusicRelease();
        return;
    }
    CurrentIndex = choice.Index;
    CurrentKind = choice.Kind;
    gf::Trace(QString("item chosen: index %1, kind %2 (%3)").arg(CurrentIndex).arg(CurrentKind).arg(kindName(CurrentKind)));
    try {
        if (CurrentKind == ikPicture)
            StartPictureItem();
        else
            StartMediaItem(*ShowList[CurrentIndex]);
    } catch (const std::exception& error) {
        // A damaged item must not stop the show: report it once, then move on.
        GoOnAfterError(error);
    }
    if (State() != CycleState::InEffect)
        QueueMusicRelease();
}

void TfRun::StartPictureItem()
{
    const int hold = Staging->PreparePicture(CurrentIndex);
    ShowOutEffectTimer.setInterval(hold);
    RepaintShow(Images.pbShow.rect());
    StartItemEffect(true);
}

void TfRun::PaintItemBackground(TPictureInfo& item)
{
    Staging->PaintBackground(item);
    Staging->DrawCaption(item, Images.imgBK);
    Staging->DrawNotes(item, Images.imgBK);
    CopyWhole(Images.imgBK, Images.pbShow);
    RepaintShow(Images.pbShow.rect());
}

void TfRun::StartMediaItem(TPictureInfo& item)
{
    // Handled now, not queued: the music is silent before the clip or movie makes a sound.
    SendRunMessage(this, MsgMusicPause);
    PaintItemBackground(item);
    CurrentMedia = MediaItemFor(item.ItemKind);
    if (CurrentMedia && CurrentMedia->Start(item)) {
        SetState(item.ItemKind == ikVideo ? CycleState::Clip : CycleState::Movie);
        return;
    }
    // A movie or clip whose file cannot be provided sends no end event: the cycle moves on
    // after the select interval.
    displaypanel->hide();
    gf::Trace(QString("media not available: item %1 moves on").arg(CurrentIndex));
    WaitForNextChoice();
}

MediaItem* TfRun::MediaItemFor(int kind) const
{
    switch (kind) {
    case ikVideo: return Video.get();
    case ikFlash: return Flash.get();
    default: return nullptr;
    }
}

void TfRun::StopCurrentMedia()
{
    if (CurrentMedia)
        std::exchange(CurrentMedia, nullptr)->Stop();
}

void TfRun::StartItemEffect(bool isIn)
{
    TPictureInfo& item = *ShowList[CurrentIndex];
    const EffectStartOutcome start = EffectFrame->StartEffect(item, *EffectLists[CurrentIndex], isIn);
    CurrentEffect = EffectFrame->CurrentEffect;
    if (start.music == MusicMessage::Resume)
        PostRunMessage(this, MsgMusicResume);
    else if (start.music == MusicMessage::Pause)
        PostRunMessage(this, MsgMusicPause);
    RepaintShow(start.changed);
    switch (start.kind) {
    case EffectStartKind::Running:
        SetState(isIn ? CycleState::InEffect : CycleState::OutEffect);
        EffectTicks = 0;
        ShowTimer.setInterval(start.ShowTimerInterval);
        EffectStartedLine = QString("effect started: %1 %2, tick %3 ms (listed %4 ms)")
                                .arg(CurrentEffect)
                                .arg(isIn ? "in" : "out")
                                .arg(start.ShowTimerInterval)
                                .arg(start.CatalogueInterval);
        if (WaitingForScreen)
            EffectClockPending = true;
        else
            StartEffectClock();
        break;
    case EffectStartKind::ShownAtOnce:
        gf::Trace("picture shown at once (effects off)");
        StartHold();
        break;
    case EffectStartKind::HiddenAtOnce:
        gf::Trace("picture removed at once (effects off)");
        WaitForNextChoice();
        break;
    }
}

void TfRun::SetState(CycleState state)
{
    // Closed is final: a handler that was under way when the close went through moves
    // nothing any more.
    if (Cycle == state || Cycle == CycleState::Closed)
        return;
    Cycle = state;
    gf::Trace(QString("cycle: %1").arg(CycleStateName(state)));
}

void TfRun::WaitForNextChoice()
{
    SetState(CycleState::Waiting);
    SelectTimer.start();
}

void TfRun::StartHold()
{
    // Show mode 1 has no out effect: its hold is the wait for the next choice.
    const bool modeOne = Project->ShowMode == 1;
    QTimer& hold = modeOne ? SelectTimer : ShowOutEffectTimer;
    if (modeOne)
        hold.setInterval(gf::HoldIntervalMs(Project->HoldTime));
    SetState(modeOne ? CycleState::Waiting : CycleState::Holding);
    hold.start();
    gf::Trace(QString("hold started: %1 ms").arg(hold.interval()));
    if (CurrentKind == ikPicture && CurrentIndex >= 0 && CurrentIndex < static_cast<int>(ShowList.size()))
        Animation = gf::AnimatedPicture::Start(*Project, *ShowList[size_t(CurrentIndex)], Images,
                                               [this](const QRect& rect) { RepaintShow(rect); });
}

void TfRun::GoOnAfterError(const std::exception& error)
{
    ShowTimer.stop();
    WaitForNextChoice(); // first: the show goes on under the message
    ReportCycleError(QString::fromLocal8Bit(error.what()));
}

void TfRun::ShowTimerTimer()
{
    EffectStepOutcome step;
    try {
        step = EffectFrame->StepEffect(CurrentEffect);
    } catch (const std::exception& error) {
        // The effect cannot go on; the cycle does, as after an out effect.
        GoOnAfterError(error);
        return;
    }
    ++EffectTicks;
    RepaintShow(step.changed);
    if (!step.finished)
        return;
    gf::Trace(QString("effect finished: %1 %2 after %3 ticks").arg(CurrentEffect).arg(EffectFrame->state().EffectIn ? "in" : "out").arg(EffectTicks));
    if (!Preview && !CursorHidden && !DialogOpen)
        HideCursor();
    ShowTimer.stop();
    if (Project->ShowMode == 1 || OutPending())
        StartHold();
    else
        WaitForNextChoice();
    QueueMusicRelease();
}

void TfRun::QueueMusicRelease()
{
    // Queued: the effect's last frame is painted first, and the hold is already running.
    if (MusicHeld)
        QTimer::singleShot(0, this, [this] { ReleaseMusic(); });
}

void TfRun::ReleaseMusic()
{
    // An end was asked for: loading the media engine now would only hold it up.
    if (!MusicHeld || !Music || gf::TerminationRequested())
        return;
    MusicHeld = false;
    Music->StartMusic(false);
    if (HeldMusicMessage != 0)
        Music->HandleMessage(HeldMusicMessage);
    HeldMusicMessage = 0;
}

void TfRun::ShowOutEffectTimerTimer()
{
    ShowOutEffectTimer.stop();
    Animation.reset(); // the out effect takes the first frame
    if (CurrentIndex < 0 || CurrentIndex >= static_cast<int>(ShowList.size()))
        return;
    try {
        StartItemEffect(false);
    } catch (const std::exception& error) {
        GoOnAfterError(error);
    }
}

void TfRun::RepaintShow(const QRect& rect)
{
    if (!rect.isEmpty())
        pbShow->update(rect);
}

void TfRun::ReportCycleError(const QString& text)
{
    gf::Trace(QString("item %1 failed: %2").arg(CurrentIndex).arg(text));
    // Reported once, then left out of the choice: no retry loop behind the message.
    if (CurrentIndex >= 0 && CurrentIndex < static_cast<int>(ShowList.size()) &&
        Staging->MarkFailed(*ShowList[CurrentIndex]))
        ShowMessage(text);
}

void TfRun::ShowMessage(const QString& text)
{
    if (gf::TerminationRequested()) {
        gf::Trace("message not shown, ending: " + text);
        return;
    }
    gf::Trace("message: " + text);
    // The show goes on under the box, so an effect waiting for the screen must not wait for it.
    EndScreenWait();
    ShowMessageFn(text);
}

// ---------------------------------------------------------------------------------------
// Messages

bool TfRun::event(QEvent* event)
{
    if (event->type() > QEvent::User && event->type() <= QEvent::MaxUser) {
        if (auto* message = dynamic_cast<RunMessageEvent*>(event)) {
            // Nothing may escape into the event loop: a failing message ends in a report.
            try {
                HandleMessage(message->Message, message->WParam);
            } catch (const std::exception& error) {
                gf::Trace(QString("message 0x%1 failed: %2").arg(message->Message, 4, 16, QChar('0')).arg(error.what()));
                ShowMessage(QString::fromLocal8Bit(error.what()));
            }
            return true;
        }
    }
    return QWidget::event(event);
}

void TfRun::HandleMessage(int message, qint64 wParam)
{
    switch (message) {
    case MsgFlashEnded:
        if (Flash)
            Flash->MovieEnded(wParam);
        break;
    case MsgFlashFrame:
        if (Flash)
            Flash->FlashResumeFrame = static_cast<int>(wParam);
        break;
    case MsgCloseShow:
        if (Running)
            RequestClose("close message");
        break;
    case MsgMusicStart:
    case MsgMusicStop:
    case MsgMusicPause:
    case MsgMusicResume:
        if (MusicHeld)
            HeldMusicMessage = message; // the latest request is what counts
        else if (Music)
            Music->HandleMessage(message);
        break;
    case MsgSettingsChanged:
        try {
            Settings->Load();
        } catch (const std::exception& error) {
            ShowMessage(QString::fromLocal8Bit(error.what()));
        }
        SecondsLeft = gf::RunTimeLimitMs(Settings->MaxRunTime) / 1000;
        if (Settings->UseMaxRunTime)
            MaxRuntime.start();
        else
            MaxRuntime.stop();
        if (Music)
            Music->HandleMessage(MsgSettingsChanged);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------
// Closing

void TfRun::HideCursor()
{
    setCursor(Qt::BlankCursor);
    CursorHidden = true;
}

void TfRun::ShowCursor()
{
    unsetCursor();
    CursorHidden = false;
}

void TfRun::pbShowMouseMove(int x, int y)
{
    if (CursorHidden && !DaemonWindow)
        ShowCursor();
    if (!ViewerMayClose() || DialogOpen) {
        MouseRefX = x;
        MouseRefY = y;
        return;
    }
    if (Project->RightClickMenu != 0 || !Settings->MouseMove)
        return;
    if (MouseRefX == -10) {
        MouseRefX = x;
        MouseRefY = y;
        return;
    }
    int threshold = Settings->MouseSensitivity * 10;
    if (threshold == 0)
        threshold = 10;
    if (std::abs(x - MouseRefX) < threshold && std::abs(y - MouseRefY) < threshold)
        return;
    ++MouseMoves;
    if (MouseMoves <= Settings->MouseSensitivity)
        return;
    MouseRefX = x;
    MouseRefY = y;
    MouseMoves = 0;
    RequestClose("mouse moved");
}

void TfRun::pbShowMouseDown(Qt::MouseButton button, const QPoint& globalPos)
{
    if (!ViewerMayClose() || DialogOpen)
        return;
    if (button == Qt::LeftButton && Settings->MouseLeftClick)
        RequestClose("left click");
    else if (button == Qt::RightButton && Project->RightClickMenu == 0 && Settings->MouseRightClick)
        RequestClose("right click");
    if (button == Qt::RightButton && !Closed() && ShowPopupFn)
        ShowPopupFn(globalPos);
}

void TfRun::displaypanelMouseDown(Qt::MouseButton button, const QPoint& globalPos)
{
    pbShowMouseDown(button, globalPos);
}

void TfRun::pbShowDblClick()
{
    if (ViewerMayClose() && Settings->MouseDoubleClick)
        RequestClose("double click");
}

void TfRun::FormKeyDown(int key)
{
    if (!ViewerMayClose())
        return;
    if (key == 27 && Settings->EscKey)
        RequestClose("Esc key");
    else if (key == 13 && Settings->EnterKey)
        RequestClose("Enter key");
}

void TfRun::FormKeyPress(const QString& character)
{
    if (!ViewerMayClose() || character.size() != 1)
        return;
    if (Settings->SpecifiedKey && character == Settings->KeyValue)
        RequestClose("specified key");
}

void TfRun::keyPressEvent(QKeyEvent* event)
{
    int key = 0;
    if (event->key() == Qt::Key_Escape)
        key = 27;
    else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        key = 13;
    if (key != 0)
        FormKeyDown(key);
    if (!Closed() && !event->text().isEmpty())
        FormKeyPress(event->text());
    event->accept();
}

void TfRun::FormCloseQuery(bool& canClose)
{
    canClose = true;
    if (!Settings->EnabledPassword || !PasswordOnClose)
        return;
    DialogOpen = true;
    CloseQueryOpen = true;
    const PasswordAnswer answer = AskPasswordFn();
    canClose = answer.Ok && Settings->CheckPassword(answer.Text);
    CloseQueryOpen = false;
    DialogOpen = false;
}

bool TfRun::RequestClose(const QString& why)
{
    // One password prompt at a time: a request that comes while one is open (the run-time
    // limit firing under it) is left to the prompt that is already asking.
    if (Closed() || CloseQueryOpen)
        return Closed();
    gf::Trace("close requested: " + why);
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose || Closed()) {
        if (!canClose)
            gf::Trace("close refused");
        return Closed();
    }
    // FormClose
    SetState(CycleState::Closed);
    ShowTimer.stop();
    SelectTimer.stop();
    ShowOutEffectTimer.stop();
    MaxRuntime.stop();
    if (Running) {
        Music->StopMusic();
        Running = false;
    }
    if (Inhibit)
        Inhibit->Release();
    close();
    emit Finished();
    return true;
}

void TfRun::closeEvent(QCloseEvent* event)
{
    if (Closed() || !Project) {
        event->accept();
        return;
    }
    // A close from outside (the window manager) passes the same query.
    event->ignore();
    RequestClose("window closed");
}

void TfRun::Close1Click()
{
    RequestClose("Stop");
}

void TfRun::Setting1Click()
{
    DialogOpen = true;
    QCoreApplication::sendPostedEvents();
    bool allowed = true;
    if (Settings->EnabledPassword) {
        const PasswordAnswer answer = AskPasswordFn();
        allowed = answer.Ok && Settings->CheckPassword(answer.Text);
    }
    if (allowed) {
        RunSettingsDialogFn();
        try {
            Settings->Load();
        } catch (const std::exception& error) {
            ShowMessage(QString::fromLocal8Bit(error.what()));
        }
        SendRunMessage(this, MsgSettingsChanged);
        if (CurrentKind == ikPicture && Settings->EnabledMusic && CurrentIndex >= 0 &&
            CurrentIndex < static_cast<int>(ShowList.size()) && ShowList[CurrentIndex]->PlayMusic)
            PostRunMessage(this, MsgMusicResume);
    }
    DialogOpen = false;
}

void TfRun::OpenSettingsDialog()
{
    try {
        TfSetting dialog(Options.ShowFile, this);
        dialog.RegistryFile = Options.RegistryFile;
        dialog.setWindowFlag(Qt::WindowStaysOnTopHint); // above the show, which stays on top
        dialog.FormShow();
        dialog.exec();
    } catch (const std::exception& error) {
        ShowMessage(QString::fromLocal8Bit(error.what()));
    }
}

void TfRun::MaxRuntimeTimer()
{
    --SecondsLeft;
    if (SecondsLeft > 0)
        return;
    MaxRuntime.stop();
    RequestClose("run-time limit");
}

// ---------------------------------------------------------------------------------------
// Qt events

void TfRun::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!Project || Started() || WaitingForScreen)
        return;
    WaitingForScreen = true;
    // What the window first shows (the desktop in show mode 1) is ready before it appears.
    PaintDesktopOnFirstShow();
    // The window's first appearance must not be paid inside the first effect's ticks: the
    // first item is staged once the window has been painted, while the window system puts
    // that picture on the screen, and its effect's clock starts when the window system is
    // done (StartOnScreen). A window that is never painted (a host that stays unmapped)
    // starts after a second all the same.
    QTimer::singleShot(1000, this, [this] { StartOnScreen(); });
}

void TfRun::ShowPainted()
{
    // Queued: the paint is handed to the window system first.
    if (WaitingForScreen && !Started())
        QTimer::singleShot(0, this, [this] { StartOnScreen(); });
}

void TfRun::StartOnScreen()
{
    if (!WaitingForScreen || gf::TerminationRequested())
        return;
    if (!Started())
        FormShow();
    EndScreenWait();
}

void TfRun::EndScreenWait()
{
    if (!WaitingForScreen)
        return;
    WaitingForScreen = false;
    // What staging drew is painted now, and the window system has done it all before the
    // clock starts; a paint after that would otherwise wait for it inside the first ticks.
    QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
    gf::SyncWithWindowSystem();
    if (EffectClockPending && !Closed()) {
        EffectClockPending = false;
        StartEffectClock();
    }
}

void TfRun::StartEffectClock()
{
    ShowTimer.start();
    gf::Trace(EffectStartedLine);
}

void TfRun::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (Project)
        FormResize();
}
