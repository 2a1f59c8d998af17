#include "startup/FolderShow.h"

#include "platform/Errors.h"
#include "platform/readers/PictureFormats.h"
#include "platform/text/CodePages.h"
#include "project/ProjectInfo.h"
#include "tool/FolderManifest.h"
#include "tool/Manifest.h"
#include "tool/PhotoExif.h"
#include "tool/PhotoImport.h"
#include "tool/Progress.h"
#include "tool/ShowWriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <algorithm>
#include <array>
#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace gf {

namespace {

// The show writer takes these signals for itself while it writes (so no half file is left)
// and then gives them up; the player's own handlers come back afterwards.
class KeepSignalHandlers {
public:
    KeepSignalHandlers()
    {
        for (size_t i = 0; i < kSignals.size(); ++i)
            ::sigaction(kSignals[i], nullptr, &saved_[i]);
    }
    ~KeepSignalHandlers()
    {
        for (size_t i = 0; i < kSignals.size(); ++i)
            ::sigaction(kSignals[i], &saved_[i], nullptr);
    }

private:
    static constexpr std::array<int, 4> kSignals = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
    std::array<struct sigaction, 4> saved_{};
};

constexpr int FileNameBytes = 255;

// Whether the show's records can name path so that the player opens it: in the show's code
// page, within the field's length.
bool nameable(const QString& path, int codePage)
{
    bool all = false;
    const QByteArray bytes = EncodeCodePage(path, codePage, &all);
    return all && bytes.size() <= FileNameBytes && !bytes.contains('\x7F') && !bytes.contains('\x80');
}

// The extension the player reads a picture type by.
QString extensionOf(int type)
{
    const readers::PictureFormat* format = readers::PictureFormatOf(type);
    return format && !format->extensions[0].empty()
               ? QString::fromLatin1(format->extensions[0].data(), qsizetype(format->extensions[0].size()))
               : QString();
}

} // namespace

LiveFolder::LiveFolder(FolderPlay play, QString showFile, QString work, std::function<void(const QString&)> lines)
    : play_(std::move(play)), showFile_(std::move(showFile)), work_(std::move(work)), lines_(std::move(lines)),
      memory_(std::make_unique<tool::FolderMemory>())
{
}

