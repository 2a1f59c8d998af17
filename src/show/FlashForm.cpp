#include "show/FlashForm.h"

#include "settings/ReadWriteSetting.h"
#include "show/NewFlash.h"
#include "show/RunMessages.h"
#include "show/Trace.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <cstdlib>

namespace {

QPointer<TfFlashform> TheFlashform;

// Steps shared by both openings: the window with its control, parented as given.
TfFlashform* createForm(QWidget* parent, QObject* runWindow, TRWSetting* settings, bool closeEventsOn)
{
    CloseFlash();
    auto* form = new TfFlashform(parent);
    TheFlashform = form;
    form->Settings = settings;
    form->RunWindow = runWindow;
    form->CloseEventsOn = closeEventsOn;
    form->Flash = new TMyShockwaveFlash(form);
    form->Flash->Player.Loop = false;
    form->Flash->Menu = false;
    return form;
}

void loadMovie(TfFlashform& form, const FlashParams& params, const QString& file)
{
    TMyShockwaveFlash& flash = *form.Flash;
    flash.SetMovie(file);
    flash.SetBackColor(params.BackColor);
    flash.Player.ScaleMode = params.ScaleMode;
    flash.Player.AlignMode = params.AlignMode;
    form.StartFrame = params.StartFrame;
    form.FrameCount = flash.Player.TotalFrames();
    form.LastFrame = 0;
    form.IdleTicks = 0;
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

void start(TfFlashform& form, bool autostart)
{
    if (!autostart)
        return;
    form.Playtimer.start();
    form.Timer1.start();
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
    AskPasswordFn = [this] { return AskPassword(this); };
    MouseRefX = MouseRefY = -10;
    MouseMoves = 0;
    PromptOpen = false;
}

TfFlashform::~TfFlashform()
{
    if (TheFlashform == this)
        TheFlashform = nullptr;
}

void TfFlashform::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (Flash)
        Flash->setGeometry(rect());
}

void TfFlashform::Post(int message, qint64 wParam)
{
    if (RunWindow)
        QCoreApplication::postEvent(RunWindow, new RunMessageEvent(message, wParam));
}

void TfFlashform::PlaytimerTimer()
{
    Playtimer.stop();
    Flash->Player.GotoFrame(StartFrame);
    Flash->Player.Play();
    Flash->update();
    gf::Trace(QString("flash playing from frame %1").arg(Flash->Player.CurrentFrame()));
}

void TfFlashform::Timer1Timer()
{
    // Over everything, except the password prompt it opened.
    if (!PromptOpen)
        raise();
    if (Flash->Player.Playing()) {
        const int frame = Flash->Player.CurrentFrame();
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
    event->accept();
    gf::Trace("flash window closed");
    Post(MsgFlashEnded, 1);
}

bool TfFlashform::ConfirmClose()
{
    if (!Settings || !Settings->EnabledPassword)
        return true;
    PromptOpen = true;
    const PasswordAnswer answer = AskPasswordFn();
    PromptOpen = false;
    if (FreeAfterPrompt)
        deleteLater(); // freed while the prompt ran: go once this handler has returned
    return answer.Ok && Settings->CheckPassword(answer.Text);
}

void TfFlashform::CloseIf(bool setting, const char* why)
{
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
    if (key == 27)
        CloseIf(Settings->EscKey, "Esc key");
    else if (key == 13)
        CloseIf(Settings->EnterKey, "Enter key");
}

void TfFlashform::FormKeyPress(const QString& character)
{
    CloseIf(Settings->SpecifiedKey && character.size() == 1 && character == Settings->KeyValue, "specified key");
}

void TfFlashform::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        FormKeyDown(27);
    else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        FormKeyDown(13);
    if (!event->text().isEmpty())
        FormKeyPress(event->text());
    event->accept();
}

void TfFlashform::ShowCursorAgain()
{
    Flash->unsetCursor();
    unsetCursor();
}

void TfFlashform::MouseMoveRule(QObject*, int x, int y)
{
    if (!CloseEventsOn || !Settings->MouseMove) {
        ShowCursorAgain();
        return;
    }
    if (MouseRefX == -10) {
        MouseRefX = x;
        MouseRefY = y;
        return;
    }
    const int threshold = Settings->MouseSensitivity == 0 ? 10 : Settings->MouseSensitivity * 10;
    if (std::abs(x - MouseRefX) < threshold && std::abs(y - MouseRefY) < threshold)
        return;
    ++MouseMoves;
    if (MouseMoves <= Settings->MouseSensitivity)
        return;
    if (ConfirmClose()) {
        gf::Trace("flash close requested: mouse moved");
        Post(MsgCloseShow, 0);
        return;
    }
    MouseMoves = 0;
    MouseRefX = x;
    MouseRefY = y;
}

// ---------------------------------------------------------------------------------------

void OpenFlashFullScreen(QObject* runWindow, QMenu* popupMenu, TRWSetting* settings, bool closeEventsOn,
                         bool autostart, const FlashParams& params, const QString& file)
{
    TfFlashform* form = createForm(nullptr, runWindow, settings, closeEventsOn);
    form->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    const auto* runWidget = qobject_cast<QWidget*>(runWindow);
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
    loadMovie(*form, params, file);
    form->show();
    form->raise();
    form->activateWindow();
    form->setFocus();
    start(*form, autostart);
}

void OpenFlashInPanel(QObject* runWindow, QWidget* panel, TRWSetting* settings, bool closeEventsOn,
                      bool autostart, const FlashParams& params, const QString& file)
{
    TfFlashform* form = createForm(panel, runWindow, settings, closeEventsOn);
    form->setGeometry(0, 0, panel->width(), panel->height());
    form->Flash->setGeometry(form->rect());
    // Clicks and movement go to the movie; the right button and double clicks do nothing.
    form->Flash->DefaultRightDown = false;
    loadMovie(*form, params, file);
    form->Flash->raise();
    form->show();
    form->raise();
    start(*form, autostart);
}

void CloseFlash()
{
    TfFlashform* form = TheFlashform;
    if (!form)
        return;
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
    if (Preview)
        OpenFlashInPanel(RunWindow, Panel, Settings, CloseEventsOn, true, params, file);
    else
        OpenFlashFullScreen(RunWindow, PopupMenu, Settings, CloseEventsOn, true, params, file);
    return true;
}

void FlashMovie::Stop()
{
    if (FlashOpen)
        CloseFlash();
}

void FlashMovie::MovieEnded(qint64 wParam)
{
    if (wParam == 1) {
        FlashResumeFrame = 0;
        FlashOpen = false;
        CloseFlash();
    }
    if (Ended)
        Ended();
}
