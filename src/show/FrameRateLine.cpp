#include "show/FrameRateLine.h"

#include <QEvent>

namespace gf {

FrameRateLine::FrameRateLine(QWidget* painted) : QLabel(painted), painted_(painted)
{
    // Opaque and of a fixed size, so a new text repaints only the line, never the show under
    // it: a still picture reads 0 fps.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(true);
    setStyleSheet("QLabel { color: white; background: black; padding: 2px 6px; font: 11px monospace; }");
    setText(Text(99999, 1000));
    adjustSize();
    setFixedSize(size());
    setText(Text(0, 1000));
    move(4, 4);
    painted_->installEventFilter(this);
    connect(&timer_, &QTimer::timeout, this, &FrameRateLine::Update);
    timer_.start(1000);
    clock_.start();
    show();
    raise();
}

QString FrameRateLine::Text(int frames, qint64 elapsedMs)
{
    const double rate = elapsedMs > 0 ? frames * 1000.0 / static_cast<double>(elapsedMs) : 0.0;
    return QString::asprintf("%.1f fps", rate);
}

void FrameRateLine::Update()
{
    setText(Text(frames_, clock_.restart()));
    frames_ = 0;
    raise();
}

bool FrameRateLine::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == painted_ && event->type() == QEvent::Paint)
        ++frames_;
    return QLabel::eventFilter(watched, event);
}

} // namespace gf
