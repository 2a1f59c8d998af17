#include "tool/PictureProbe.h"

#include "platform/Errors.h"
#include "platform/readers/PictureFormats.h"
#include "project/ProjectInfo.h"
#include "tool/PhotoImport.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <turbojpeg.h>

namespace gf::tool {
namespace {

constexpr qint64 ChunkBytes = 1 << 20;
constexpr qint64 HeadBytes = 256 * 1024;         // holds the header of nearly every JPEG
constexpr qint64 MaxWholeHeaderBytes = 64 << 20; // past this a JPEG without a frame in sight is refused
constexpr int MaxSide = 65500;                   // JPEG's own limit

// The first format whose signature the head carries; 255 when none does.
int typeBySignature(QByteArrayView head)
{
    for (const gf::readers::PictureFormat& format : gf::readers::PictureFormats())
        if (format.signature && format.signature(head))
            return format.code;
    return 255;
}

// Targa, Dr. Halo CUT and RLA carry no signature: their extension is all there is.
bool hasNoSignature(int type)
{
    const gf::readers::PictureFormat* format = gf::readers::PictureFormatOf(type);
    return format && !format->signature;
}

// The first bytes of a file, in a buffer kept for the whole run (valid until the next call).
QByteArrayView readHead(const QString& path)
{
    static QByteArray head(HeadBytes, Qt::Uninitialized);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw gf::Error(file.errorString().toStdString());
    return QByteArrayView(head.constData(), std::max<qint64>(file.read(head.data(), head.size()), 0));
}

// One read buffer for the whole run: every fresh megabyte would cost its page faults again.
QByteArray& scratch()
{
    static QByteArray buffer(ChunkBytes, Qt::Uninitialized);
    return buffer;
}

// Sequential reading in large chunks, with a fast search for the byte that starts a marker.
class ByteStream {
public:
    explicit ByteStream(QFile& file) : file_(file), buf_(scratch()) {}

    int get() { return pos_ < end_ || refill() ? uchar(buf_[pos_++]) : -1; }
    bool skip(qint64 n)
    {
        while (n > 0) {
            if (pos_ == end_ && !refill())
                return false;
            const qint64 k = std::min<qint64>(n, end_ - pos_);
            pos_ += k;
            n -= k;
        }
        return true;
    }
    // Moves past the next 0xFF byte; false at the end.
    bool skipPastFF()
    {
        for (;;) {
            if (pos_ == end_ && !refill())
                return false;
            const auto* at = static_cast<const char*>(std::memchr(buf_.constData() + pos_, 0xFF, size_t(end_ - pos_)));
            if (at) {
                pos_ = at - buf_.constData() + 1;
                return true;
            }
            pos_ = end_;
        }
    }

    // Bytes of the file before the next one get() reads.
    qint64 position() const { return base_ + pos_; }

private:
    bool refill()
    {
        base_ += end_;
        end_ = std::max<qint64>(file_.read(buf_.data(), buf_.size()), 0);
        pos_ = 0;
        return end_ > 0;
    }

