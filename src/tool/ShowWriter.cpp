#include "tool/ShowWriter.h"

#include "platform/Errors.h"
#include "project/ProjectInfo.h"
#include "project/RecordFields.h"
#include "tool/PhotoExif.h"
#include "tool/PhotoImport.h"
#include "tool/Progress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <algorithm>
#include <unistd.h>

namespace gf::tool {
namespace {

constexpr qint64 CopyChunkBytes = 8 << 20;

// The temporary file a signal must not leave behind; set while one exists.
char pendingPath[PATH_MAX];
volatile sig_atomic_t pendingSet = 0;
// Every signal whose default action ends the process.
constexpr std::array<int, 14> CleanupSignals = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,   SIGALRM, SIGTERM, SIGUSR1,
                                                SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};
constexpr char PendingInfix[] = ".pack-";
constexpr int PendingSuffixLength = 6; // mkstemp's XXXXXX

extern "C" void removePendingAndDie(int signal)
{
    if (pendingSet)
        ::unlink(pendingPath); // async-signal-safe
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

std::string systemError(const QString& what)
{
    return (what + ": " + QString::fromLocal8Bit(std::strerror(errno))).toStdString();
}

// Pending files of the same output left by a writer that is gone (killed with SIGKILL, or a
// machine that stopped): a live writer holds a lock on its file, a dead one no longer does.
void removeAbandoned(const QFileInfo& target)
{
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    const QByteArray prefix = QFile::encodeName("." + target.fileName()) + PendingInfix;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (!name.startsWith(prefix) || name.size() != prefix.size() + PendingSuffixLength)
            continue;
        const int fd = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat opened {}, named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
            opened.st_uid == ::geteuid() && ::fstatat(::dirfd(dir), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// The output file under a temporary name in the same folder, renamed over the output at the end.
class OutputFile {
public:
    OutputFile(const QString& target, bool replace) : target_(target), replace_(replace)
    {
        const QFileInfo info(target);
        removeAbandoned(info);
        const QByteArray pattern =
            QFile::encodeName(info.absolutePath() + "/." + info.fileName() + PendingInfix + "XXXXXX");
        if (pattern.size() >= PATH_MAX)
            throw gf::Error("output name too long: '" + target.toStdString() + "'");
        // Only signals that would end the process as things stand: one that is ignored, or
        // handled by whoever runs this (a fuzzer's alarm), keeps its handling.
        struct sigaction action {};
        action.sa_handler = removePendingAndDie;
        sigemptyset(&action.sa_mask);
        for (size_t k = 0; k < CleanupSignals.size(); ++k) {
            ::sigaction(CleanupSignals[k], nullptr, &previous_[k]);
            installed_[k] = !(previous_[k].sa_flags & SA_SIGINFO) && previous_[k].sa_handler == SIG_DFL &&
                            ::sigaction(CleanupSignals[k], &action, nullptr) == 0;
        }
        // Locked from the start, so another pack never takes it for abandoned; one that took
        // it in the moment between its making and its locking has removed it: make another.
        // The signals wait while the file is made and marked pending, so none can end the
        // process between the two and leave the file behind.
        sigset_t cleanup, before;
        sigemptyset(&cleanup);
        for (int signal : CleanupSignals)
            sigaddset(&cleanup, signal);
        ::sigprocmask(SIG_BLOCK, &cleanup, &before);
        struct Unblock {
            sigset_t& mask;
            ~Unblock() { ::sigprocmask(SIG_SETMASK, &mask, nullptr); }
        } unblock{before};
        for (int attempt = 0; fd_ < 0; ++attempt) {
            std::memcpy(pendingPath, pattern.constData(), size_t(pattern.size()) + 1);
            const int fd = ::mkstemp(pendingPath);
            if (fd < 0)
                throw gf::Error(systemError("cannot write '" + target + "'"));
            struct stat opened {}, named {};
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
                ::stat(pendingPath, &named) == 0 && named.st_ino == opened.st_ino && named.st_dev == opened.st_dev) {
                fd_ = fd;
                pendingSet = 1;
            } else {
                ::close(fd);
                if (attempt == 10)
                    throw gf::Error("cannot write '" + target.toStdString() + "': its temporary file keeps vanishing");
            }
        }
    }
    ~OutputFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (pendingSet)
            ::unlink(pendingPath);
        pendingSet = 0;
        for (size_t k = 0; k < CleanupSignals.size(); ++k)
            if (installed_[k])
                ::sigaction(CleanupSignals[k], &previous_[k], nullptr);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    qint64 size() const { return size_; }

    void write(QByteArrayView bytes)
    {
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd_, bytes.data() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw gf::Error(systemError("cannot write '" + target_ + "'"));
            done += n;
        }
        size_ += bytes.size();
    }

    // Copies a whole file (or its first limit bytes) in the kernel where it can
    // (copy_file_range), else through a buffer.
    qint64 copy(const QString& path, Progress& progress, qint64 limit = -1)
    {
        const Descriptor in(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
        if (in.fd < 0)
            throw gf::Error(systemError("cannot read '" + path + "'"));
        qint64 copied = 0;
        bool kernelCopy = true;
        for (;;) {
            ssize_t n;
            const qint64 chunk = limit < 0 ? CopyChunkBytes : std::min(CopyChunkBytes, limit - copied);
            if (chunk == 0)
                return copied;
            if (kernelCopy) {
                n = ::copy_file_range(in.fd, nullptr, fd_, nullptr, size_t(chunk), 0);
                if (n < 0 && copied == 0 && errno != EINTR && errno != EIO && errno != ENOSPC) {
                    kernelCopy = false; // not between these two files: through a buffer
                    continue;
                }
                size_ += std::max<ssize_t>(n, 0);
            } else {
                buffer_.resize(1 << 20);
                n = ::read(in.fd, buffer_.data(), size_t(std::min<qint64>(buffer_.size(), chunk)));
                if (n > 0)
                    write(QByteArrayView(buffer_.constData(), n));
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw gf::Error(systemError("cannot copy '" + path + "'"));
            if (n == 0)
                return copied;
            copied += n;
            progress.Add(n);
        }
    }

    void commit(mode_t mode)
    {
        if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0 || ::close(fd_) != 0) {
            fd_ = -1;
            throw gf::Error(systemError("cannot write '" + target_ + "'"));
        }
        fd_ = -1;
        const QByteArray target = QFile::encodeName(target_);
        if (replace_) {
            if (::rename(pendingPath, target.constData()) != 0)
                throw gf::Error(systemError("cannot write '" + target_ + "'"));
        } else if (::renameat2(AT_FDCWD, pendingPath, AT_FDCWD, target.constData(), RENAME_NOREPLACE) != 0) {
            // A file that came to be while the show was written is not replaced either.
            if (errno == EEXIST)
                throw gf::Error("'" + target_.toStdString() + "' exists (it came while packing); give --force to replace it");
            if (errno != EINVAL && errno != ENOSYS)
                throw gf::Error(systemError("cannot write '" + target_ + "'"));
            // A file system without RENAME_NOREPLACE: a hard link never replaces either.
            if (::link(pendingPath, target.constData()) != 0)
                throw gf::Error(systemError("cannot write '" + target_ + "'"));
            ::unlink(pendingPath);
        }
        pendingSet = 0;
    }

private:
    struct Descriptor {
        int fd;
        explicit Descriptor(int f) : fd(f) {}
        ~Descriptor()
        {
            if (fd >= 0)
                ::close(fd);
        }
    };

    QString target_;
    std::array<struct sigaction, CleanupSignals.size()> previous_{};
    std::array<bool, CleanupSignals.size()> installed_{};
    bool replace_ = false;
    int fd_ = -1;
    qint64 size_ = 0;
    QByteArray buffer_;
};

std::int32_t offsetOf(const OutputFile& out)
{
    if (out.size() > INT32_MAX)
        throw gf::Error("the show is larger than 2 GiB; its offsets cannot be stored");
    return static_cast<std::int32_t>(out.size());
}

QByteArray field(int tag, QByteArrayView value)
{
    QByteArray f;
    f += static_cast<char>(tag);
    f += value;
    f += gf::records::FieldSeparator;
    return f;
}

QByteArray record(const std::map<int, QByteArray>& fields)
{
    QByteArray text;
    for (const auto& [tag, value] : fields)
        text += field(tag, value);
    return text;
}

// A JPEG picture goes in upright: the player draws pictures as they are stored. Of a motion
// photo only the still goes in (stillBytes), not the movie behind it.
qint64 writeJpegPicture(OutputFile& out, const QString& path, qint64 stillBytes, Progress& progress, int& reencoded)
{
    const PhotoExif exif = readPhotoExif(path);
    if (exif.orientation == 1)
        return out.copy(path, progress, stillBytes);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw gf::Error("cannot read '" + path.toStdString() + "': " + file.errorString().toStdString());
    const QByteArray original = stillBytes < 0 ? file.readAll() : file.read(stillBytes);
    const qint64 before = out.size();
    try {
        const UprightJpeg upright = uprightJpeg(original, exif.orientation);
        if (upright.reencoded) {
            progress.Note(path + ": its size is not a whole number of JPEG blocks, so it was decoded, "
                                 "turned upright and encoded again at quality 95");
            ++reencoded;
        }
        out.write(upright.bytes);
    } catch (const gf::Error& e) {
        progress.Note(path + ": cannot be turned upright (" + QString::fromUtf8(e.what()) + "); stored as it is");
        out.write(original);
    }
    progress.Add(original.size());
    return out.size() - before;
}

// A photo the player cannot read goes in as a JPEG (or a PNG with alpha) of its own.
qint64 writeImportedPicture(OutputFile& out, const QString& path, Progress& progress)
{
    const StoredPicture stored = storedPicture(importPhoto(path));
    out.write(stored.bytes);
    progress.Add(QFileInfo(path).size());
    return stored.bytes.size();
}

QByteArray projectRecord(const Plan& plan)
{
    QByteArray text = record(plan.projectFields);
    for (const QByteArray& name : plan.musicNames)
        text += field(1, name);
    if (text.size() > MaxRecordBytes)
        throw gf::Error(QStringLiteral("manifest: the project record would be %1 bytes; at most %2 fit")
                            .arg(text.size()).arg(MaxRecordBytes).toStdString());
    return text;
}

void startProgress(const Plan& plan, const QString& player, Progress& progress)
{
    qint64 bytes = plan.dialogPicture.size();
    int files = 0;
    for (const QString& path : plan.musicPaths)
        bytes += QFileInfo(path).size(), ++files;
    for (const PlannedItem& item : plan.items)
        if (!item.path.isEmpty())
            bytes += QFileInfo(item.path).size(), ++files;
    if (!player.isEmpty())
        bytes += QFileInfo(player).size();
    progress.Start(files, bytes);
}

WriteReport reportOf(const Plan& plan, qint64 size)
{
    WriteReport report;
    for (const PlannedItem& item : plan.items)
        ++(item.kind == ikVideo ? report.clips : item.kind == ikFlash ? report.movies : report.pictures);
    report.music = int(plan.musicNames.size());
    report.size = size;
    return report;
}

// A saver keeps the player's mode (and is executable for its owner); a bare show gets the
// mode of any new file.
mode_t outputMode(const QString& player)
{
    struct stat info {};
    if (!player.isEmpty() && ::stat(QFile::encodeName(player).constData(), &info) == 0)
        return (info.st_mode & 07777) | S_IRUSR | S_IWUSR | S_IXUSR;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

int maxShowItems(int musicFiles)
{
    // Each offset in the position record is a tag, up to 10 digits (offsets stay below
    // 2 GiB) and a separator: one per item, one per music file, four more that every show has.
    constexpr int FieldBytes = 1 + 10 + 1;
    return std::max(0, (MaxRecordBytes - FieldBytes * (4 + musicFiles)) / FieldBytes);
}

WriteReport writeShow(Plan& plan, const QString& output, const QString& player, bool replace, Progress& progress)
{
    const QByteArray project = projectRecord(plan);
    startProgress(plan, player, progress);
    OutputFile out(output, replace);
    if (!player.isEmpty())
        out.copy(player, progress);

    QByteArray position;
    int reencoded = 0;
    for (size_t k = 0; k < plan.items.size(); ++k) {
        PlannedItem& item = plan.items[k];
        position += field('1', QByteArray::number(offsetOf(out)));
        qint64 size = 0;
        if (!item.path.isEmpty()) {
            if (item.imported)
                size = writeImportedPicture(out, item.path, progress), ++reencoded;
            else if (item.jpegPicture)
                size = writeJpegPicture(out, item.path, item.stillBytes, progress, reencoded);
            else
                size = out.copy(item.path, progress);
            progress.FileDone();
        }
        item.fields[1] = QByteArray::number(static_cast<qint64>(k));
        item.fields[3] = QByteArray::number(size);
    }
    // The dialog picture's two offsets always close the payload list (equal when there is none).
    position += field('2', QByteArray::number(offsetOf(out)));
    out.write(plan.dialogPicture);
    position += field('3', QByteArray::number(offsetOf(out)));
    for (const QString& music : plan.musicPaths) {
        position += field('4', QByteArray::number(offsetOf(out)));
        out.copy(music, progress);
        progress.FileDone();
    }
    position += field('5', QByteArray::number(offsetOf(out)));
    for (const PlannedItem& item : plan.items) {
        const QByteArray text = record(item.fields);
        if (text.size() > MaxRecordBytes)
            throw gf::Error("manifest: an item record would exceed 102400 bytes");
        out.write(text);
        out.write("\x7F");
    }
    position += field('6', QByteArray::number(offsetOf(out)));
    out.write(project);
    offsetOf(out);
    if (position.size() > MaxRecordBytes) // never a show the player would refuse
        throw gf::Error(QStringLiteral("the position record would be %1 bytes; the player reads at most %2")
                            .arg(position.size()).arg(MaxRecordBytes).toStdString());
    out.write(position);
    out.write(QByteArray::number(position.size()).rightJustified(10, ' '));
    offsetOf(out);

    out.commit(outputMode(player));
    WriteReport report = reportOf(plan, out.size());
    report.reencoded = reencoded;
    return report;
}

} // namespace gf::tool
