/*
 * Places the show's window on an output or inside a host, paints the show image and passes the
 * viewer's input to the run window. ScreenArea notes whether every output is wanted, so it has to
 * run before CoverScreen, which builds the mirrors; they stay unseen until StartScreenWait shows
 * them. A paint of the show box or a one-second timer then leads to Arrived, which takes the
 * Wayland inhibitor and runs the two callbacks. The Waiting flag lets this happen once per wait.
 * Mirrors repaint after the show box and send mouse events back through it, so one set of handlers
 * serves all outputs.
 */
#include "show/RunScreen.h"

#include "platform/Errors.h"
#include "platform/ScreenImage.h"
#include "platform/x11/DesktopCapture.h"
#include "platform/x11/ForeignWindow.h"
#include "platform/x11/MessageBox.h"
#include "platform/x11/ScreenSaverInhibit.h"
#include "platform/x11/X11Session.h"
#include "platform/wayland/WaylandIdleInhibit.h"
#include "project/Drawing.h"
#include "show/Run.h"
#include "show/Termination.h"
#include "show/Trace.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <string>

namespace {

// Compared by prefix because Qt has more than one Wayland platform name, such as wayland-egl.
bool onWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

} // namespace

// ---------------------------------------------------------------------------------------
// OutputMirror: the show on one more output (--all-outputs). It paints the show image scaled
// to fit, following every repaint of the show box, and hands the viewer's mouse and keys to
// the run window as if they had come to the show itself.

