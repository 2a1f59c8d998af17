/*
 * Runs the single flash window and turns what happens in it into messages for the run window.
 * FlashMovie::Start picks the panel or the full screen; both openings pass through createForm,
 * which first closes an earlier window, and loadMovie, which starts the timers from a callback
 * once the movie is read. The timers then drive playing and the end rule, while input goes through
 * the closing rules and ConfirmClose. The window posts its requests instead of calling the run
 * window, so its own handler has returned before anyone frees it.
 */
#include "show/FlashForm.h"

#include "settings/ReadWriteSetting.h"
#include "show/NewFlash.h"
#include "show/RunMessages.h"
#include "show/RunScreen.h"
#include "platform/Trace.h"
#include "platform/store/Registry.h"

#include <QCloseEvent>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <cstdlib>

namespace {

// A QPointer because a form in a panel is also deleted along with its parent widget; the handle
// then turns null by itself.
QPointer<TfFlashform> TheFlashform;

// A movie's SharedObjects are kept beside the viewer's settings, in a folder of the show's own
// (named by a digest of its settings key, so no show name can reach outside it).
QString SharedObjectFolder(const TRWSetting* settings)
{
    if (!settings)
        return {};
    const QString store = settings->RegistryFile.isEmpty() ? gf::Registry::DefaultPath() : settings->RegistryFile;
    // The 64 hex digits of SHA-256 are cut to 32. The same KeyPath gives the same folder on every
    // run, so a movie finds its saved data again.
    const QByteArray digest = QCryptographicHash::hash(settings->KeyPath.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return QFileInfo(store).absolutePath() + "/flash-shared-objects/" + QString::fromLatin1(digest);
}

// Steps shared by both openings: the window with its control, parented as given.
TfFlashform* createForm(QWidget* parent, QObject* runWindow, TRWSetting* settings, bool closeEventsOn)
{
    // Must come before the handle is overwritten, or the earlier window would stay open with
    // nothing left pointing to it.
    CloseFlash();
    auto* form = new TfFlashform(parent);
    TheFlashform = form;
    form->Settings = settings;
    form->Rules.Settings = settings;
    form->RunWindow = runWindow;
    form->CloseEventsOn = closeEventsOn;
    form->Flash = new TMyShockwaveFlash(form);
    form->Flash->Player.Loop = false;
    form->Flash->Menu = false;
    form->Flash->Player.SharedObjectFolder = SharedObjectFolder(settings);
    return form;
}

void start(TfFlashform& form, bool autostart)
{
    if (!autostart)
        return;
    form.Playtimer.start();
    form.Timer1.start();
}

void movieLoaded(TfFlashform& form, const FlashParams& params)
{
    TMyShockwaveFlash& flash = *form.Flash;
    form.FrameCount = flash.Player.TotalFrames();
    // A failed load posts no message. The callback in loadMovie still starts the timers after this
    // return, so ending the item is left to the idle rule in Timer1Timer.
    if (!flash.Player.IsLoaded()) {
        gf::Trace("flash movie not loaded: " + flash.Player.LoadError());
        return;
    }
    const QSizeF stage = flash.Player.StageSize();
    gf::Trace(QString("flash opened: %1 frames at %2 fps, stage %3x%4, scale mode %5, align mode %6")
                  .arg(form.FrameCount).arg(flash.Player.FrameRate()).arg(stage.width()).arg(stage.height())
                  .arg(params.ScaleMode).arg(params.AlignMode));
    if (!flash.Player.Skipped().isEmpty())
        gf::Trace("flash movie plays without: " + flash.Player.Skipped().join(", "));
}

// The movie is read off the GUI thread, so neither the show's timers nor an ending signal wait
// for a movie that takes long to read; its frame count and the timers follow once it is in.
void loadMovie(TfFlashform& form, const FlashParams& params, const QString& file, bool autostart)
{
    TMyShockwaveFlash& flash = *form.Flash;
    flash.SetBackColor(params.BackColor);
    flash.Player.ScaleMode = params.ScaleMode;
    flash.Player.AlignMode = params.AlignMode;
    form.StartFrame = params.StartFrame;
    form.LastFrame = 0;
    form.IdleTicks = 0;
    // params is captured by value because the caller's object may be gone when the callback runs.
    // The counters above are reset first, so the timers started there find them at zero.
    flash.SetMovieInBackground(file, [&form, params, autostart] {
        movieLoaded(form, params);
        start(form, autostart);
    });
}

} // namespace

TfFlashform::TfFlashform(QWidget* parent) : QWidget(parent)
{
    setWindowTitle("FlashPanel");
    resize(772, 538);
    setFocusPolicy(Qt::StrongFocus);
    PopupMenu1 = new QMenu(this);
    Close1 = PopupMenu1->addAction("Close");
    Timer1.setInterval(1000);
    Playtimer.setInterval(100);
    connect(&Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(&Playtimer, &QTimer::timeout, this, [this] { PlaytimerTimer(); });
    // The prompt gets this window as parent, which also places it on this window's screen.
    Rules.AskPasswordFn = [this] { return AskPassword(this); };
    PromptOpen = false;
}

TfFlashform::~TfFlashform()
{
    // A form whose deletion waited for the prompt can die after a newer one has opened; the test
    // keeps it from clearing the newer form's handle.
    if (TheFlashform == this)
        TheFlashform = nullptr;
}

void TfFlashform::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Flash is null until createForm has made the control.
    if (Flash)
        Flash->setGeometry(rect());
}

void TfFlashform::Post(int message, qint64 wParam)
{
    // postEvent queues the event and takes ownership of it. The run window handles it later, so
    // callers may go on using the form after Post.
    if (RunWindow)
        QCoreApplication::postEvent(RunWindow, new RunMessageEvent(message, wParam));
}

void TfFlashform::PlaytimerTimer()
{
    // The timer repeats by default; stopping it here makes this a single start.
    Playtimer.stop();
    Flash->Player.GotoFrame(StartFrame);
    Flash->Player.Play();
    Flash->update();
    gf::Trace(QString("flash playing from frame %1").arg(Flash->Player.CurrentFrame()));
}

void TfFlashform::Timer1Timer()
{
    // Over everything, except the password prompt it opened and the program's menus and
    // dialogs that are open.
    if (!PromptOpen)
        RaiseBelowOpenDialogs(*this);
    if (Flash->Player.Playing()) {
        const int frame = Flash->Player.CurrentFrame();
        // With readings 18, 36, 36 the third tick stops the movie, and the idle ticks count from
        // the next one. The first tick compares with 0, not with StartFrame, so a movie still at
        // frame 0 after a second is stopped too.
        if (frame <= LastFrame) {
            Flash->Player.StopPlay();
            gf::Trace(QString("flash stopped at frame %1 (it stands still or went back)").arg(frame));
        }
        LastFrame = frame;
        Post(MsgFlashFrame, frame);
        gf::Trace(QString("flash frame %1").arg(frame));
        return;
    }
    Post(MsgFlashFrame, LastFrame);
    ++IdleTicks;
    // A movie of 180 frames that stayed at frame 0 gets 180 / 18 + 5 = 15 ticks; one last seen at
    // frame 36 gets 5.
    const int limit = LastFrame != 0 ? 5 : FrameCount / 18 + 5;
    gf::Trace(QString("flash frame %1, idle %2 of %3").arg(LastFrame).arg(IdleTicks).arg(limit));
    if (IdleTicks >= limit) {
        Post(MsgFlashEnded, 1);
        Timer1.stop();
        gf::Trace("flash ended");
    }
}

void TfFlashform::closeEvent(QCloseEvent* event)
{
    // Accepting only hides the window, as it is not set to delete itself on close. The message
    // with wParam 1 leads to MovieEnded, which frees it.
    event->accept();
    gf::Trace("flash window closed");
    Post(MsgFlashEnded, 1);
}

bool TfFlashform::ConfirmClose()
{
    if (!Rules.PasswordEnabled())
        return true;
    // The prompt runs its own event loop, so timers and CloseFlash can come in meanwhile. The flag
    // keeps Timer1Timer from raising this window over the prompt and CloseFlash from deleting the
    // form under this call.
    PromptOpen = true;
    const bool given = Rules.PasswordGiven();
    PromptOpen = false;
    if (FreeAfterPrompt)
        deleteLater(); // freed while the prompt ran: go once this handler has returned
    return given;
}

void TfFlashform::CloseIf(bool setting, const char* why)
{
    // The setting is tested first, so a rule that is switched off never brings up the password
    // prompt.
    if (!setting || !ConfirmClose())
        return;
    gf::Trace(QString("flash close requested: %1").arg(why));
    Post(MsgCloseShow, 0);
}

void TfFlashform::LeftClickRule(QObject*) { CloseIf(Settings->MouseLeftClick, "left click"); }
void TfFlashform::RightClickRule(QObject*) { CloseIf(Settings->MouseRightClick, "right click"); }
void TfFlashform::DoubleClickRule(QObject*) { CloseIf(Settings->MouseDoubleClick, "double click"); }

void TfFlashform::FormKeyDown(int key)
{
    if (const char* why = Rules.KeyDownCloses(key))
        CloseIf(true, why);
}

void TfFlashform::FormKeyPress(const QString& character)
{
    CloseIf(Rules.CharacterCloses(character), "specified key");
}

void TfFlashform::keyPressEvent(QKeyEvent* event)
{
    // In a panel (the preview) the keys are the movie's; full screen they close the show.
    if (!Rules.ViewerMayClose && Flash && !event->isAutoRepeat())
        Flash->Player.KeyDown(event->key(), event->text());
    // One press can pass through both rules, first by key code and then by its text. Unlike the
    // movie, these rules also see auto-repeated presses.
    if (const int key = ClosingKeyCode(*event))
        FormKeyDown(key);
    if (!event->text().isEmpty())
        FormKeyPress(event->text());
    event->accept();
}

void TfFlashform::keyReleaseEvent(QKeyEvent* event)
{
    if (!Rules.ViewerMayClose && Flash && !event->isAutoRepeat())
        Flash->Player.KeyUp(event->key(), event->text());
    event->accept();
}

void TfFlashform::ShowCursorAgain()
{
    // Both have a blank cursor of their own in full screen. Unsetting only the control's would let
    // it inherit the form's blank one.
    Flash->unsetCursor();
    unsetCursor();
}

void TfFlashform::MouseMoveRule(QObject*, int x, int y)
{
    if (!CloseEventsOn || !Settings->MouseMove) {
        ShowCursorAgain();
        return;
    }
    // The callback answers whether the close went ahead; a refused password answers false.
    Rules.MouseTravel(x, y, TravelReset::WhenRefused, [this] {
        if (!ConfirmClose())
            return false;
        gf::Trace("flash close requested: mouse moved");
        Post(MsgCloseShow, 0);
        return true;
    });
}

// ---------------------------------------------------------------------------------------

void OpenFlashFullScreen(QObject* runWindow, QMenu* popupMenu, TRWSetting* settings, bool closeEventsOn,
                         bool autostart, const FlashParams& params, const QString& file)
{
    TfFlashform* form = createForm(nullptr, runWindow, settings, closeEventsOn);
    form->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    const auto* runWidget = qobject_cast<QWidget*>(runWindow);
    // The run window's screen comes first, then the primary one; with neither, a 640x480 rectangle
    // is used.
    QScreen* screen = runWidget && runWidget->screen() ? runWidget->screen() : QGuiApplication::primaryScreen();
    form->setGeometry(screen ? screen->geometry() : QRect(0, 0, 640, 480));
    TMyShockwaveFlash* flash = form->Flash;
    flash->setCursor(Qt::BlankCursor);
    form->setCursor(Qt::BlankCursor);
    flash->setGeometry(form->rect());
    flash->DefaultRightDown = flash->DefaultLeftDown = flash->DefaultMouseMove = flash->DefaultDoubleClick = false;
    if (closeEventsOn)
        flash->OnRightDown = [form](QObject* sender) { form->RightClickRule(sender); };
    else
        flash->PopupMenu = popupMenu;
    flash->OnLeftDown = [form](QObject* sender) { form->LeftClickRule(sender); };
    flash->OnMouseMoved = [form](QObject* sender, int x, int y) { form->MouseMoveRule(sender, x, y); };
    flash->OnDoubleClick = [form](QObject* sender) { form->DoubleClickRule(sender); };
    loadMovie(*form, params, file, autostart);
    form->show();
    RaiseBelowOpenDialogs(*form);
    // A prompt or menu that is open keeps the keys it shows.
    if (!ProgramDialogOpen()) {
        form->activateWindow();
        form->setFocus();
    }
}

void OpenFlashInPanel(QObject* runWindow, QWidget* panel, TRWSetting* settings, bool closeEventsOn,
                      bool autostart, const FlashParams& params, const QString& file)
{
    TfFlashform* form = createForm(panel, runWindow, settings, closeEventsOn);
    // This also makes keyPressEvent and keyReleaseEvent pass the keys to the movie.
    form->Rules.ViewerMayClose = false; // no mouse, key or password rule in a panel
    form->setGeometry(0, 0, panel->width(), panel->height());
    // Set by hand because Qt holds back the resize event of a hidden widget until it is shown.
    form->Flash->setGeometry(form->rect());
    // Clicks and movement go to the movie; the right button and double clicks do nothing.
    form->Flash->DefaultRightDown = false;
    loadMovie(*form, params, file, autostart);
    form->Flash->raise();
    form->show();
    form->raise();
}

void CloseFlash()
{
    TfFlashform* form = TheFlashform;
    if (!form)
        return;
    // Cleared before the form goes, so FlashWindow answers null at once and a new window can open
    // while the old one waits for its prompt.
    TheFlashform = nullptr;
    if (form->PromptOpen) {
        // Its handler is waiting on the prompt: hide it now, free it when the prompt is done.
        form->Timer1.stop();
        form->Playtimer.stop();
        form->hide();
        form->FreeAfterPrompt = true;
        return;
    }
    delete form;
}

TfFlashform* FlashWindow() { return TheFlashform; }

// ---------------------------------------------------------------------------------------

bool FlashMovie::Start(const TPictureInfo& item)
{
    CloseFlash();
    const FlashParams params{item.FlashBackColor, item.FlashAlignMode, item.FlashScaleMode, FlashResumeFrame};
    FlashOpen = true;
    const QString file = FileOf(item);
    if (file.isEmpty())
        return false;
    // The daemon's window takes this path even when Preview is false, with its closing events
    // forced off.
    if (Preview || DaemonWindow) {
        // A daemon's window gets the panel without any closing event and without a cursor.
        OpenFlashInPanel(RunWindow, Panel, Settings, CloseEventsOn && !DaemonWindow, true, params, file);
        if (DaemonWindow && FlashWindow()) {
            FlashWindow()->setCursor(Qt::BlankCursor);
            FlashWindow()->Flash->setCursor(Qt::BlankCursor);
        }
    } else
        OpenFlashFullScreen(RunWindow, PopupMenu, Settings, CloseEventsOn, true, params, file);
    return true;
}

void FlashMovie::Stop()
{
    // FlashResumeFrame is kept, so the next Start goes on from the frame last reported.
    if (FlashOpen)
        CloseFlash();
}

void FlashMovie::MovieEnded(qint64 wParam)
{
    if (wParam == 1) {
        // All state is settled before Ended runs, because Ended may start the next movie and set
        // FlashOpen again. Clearing it afterwards would make Stop skip that movie's window.
        FlashResumeFrame = 0;
        FlashOpen = false;
        CloseFlash();
    }
    if (Ended)
        Ended();
}
