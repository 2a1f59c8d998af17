// Picture type codes from file names, and the extension a stored name gives its temporary copy.
#include "project/ProjectInfo.h"

#include <array>
#include <utility>

namespace {
// Tested in this order; the first extension the dotted name begins with decides.
const std::array<std::pair<const char*, int>, 34> ExtensionTable = {{
    {".bmp", 1}, {".dib", 1},
    {".jpg", 2}, {".jpeg", 2},
    {".bw", 3}, {".rgb", 3}, {".rgba", 3}, {".sgi", 3},
    {".cel", 4}, {".pic", 4},
    {".tif", 5}, {".tiff", 5},
    {".tga", 6}, {".vst", 6}, {".icb", 6}, {".vda", 6}, {".win", 6},
    {".pcx", 7}, {".pcc", 7}, {".scr", 7},
    {".pcd", 8},
    {".ppm", 9}, {".pgm", 9}, {".pbm", 9},
    {".cut", 10}, {".pal", 10},
    {".gif", 11},
    {".rla", 12}, {".rpf", 12},
    {".psd", 13}, {".pdd", 13},
    {".psp", 14},
    {".png", 15},
    {nullptr, 255},
}};
} // namespace

int PictureTypeOf(QByteArrayView fileName)
{
    QByteArray name = fileName.toByteArray().toLower();
    if (name.isEmpty())
        return 255;
    if (name.endsWith('.'))
        name.chop(1);
    const qsizetype dot = name.lastIndexOf('.');
    const QByteArray extension = '.' + (dot >= 0 ? name.mid(dot + 1) : name);
    for (const auto& [ext, code] : ExtensionTable) {
        if (ext && extension.startsWith(ext))
            return code;
    }
    return 255;
}

QByteArray StoredExtension(QByteArrayView storedName)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < storedName.size(); ++i) {
        const char c = storedName[i];
        if (c == '\\' || c == ':' || c == '/')
            start = i + 1;
    }
    const QByteArrayView last = storedName.sliced(start);
    const qsizetype dot = last.indexOf('.');
    return dot < 0 ? QByteArray() : last.sliced(dot).toByteArray();
}
