// The pack manifest reader, with the writer behind it: any manifest gives a show or a
// gf::Error that names what is wrong, and a show it gives reads back through the player's own
// reader without an error. The command is compiled into this target (see CMakeLists.txt).
#include "platform/Errors.h"
#include "project/ProjectInfo.h"
#include "tool/ToolCommand.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

// A folder with a few files a manifest can name (a.png, b.mid, c.jpg).
const QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    static const bool filled = [] {
        writeFile(dir.filePath("a.png"), "PNG-BYTES");
        writeFile(dir.filePath("b.mid"), "MThd");
        writeFile(dir.filePath("c.jpg"), "JFIF");
        return true;
    }();
    (void)filled;
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QTemporaryDir& dir = folder();
    const QString manifest = dir.filePath("show.json");
    const QString show = dir.filePath("show.bin");
    writeFile(manifest, QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    QFile::remove(show);
    const gf::tool::Command* pack = nullptr;
    for (const auto& c : gf::tool::commands())
        if (QLatin1String(c.name) == QLatin1String("pack"))
            pack = &c;
    try {
        pack->run({manifest, QStringLiteral("-o"), show, QStringLiteral("--bare")});
    } catch (const gf::Error&) {
        return 0;
    }
    TProjectInfo project(show, dir.path() + QStringLiteral("/"));
    project.ReadProjectRecord();
    project.ReadItemRecords();
    return 0;
}