    QFile& file_;
    QByteArray& buf_;
    qsizetype pos_ = 0, end_ = 0;
    qint64 base_ = 0;
};

// The player's JPEG reader passes over damaged picture data but fails on a damaged segment
// or a file that ends before its end marker. Both show in the file's structure, which is
// walked here segment by segment, and through the picture data to the marker after it.
QString jpegStructureProblem(const QString& path, qint64& jpegEnd)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    ByteStream in(file);
    const QString truncated = QStringLiteral("truncated (the file ends before the JPEG does)");
    if (in.get() != 0xFF || in.get() != 0xD8)
        return QStringLiteral("not a JPEG");
    bool inScan = false, sawFrame = false;
    for (;;) {
        if (inScan ? !in.skipPastFF() : in.get() != 0xFF)
            return inScan ? truncated : QStringLiteral("damaged (no marker where one must be)");
        int marker = in.get();
        while (marker == 0xFF)
            marker = in.get();
        if (marker < 0)
            return truncated;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // stuffed byte, or a marker without a segment
        if (marker == 0xD9) {
            jpegEnd = in.position();
            return sawFrame && inScan ? QString() : QStringLiteral("damaged (it ends before its picture data)");
        }
        inScan = false;
        const int high = in.get(), low = in.get();
        if (low < 0)
            return truncated;
        const int length = high * 256 + low;
        if (length < 2)
            return QStringLiteral("damaged (a segment of impossible length)");
        if (!in.skip(length - 2))
            return truncated;
        sawFrame = sawFrame || (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC);
        if (marker == 0xDA) {
            if (!sawFrame)
                return QStringLiteral("damaged (picture data before its frame)");
            inScan = true;
        }
    }
}

// A motion photo is a JPEG with its movie (an MP4 or QuickTime file) behind the end marker;
// the still alone is kept. Answers where the JPEG ends, or -1 when nothing of the kind follows.
qint64 movieAfter(const QString& path, qint64 jpegEnd)
{
    QFile file(path);
    if (jpegEnd <= 0 || !file.open(QIODevice::ReadOnly) || file.size() <= jpegEnd || !file.seek(jpegEnd))
        return -1;
    // Some phones put a marker of their own between the two ("MotionPhoto_Data").
    return file.read(64).contains("ftyp") ? jpegEnd : -1;
}

QString jpegHeaderProblem(const QString& path, QByteArrayView head)
{
    const qint64 size = QFileInfo(path).size();
    tjhandle tj = tjInitDecompress();
    if (!tj)
        throw gf::Error("cannot start the JPEG library");
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    bool parsed = false;
    auto readHeader = [&] {
        // A header cut short may read as one of 0 x 0 pixels.
        parsed = tjDecompressHeader3(tj, reinterpret_cast<const unsigned char*>(head.constData()),
                                     static_cast<unsigned long>(head.size()), &width, &height, &subsampling,
                                     &colorspace) == 0;
        return parsed && width > 0 && height > 0;
    };
    bool ok = readHeader();
    QFile file(path);
    if (!ok && size > head.size() && size <= MaxWholeHeaderBytes && file.open(QIODevice::ReadOnly)) {
        const QByteArray whole = file.readAll(); // a header behind large leading segments
        head = whole;
        ok = readHeader();
    }
    const QString why = ok ? QString() : parsed ? QStringLiteral("no frame header") : QString::fromUtf8(tjGetErrorStr2(tj));
    tjDestroy(tj);
    if (!ok)
        return "not a readable JPEG (" + why + ")";
    if (width < 1 || height < 1 || width > MaxSide || height > MaxSide)
        return QStringLiteral("a JPEG of %1 x %2 pixels cannot be drawn").arg(width).arg(height);
    return QString();
}

QString decodeProblem(const QString& path, int type)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    QImage picture;
    try {
        DecodePicture(file.readAll(), picture, type);
    } catch (const gf::Error& e) {
        return QString::fromUtf8(e.what());
    }
    return picture.isNull() ? QStringLiteral("decodes to no picture") : QString();
}

} // namespace

MediaKind mediaKindOf(const QString& fileName)
{
    static const QStringList video = {"mp4", "mkv", "webm", "avi", "mov", "mpg", "wmv", "3gp", "m4v", "mts"};
    static const QStringList music = {"mp3", "ogg", "oga", "flac", "wav", "mid", "midi", "rmi", "m4a", "aac", "opus", "wma"};
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (video.contains(suffix))
        return MediaKind::Video;
    if (suffix == QLatin1String("swf"))
        return MediaKind::Flash;
    if (music.contains(suffix))
        return MediaKind::Music;
    return MediaKind::None;
}

FileStamp FileStamp::Of(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return FileStamp{};
    return Of(info);
}

FileStamp FileStamp::Of(const struct stat& info)
{
    return FileStamp{qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                     qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

PictureCheck checkPicture(const QString& path, int type)
{
    // A folder's pictures are checked when they are found and again when the manifest is
    // planned; once is enough while the file stays as it was (a live folder's files change).
    // The probe's buffers are shared, so one check runs at a time.
    struct Checked {
        FileStamp stamp;
        PictureCheck check;
    };
    static std::mutex busy;
    static std::map<std::pair<QString, int>, Checked> checked;
    const std::lock_guard hold(busy);
    const auto key = std::make_pair(QFileInfo(path).absoluteFilePath(), type);
    const FileStamp stamp = FileStamp::Of(path);
    if (const auto it = checked.find(key); it != checked.end() && it->second.stamp == stamp)
        return it->second.check;
    PictureCheck check;
    try {
        const QByteArrayView head = readHead(path);
        if (type == 0) {
            type = typeBySignature(head);
            const int byName = PictureTypeOf(QFileInfo(path).fileName().toUtf8());
            if (type == 255 && hasNoSignature(byName))
                type = byName;
        }
        check.type = type;
        const ImportFormat imported = type == 255 ? importFormatOf(head) : ImportFormat::None;
        if (imported != ImportFormat::None) {
            const ImportProbe probe = probeImport(path, imported);
            check.imported = true;
            check.type = probe.alpha ? 15 : 2;
            check.problem = probe.problem;
        } else if (type == 255)
            check.problem = QStringLiteral("not a picture, clip or music file this player knows");
        else if (type != 2)
            check.problem = decodeProblem(path, type);
        else if ((check.problem = jpegHeaderProblem(path, head)).isEmpty()) {
            qint64 end = -1;
            check.problem = jpegStructureProblem(path, end);
            check.jpegBytes = check.problem.isEmpty() ? movieAfter(path, end) : -1;
        }
    } catch (const gf::Error& e) {
        check.problem = QString::fromUtf8(e.what());
    }
    checked.insert_or_assign(key, Checked{stamp, check});
    return check;
}

} // namespace gf::tool
