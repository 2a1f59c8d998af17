#include "show/RunScreen.h"

#include "platform/Errors.h"
#include "platform/ScreenImage.h"
#include "platform/x11/DesktopCapture.h"
#include "platform/x11/ForeignWindow.h"
#include "platform/x11/MessageBox.h"
#include "platform/x11/ScreenSaverInhibit.h"
#include "platform/x11/X11Session.h"
#include "project/Drawing.h"
#include "show/Run.h"
#include "show/Termination.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <string>

// ---------------------------------------------------------------------------------------
// ShowBox

ShowBox::ShowBox(TfRun& run, const QImage& image, QWidget* parent) : QWidget(parent), Run(run), Image(image)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

void ShowBox::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect area = event->rect();
    // Black only where the show image does not reach (it covers the box but while resizing).
    const QRegion uncovered = QRegion(area).subtracted(Image.rect());
    for (const QRect& r : uncovered)
        painter.fillRect(r, Qt::black);
    if (!Image.isNull())
        painter.drawImage(area.topLeft(), Image, area);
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
// RunScreen

RunScreen::RunScreen(QWidget& window) : Window(window) {}

RunScreen::~RunScreen() = default;

QSize RunScreen::ScreenArea(const RunOptions& options) const
{
    if (!options.ScreenSize.isEmpty())
        return options.ScreenSize;
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize(640, 480);
}

QSize RunScreen::HostSize(const RunOptions& options) const
{
    QSize host = options.HostSize;
    if (host.isEmpty() && !gf::ForeignWindowSize(options.HostWindow, host))
        throw gf::Error("The window " + std::to_string(options.HostWindow) + " does not exist");
    return host;
}

QImage RunScreen::CaptureDesktop(QSize area) const
{
    return gf::CaptureDesktop(area);
}

void RunScreen::CoverScreen(QSize area)
{
    Window.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    Window.setGeometry(0, 0, area.width(), area.height());
}

void RunScreen::EmbedInHost(unsigned long hostWindow)
{
    if (hostWindow != 0 && !gf::EmbedIntoForeignWindow(&Window, hostWindow))
        throw gf::Error("Cannot play the show inside window " + std::to_string(hostWindow));
    Window.move(0, 0);
}

void RunScreen::KeepDesktopAwake()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    Inhibit = std::make_unique<gf::ScreenSaverInhibit>();
    Inhibit->Inhibit("glintforge", "A screen-saver show is running");
}

void RunScreen::ReleaseDesktop()
{
    if (Inhibit)
        Inhibit->Release();
}

void RunScreen::HideCursor()
{
    Window.setCursor(Qt::BlankCursor);
    Hidden = true;
}

void RunScreen::ShowCursor()
{
    Window.unsetCursor();
    Hidden = false;
}

void RunScreen::StartScreenWait(std::function<void()> onScreen, std::function<void()> waitEnded)
{
    Waiting = true;
    OnScreen = std::move(onScreen);
    WaitEnded = std::move(waitEnded);
    QTimer::singleShot(1000, &Window, [this] { Arrived(); });
}

void RunScreen::WindowPainted()
{
    // Queued: the paint is handed to the window system first.
    if (Waiting)
        QTimer::singleShot(0, &Window, [this] { Arrived(); });
}

void RunScreen::Arrived()
{
    if (!Waiting || gf::TerminationRequested())
        return;
    if (OnScreen)
        OnScreen();
    EndScreenWait();
}

bool RunScreen::EndScreenWait()
{
    if (!Waiting)
        return false;
    Waiting = false;
    // What was drawn is painted now, and the window system has done it all before the wait
    // ends; a paint after that would otherwise be paid inside the first effect's ticks.
    QCoreApplication::sendPostedEvents(&Window, QEvent::UpdateRequest);
    gf::SyncWithWindowSystem();
    if (WaitEnded)
        WaitEnded();
    return true;
}

void RunScreen::ShowMessageBox(const QString& text)
{
    // Parented to the run window, so a box stays above the show and belongs to it.
    gf::ShowErrorMessage(text, &Window);
}

void ResizeShowImage(QImage& image, int w, int h)
{
    if (image.width() == w && image.height() == h && !image.isNull())
        return;
    QImage resized = gf::NewScreenImage(QSize(w, h));
    CopyWhole(image, resized);
    image = std::move(resized);
}

namespace {

QWidget* openDialog()
{
    QWidget* open = QApplication::activePopupWidget();
    return open ? open : QApplication::activeModalWidget();
}

} // namespace

bool ProgramDialogOpen()
{
    return openDialog() != nullptr;
}

void RaiseBelowOpenDialogs(QWidget& window)
{
    QWidget* open = openDialog();
    if (!open) {
        window.raise();
        return;
    }
    if (open != &window && !window.isAncestorOf(open))
        open->raise();
}