LiveFolder::~LiveFolder()
{
    {
        const std::lock_guard hold(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (reader_.joinable())
        reader_.join();
}

void LiveFolder::ReadNow()
{
    readOnce();
    const std::lock_guard hold(mutex_);
    taken_ = generation_;
}

void LiveFolder::ReadInBackground(std::chrono::milliseconds interval)
{
    if (reader_.joinable())
        return;
    // The player's signals (SIGTERM from a daemon) are for its own thread: the reading
    // thread is started with every signal blocked.
    sigset_t all, before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    reader_ = std::thread([this, interval] { backgroundLoop(interval); });
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

QString LiveFolder::TakeNewShow()
{
    const std::lock_guard hold(mutex_);
    if (generation_ == taken_)
        return QString();
    taken_ = generation_;
    return showFile_;
}

bool LiveFolder::stopping() const
{
    const std::lock_guard hold(mutex_);
    return stop_;
}

int LiveFolder::Probes() const
{
    const std::lock_guard hold(mutex_);
    return probes_;
}

int LiveFolder::Conversions() const
{
    const std::lock_guard hold(mutex_);
    return conversions_;
}

int LiveFolder::Readings() const
{
    const std::lock_guard hold(mutex_);
    return readings_;
}

void LiveFolder::backgroundLoop(std::chrono::milliseconds interval)
{
    QString failure;
    for (;;) {
        {
            std::unique_lock hold(mutex_);
            // A reading that left photos to convert goes on at once; otherwise a slow folder
            // (a large one, a network share) is walked at most a tenth of the time.
            if (!pending_)
                wake_.wait_for(hold, std::max(interval, std::chrono::milliseconds(walkMs_ * 10)), [this] { return stop_; });
            if (stop_)
                return;
        }
        try {
            readOnce();
            failure.clear();
        } catch (const std::exception& error) {
            // Said once for as long as it lasts (a folder emptied or unmounted).
            const QString line = QString("folder not read again: %1").arg(QString::fromUtf8(error.what()));
            if (line != failure)
                lines_(line);
            failure = line;
        }
    }
}

bool LiveFolder::readOnce()
{
    tool::Progress log(lines_);
    tool::FolderOptions options;
    options.folder = QDir(play_.Folder).absolutePath();
    options.recursive = play_.Recursive;
    options.byDate = play_.ByDate;
    options.random = play_.Random;
    options.holdSeconds = play_.HoldSeconds;
    options.captions = play_.Captions;
    options.memory = memory_.get();
    const QDir base(options.folder);
    const int probesBefore = memory_->probes;
    QElapsedTimer walking;
    walking.start();
    const tool::FolderManifest found = tool::manifestOfFolder(options, base, log);
    walkMs_ = walking.elapsed();
    {
        const std::lock_guard hold(mutex_);
        probes_ += memory_->probes - probesBefore;
        ++readings_;
    }
    removeRetired();

    QJsonObject manifest = found.manifest;
    // The files stay where they are: the records name them, the player opens them.
    manifest["PicturesEmbedded"] = false;
    manifest["MediaEmbedded"] = false;
    const int codePage = CodePageFromName(manifest["CodePage"].toString());
    const QJsonArray listed = manifest["Items"].toArray();
    QJsonArray items;
    QElapsedTimer converting;
    converting.start();
    bool pending = false;
    std::map<QString, bool> named; // sources that need a stand-in
    for (qsizetype k = 0; k < listed.size(); ++k) {
        QJsonObject item = listed[k].toObject();
        const tool::FolderItem& what = found.items[size_t(k)];
        QString file = base.absoluteFilePath(item["File"].toString());
        const bool convert = what.imported;
        const bool misnamed = what.picture && PictureTypeOf(QFileInfo(file).fileName().toUtf8()) != what.type;
        if (convert || misnamed || !nameable(file, codePage)) {
            // One picture is made ready whatever it costs when the show would have none; a
            // player that is ending waits for no more conversions.
            const bool mayConvert = (converting.elapsed() < ConvertBudget.count() || items.isEmpty()) && !stopping();
            named[what.path] = true;
            file = standInFor(what.path, what.picture ? what.type : -1, convert, mayConvert, pending);
            if (file.isEmpty())
                continue;
        }
        item["File"] = file;
        item["FileName"] = file;
        items.append(item);
    }
    QJsonArray music;
    for (const QJsonValue& name : manifest["MusicFiles"].toArray()) {
        QString file = base.absoluteFilePath(name.toString());
        if (!nameable(file, codePage)) {
            named[file] = true;
            file = standInFor(file, -1, false, true, pending);
        }
        music.append(file);
    }
    manifest["MusicFiles"] = music;
    for (auto it = standIns_.begin(); it != standIns_.end();)
        if (!named.count(it->first)) {
            retire(it->second.file);
            it = standIns_.erase(it);
        } else {
            ++it;
        }
    pending_ = pending;
    if (items.isEmpty())
        throw Error("'" + options.folder.toStdString() + "' holds nothing to show (no picture, clip or flash movie)");
    manifest["Items"] = items;
    if (manifest == written_ || stopping())
        return false;
    tool::Plan plan = tool::planShow(manifest, base);
    {
        KeepSignalHandlers keep;
        tool::writeShow(plan, showFile_, QString(), true, log);
    }
    written_ = manifest;
    const std::lock_guard hold(mutex_);
    ++generation_;
    return true;
}

// The file the show names for source: a JPEG or PNG converted from a photo the player cannot
// read (convert), else a link whose name tells the type (type; -1: the source's own suffix).
// Empty when there is none (yet): a photo that cannot be converted, or one left for the next
// reading (pending, when mayConvert is false).
QString LiveFolder::standInFor(const QString& source, int type, bool convert, bool mayConvert, bool& pending)
{
    const tool::FileStamp stamp = tool::FileStamp::Of(source);
    const QString extension = type >= 0 ? extensionOf(type) : "." + QFileInfo(source).suffix().toLower();
    auto it = standIns_.find(source);
    if (it != standIns_.end()) {
        const StandIn& known = it->second;
        const bool unchanged = known.size == stamp.size && known.modified == stamp.modified && known.changed == stamp.changed;
        if (unchanged && (known.file.isEmpty() ? convert : known.file.endsWith(extension)))
            return known.file; // empty: a photo that could not be converted (said once)
        retire(known.file);
        standIns_.erase(it);
    }
    if (convert && !mayConvert) {
        pending = true;
        return QString();
    }
    if (!QDir().mkpath(work_))
        throw Error("cannot make the folder '" + work_.toStdString() + "'");
    StandIn made{stamp.size, stamp.modified, stamp.changed, QString(), QString()};
    const QString name = QDir(work_).filePath(QString::number(++nextStandIn_));
    if (convert) {
        try {
            const tool::StoredPicture stored = tool::storedPicture(tool::importPhoto(source));
            const QString file = name + extensionOf(stored.type);
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(stored.bytes) != stored.bytes.size() || !out.flush())
                throw Error("cannot write '" + file.toStdString() + "': " + out.errorString().toStdString());
            made.file = file;
        } catch (const std::exception& error) {
            QFile::remove(name + extensionOf(2));
            QFile::remove(name + extensionOf(15));
            made.problem = QString::fromUtf8(error.what());
            lines_("skipped " + QDir(QDir(play_.Folder).absolutePath()).relativeFilePath(source) +
                   ": cannot be converted (" + made.problem + ")");
        }
        const std::lock_guard hold(mutex_);
        ++conversions_;
    } else {
        const QString file = name + extension;
        if (!QFile::link(source, file))
            throw Error("cannot link '" + file.toStdString() + "'");
        made.file = file;
    }
    standIns_[source] = made;
    return made.file;
}

// A stand-in the show no longer names is removed once the run window has taken a show
// without it; until then it may still read it.
void LiveFolder::retire(const QString& file)
{
    if (file.isEmpty())
        return;
    const std::lock_guard hold(mutex_);
    retired_.emplace_back(file, generation_ + 1);
}

void LiveFolder::removeRetired()
{
    int taken;
    {
        const std::lock_guard hold(mutex_);
        taken = taken_;
    }
    std::erase_if(retired_, [taken](const auto& file) {
        if (file.second > taken)
            return false;
        QFile::remove(file.first);
        return true;
    });
}

void UprightFolderPhotos()
{
    TProjectInfo::SetExternalPictureFilter([](QByteArray& stream, int type) {
        if (type != 2)
            return; // JPEG only: the other types carry no orientation
        const int orientation = tool::parsePhotoExif(stream).orientation;
        if (orientation == 1)
            return;
        try {
            stream = tool::uprightJpeg(stream, orientation).bytes;
        } catch (const std::exception&) {
            // drawn as stored rather than not at all
        }
    });
}

} // namespace gf
