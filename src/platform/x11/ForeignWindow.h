// Preview embedding: the show runs as a child of a foreign X11 window (the preview host),
// named by its id. Qt reports a foreign window as 0 x 0 and follows neither its resizes nor
// its destruction, so its size and its life are polled with XGetWindowAttributes.
#pragma once

#include <QObject>
#include <QSize>
#include <QTimer>

class QWidget;

namespace gf {

// The client size of the X11 window id; false when there is no X server or no such window.
bool ForeignWindowSize(unsigned long id, QSize& size);
bool ForeignWindowExists(unsigned long id);

// Makes the top-level widget a child window of the foreign window id at (0, 0). False when
// the platform cannot embed (not X11) or the host does not exist.
bool EmbedIntoForeignWindow(QWidget* widget, unsigned long id);

// Polls the host every intervalMs: emits HostResized when its client size changed, and
// HostGone once when it no longer exists.
class ForeignWindowWatch : public QObject {
    Q_OBJECT
public:
    explicit ForeignWindowWatch(unsigned long id, int intervalMs = 200, QObject* parent = nullptr);
signals:
    void HostResized(QSize size);
    void HostGone();

private:
    unsigned long id_;
    QSize size_;
    QTimer timer_;
};

} // namespace gf
