/*
 * Moves a drawing callback onto a global pool thread and blocks until it ends, drawing directly
 * when the caller is a pool thread already or none is free.
 */
#include "flash/render/SwfPoolThread.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <exception>

namespace gf::swf {

void drawOnPoolThread(const std::function<void()>& draw)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool->contains(QThread::currentThread())) {
        draw();
        return;
    }
    QSemaphore done;
    std::exception_ptr error;
    const bool started = pool->tryStart([&] {
        try {
            draw();
        } catch (...) {
            error = std::current_exception();
        }
        // Reached after a throw too; otherwise the caller would wait forever.
        done.release();
    });
    if (!started) {
        draw();
        return;
    }
    done.acquire();
    if (error)
        std::rethrow_exception(error);
}

} // namespace gf::swf