class OutputMirror : public QWidget {
public:
    OutputMirror(QWidget& run, QScreen* output) : Run(run)
    {
        setWindowTitle(QStringLiteral("Glintforge"));
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Without tracking, Qt reports moves only while a button is held, and plain mouse travel
        // on this output would go unnoticed.
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setScreen(output);
        setGeometry(output->geometry());
        // The box is looked up once, so it must already be a child of the run window. Without one
        // the mirror stays black and drops mouse events.
        Box = run.findChild<ShowBox*>();
        if (Box)
            Box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter only watches: it answers false, so the box still paints. The matching area is
        // marked for a later paint, widened by a pixel on each side to cover rounding in the
        // scaling.
        if (watched == Box && event->type() == QEvent::Paint)
            update(toMirror(static_cast<QPaintEvent*>(event)->rect()).adjusted(-1, -1, 1, 1));
        return false;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (!Box)
            return;
        const QImage& image = Box->Picture();
        painter.drawImage(toMirror(image.rect()), image);
    }
    void mouseMoveEvent(QMouseEvent* event) override { forward(event); }
    void mousePressEvent(QMouseEvent* event) override { forward(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { forward(event); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { forward(event); }
    void keyPressEvent(QKeyEvent* event) override { QCoreApplication::sendEvent(&Run, event); }

private:
    // The show box's rectangle r where the mirror shows it: scaled to fit, centred.
    QRect toMirror(const QRect& r) const
    {
        const QSize show = Box ? Box->size() : size();
        // An empty box has no scale; returning here avoids dividing by zero.
        if (show.isEmpty())
            return QRect();
        // The smaller ratio keeps the whole picture visible. A 1920x1080 show on a 1280x1024
        // output gets min(0.667, 0.948) = 0.667, so it is 1280x720 with 152 black pixels above and
        // below.
        const double scale = std::min(double(width()) / show.width(), double(height()) / show.height());
        const double left = (width() - show.width() * scale) / 2, top = (height() - show.height() * scale) / 2;
        return QRectF(left + r.x() * scale, top + r.y() * scale, r.width() * scale, r.height() * scale).toAlignedRect();
    }
    void forward(QMouseEvent* event)
    {
        if (!Box)
            return;
        // The way back from toMirror: take off the margin, then scale up. In that 1280x1024
        // example the point (640, 512) becomes (640, 360) and, times 1.5, (960, 540) in the box. A
        // point in the black margin lands outside the box.
        const QRect whole = toMirror(QRect(QPoint(0, 0), Box->size()));
        const double scale = whole.width() > 0 ? double(Box->width()) / whole.width() : 1.0;
        const QPointF at = (event->position() - whole.topLeft()) * scale;
        // The global position is the box's too, so a menu opened by a click here appears on the
        // show's own output.
        QMouseEvent moved(event->type(), at, Box->mapToGlobal(at), event->button(), event->buttons(),
                          event->modifiers());
        QCoreApplication::sendEvent(Box, &moved);
    }

    QWidget& Run;
    ShowBox* Box = nullptr;
};

// ---------------------------------------------------------------------------------------
// ShowBox

ShowBox::ShowBox(TfRun& run, const QImage& image, QWidget* parent) : QWidget(parent), Run(run), Image(image)
{
    // paintEvent covers every pixel it is asked for, so Qt need not clear the background first,
    // which could flicker.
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

// Defined here, where the types behind the unique_ptr members are complete; the header only
// declares them.
RunScreen::~RunScreen() = default;

QScreen* RunScreen::ChosenOutput()
{
    // X11 answers where the pointer is; a Wayland client learns it only over its own windows.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        if (QScreen* pointer = QGuiApplication::screenAt(QCursor::pos()))
            return pointer;
    return QGuiApplication::primaryScreen();
}

QSize RunScreen::ScreenArea(const RunOptions& options)
{
    // Noted before the early return, so a given ScreenSize does not lose the choice.
    EveryOutput = options.AllOutputs;
    if (!options.ScreenSize.isEmpty())
        return options.ScreenSize;
    QScreen* screen = ChosenOutput();
    return screen ? screen->size() : QSize(640, 480);
}

QSize RunScreen::HostSize(const RunOptions& options) const
{
    QSize host = options.HostSize;
    // The host is asked only when no size was given, and the show cannot start without one.
    if (host.isEmpty() && !gf::ForeignWindowSize(options.HostWindow, host))
        throw gf::Error("The window " + std::to_string(options.HostWindow) + " does not exist");
    return host;
}

QImage RunScreen::CaptureDesktop(QSize area) const
{
    if (onWayland()) {
        // Wayland gives a client no one else's pixels: the desktop is black.
        gf::Trace("desktop capture: Wayland gives none; the desktop is black");
        // At least 1x1, because an empty size would make a null image.
        QImage black = gf::NewScreenImage(area.expandedTo(QSize(1, 1)));
        black.fill(Qt::black);
        return black;
    }
    return gf::CaptureDesktop(area, ChosenOutput());
}

void RunScreen::CoverScreen(QSize area)
{
    // Changing the flags hides a window that is already shown, so this belongs before showing it.
    Window.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    QScreen* output = ChosenOutput();
    if (output)
        Window.setScreen(output);
    // Outputs share one coordinate space: a second output to the right of a 1920-pixel one starts
    // at x = 1920, and the show must start there too.
    const QPoint origin = output ? output->geometry().topLeft() : QPoint(0, 0);
    Window.setGeometry(QRect(origin, area));
    // A repeated call starts afresh instead of stacking mirrors on an output.
    Mirrors.clear();
    if (!EveryOutput)
        return;
    for (QScreen* other : QGuiApplication::screens())
        if (other != output)
            Mirrors.push_back(std::make_unique<OutputMirror>(Window, other));
    gf::Trace(QString("outputs: the show on %1, mirrored on %2 more")
                  .arg(output ? output->name() : QString("the screen"))
                  .arg(Mirrors.size()));
}

void RunScreen::EmbedInHost(unsigned long hostWindow)
{
    if (hostWindow != 0 && !gf::EmbedIntoForeignWindow(&Window, hostWindow))
        throw gf::Error("Cannot play the show inside window " + std::to_string(hostWindow));
    Window.move(0, 0);
}

void RunScreen::KeepDesktopAwake()
{
    const bool wayland = onWayland();
    // Other platforms, such as Qt's offscreen one, are left alone.
    if (QGuiApplication::platformName() != QLatin1String("xcb") && !wayland)
        return;
    Inhibit = std::make_unique<gf::ScreenSaverInhibit>();
    Inhibit->Inhibit("glintforge", "A screen-saver show is running");
    if (wayland) {
        // The Wayland inhibitor is bound to a surface, which a window not yet shown lacks. The
        // request stays pending until Arrived, unless the window is visible already.
        SurfacePending = true;
        if (Window.isVisible())
            InhibitSurface();
    }
}

void RunScreen::InhibitSurface()
{
    if (!SurfacePending)
        return;
    SurfacePending = false;
    SurfaceInhibit = std::make_unique<gf::WaylandIdleInhibit>();
    if (SurfaceInhibit->Inhibit(Window.windowHandle()))
        gf::Trace("keep awake: idle inhibitor on the show's surface");
    else
        gf::Trace("keep awake: the compositor offers no idle inhibitor");
}

bool RunScreen::SurfaceInhibited() const { return SurfaceInhibit && SurfaceInhibit->Active(); }

void RunScreen::ReleaseDesktop()
{
    // Also drops a request still pending, so a late Arrived cannot take an inhibitor after the
    // release.
    SurfacePending = false;
    if (SurfaceInhibit)
        SurfaceInhibit->Release();
    if (Inhibit)
        Inhibit->Release();
}

void RunScreen::HideCursor()
{
    Window.setCursor(Qt::BlankCursor);
    // Mirrors are windows of their own and do not inherit the run window's cursor.
    for (auto& mirror : Mirrors)
        mirror->setCursor(Qt::BlankCursor);
    Hidden = true;
}

void RunScreen::ShowCursor()
{
    Window.unsetCursor();
    for (auto& mirror : Mirrors)
        mirror->unsetCursor();
    Hidden = false;
}

void RunScreen::StartScreenWait(std::function<void()> onScreen, std::function<void()> waitEnded)
{
    Waiting = true;
    OnScreen = std::move(onScreen);
    WaitEnded = std::move(waitEnded);
    for (auto& mirror : Mirrors) {
        mirror->setCursor(Window.cursor());
        // Full screen on the output set earlier, since a Wayland client cannot position its own
        // windows.
        mirror->showFullScreen();
    }
    // Covers a window that never paints. If a paint came first, this call finds Waiting false and
    // does nothing.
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
    // Several paints can queue several calls; the first ends the wait and the rest stop here. Once
    // termination is requested, neither callback runs from here.
    if (!Waiting || gf::TerminationRequested())
        return;
    InhibitSurface();
    if (OnScreen)
        OnScreen();
    EndScreenWait();
}

bool RunScreen::EndScreenWait()
{
    if (!Waiting)
        return false;
    // Cleared before painting below, so those paints do not queue another arrival, and before
    // WaitEnded, which may start a new wait.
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
    // An image that already fits keeps its pixels and its buffer; a null image is replaced even
    // for a matching size.
    if (image.width() == w && image.height() == h && !image.isNull())
        return;
    QImage resized = gf::NewScreenImage(QSize(w, h));
    CopyWhole(image, resized);
    image = std::move(resized);
}

namespace {

QWidget* openDialog()
{
    // The popup is asked for first, because a menu can be open over a modal dialog and then takes
    // the input.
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
    // The window itself is not raised here; the dialog is lifted instead. Nothing moves when the
    // window is the dialog or contains it as an inner widget.
    if (open != &window && !window.isAncestorOf(open))
        open->raise();
}
