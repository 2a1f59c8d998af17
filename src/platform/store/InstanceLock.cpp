#include "platform/store/InstanceLock.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gf {

namespace {

// Ours alone: owned by this user, and neither group nor others may write it.
bool ownedPrivately(const struct stat& st) { return st.st_uid == ::getuid() && (st.st_mode & 022) == 0; }

bool isPrivateFolder(const QString& folder)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) && ownedPrivately(st);
}

// $XDG_RUNTIME_DIR, else "glintforge-lock-<uid>" below the temporary folder (made 0700); empty
// when neither is ours alone.
QString lockFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(runtime))
        return runtime;
    const QString folder = QStringLiteral("%1/glintforge-lock-%2").arg(QDir::tempPath()).arg(::getuid());
    ::mkdir(QFile::encodeName(folder).constData(), 0700); // an existing one is checked below
    return isPrivateFolder(folder) ? folder : QString();
}

} // namespace

InstanceLock::InstanceLock(const QString& name)
{
    // Where no lock of our own can be had, the show runs unguarded rather than not at all.
    acquired_ = true;
    const QString folder = lockFolder();
    if (folder.isEmpty())
        return;
    const QByteArray path = QFile::encodeName(folder + '/' + name + ".lock");
    fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    struct stat st {};
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || !ownedPrivately(st))) {
        Close();
        return;
    }
    if (fd_ >= 0)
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
