/*
 * Holds one descriptor for the object's lifetime: the constructor opens it or leaves -1, and the
 * destructor closes it. Reads carry their own offset, so calls share no file position. Each read
 * takes the current size first and clamps the request to it.
 */
#include "platform/store/ShowFile.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gf {

ShowFile::ShowFile(const QString& path) : path_(path)
{
    const QByteArray native = QFile::encodeName(path);
    do {
        fd_ = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ >= 0) {
        struct stat st {};
        // The type is checked on the open descriptor rather than the path, so the answer concerns
        // the very file that later reads use.
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd_);
            fd_ = -1;
        }
    }
}

ShowFile::~ShowFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::int64_t ShowFile::Size() const
{
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        return -1;
    return st.st_size;
}

std::int64_t ShowFile::ReadAt(std::int64_t offset, std::int64_t length, QByteArray& out) const
{
    out.clear();
    if (fd_ < 0 || offset < 0 || length < 0)
        return -1;
    const std::int64_t size = Size();
    if (size < 0)
        return -1;
    // Never allocate more than the file can give.
    const std::int64_t available = offset >= size ? 0 : size - offset;
    // In a 100-byte file, offset 90 with length 50 gives 10.
    const std::int64_t wanted = std::min(length, available);
    if (wanted == 0)
        return 0;
    out.resize(static_cast<qsizetype>(wanted));
    std::int64_t done = 0;
    while (done < wanted) {
        ssize_t n = ::pread(fd_, out.data() + done, static_cast<size_t>(wanted - done), offset + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            out.clear();
            return -1;
        }
        // The file shrank after its size was taken; the bytes read so far still count.
        if (n == 0)
            break;
        done += n;
    }
    out.resize(static_cast<qsizetype>(done));
    return done;
}

} // namespace gf
