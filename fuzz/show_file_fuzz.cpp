// A whole show file through TProjectInfo: position record, project record, item records,
// every item's payload and the dialog picture.
#include "platform/Errors.h"
#include "project/ProjectInfo.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

// Puts the input on disk, since TProjectInfo takes a path, then reads both records before the
// loops take their bounds from Items and MusicFiles. One gf::Error ends the whole walk, so a
// failing item skips the later items, the dialog picture and the music.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("show.bin"));
    {
        // The inner scope closes the file, which flushes its buffered bytes before the project is
        // given the path.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    try {
        TProjectInfo project(path, dir.path() + QStringLiteral("/"));
        project.ReadProjectRecord();
        project.ReadItemRecords();
        for (size_t i = 0; i < project.Items.size(); ++i) {
            QByteArray stream;
            int type = 0;
            project.GetItemStream(static_cast<int>(i), stream, type);
        }
        QByteArray stream;
        int type = 0;
        project.GetDialogPicture(stream, type);
        for (size_t k = 0; k < project.MusicFiles.size(); ++k) {
            // Drops the dialog picture's or previous track's bytes.
            stream.clear();
            project.GetMusicStream(static_cast<int>(k), stream);
        }
    } catch (const gf::Error&) {
    }
    return 0;
}
