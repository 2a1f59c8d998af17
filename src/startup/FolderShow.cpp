#include "startup/FolderShow.h"

#include "project/ProjectInfo.h"
#include "tool/FolderManifest.h"
#include "tool/Manifest.h"
#include "tool/PhotoExif.h"
#include "tool/Progress.h"
#include "tool/ShowWriter.h"

#include <QDir>
#include <QJsonArray>
#include <array>
#include <csignal>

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

} // namespace

void WriteFolderShow(const FolderPlay& play, const QString& file)
{
    tool::FolderOptions options;
    options.folder = QDir(play.Folder).absolutePath();
    options.recursive = play.Recursive;
    options.byDate = play.ByDate;
    options.random = play.Random;
    options.holdSeconds = play.HoldSeconds;
    options.captions = play.Captions;
    tool::Progress log;
    const QDir base(options.folder);
    QJsonObject manifest = tool::manifestOfFolder(options, base, log).manifest;
    // The files stay where they are: the records name them, the player opens them.
    manifest["PicturesEmbedded"] = false;
    manifest["MediaEmbedded"] = false;
    QJsonArray items = manifest["Items"].toArray();
    for (qsizetype k = 0; k < items.size(); ++k) {
        QJsonObject item = items[k].toObject();
        item["File"] = base.absoluteFilePath(item["File"].toString());
        if (item.contains("FileName"))
            item["FileName"] = item["File"];
        items[k] = item;
    }
    manifest["Items"] = items;
    QJsonArray music;
    for (const QJsonValue& name : manifest["MusicFiles"].toArray())
        music.append(base.absoluteFilePath(name.toString()));
    manifest["MusicFiles"] = music;
    tool::Plan plan = tool::planShow(manifest, base);
    KeepSignalHandlers keep;
    tool::writeShow(plan, file, QString(), true, log);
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
