// The "-fps" line of screen-saver hacks: a small line in the top left corner of the show that
// says how many frames were painted in the last second.
#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

namespace gf {

class FrameRateLine : public QLabel {
    Q_OBJECT
public:
    // Counts the paints of `painted`; the line itself is a child of `painted`.
    explicit FrameRateLine(QWidget* painted);

    static QString Text(int frames, qint64 elapsedMs);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Update();

    QWidget* painted_;
    QElapsedTimer clock_;
    QTimer timer_;
    int frames_ = 0;
};

} // namespace gf
