#include "platform/InstanceLock.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace gf {

InstanceLock::InstanceLock(const QString& name)
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString file = name + ".lock";
    if (folder.isEmpty() || !QDir(folder).exists()) {
        // The shared temporary folder: a name of our own, so another user's file of the same
        // name can neither stop nor be taken for our instance.
        folder = QDir::tempPath();
        file = QString("%1-%2.lock").arg(name).arg(::getuid());
    }
    const QByteArray path = QFile::encodeName(folder + '/' + file);
    fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        // A folder we cannot write must not keep the show from running.
        acquired_ = true;
        return;
    }
    acquired_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

InstanceLock::~InstanceLock() { Close(); }

void InstanceLock::Close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace gf
