// glintforge-tool decode PICTURE -o OUT.png [--type N]: decodes one picture file the way a
// show item of that type is decoded and writes it as PNG. The type comes from the file's
// extension unless given; a Dr. Halo CUT picture takes the .pal file beside it when there is one.
#include "tool/ToolCommand.h"

#include "platform/Errors.h"
#include "platform/readers/Readers.h"
#include "project/ProjectInfo.h"
#include "tool/PhotoImport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {

QByteArray readWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw gf::Error("cannot open " + path.toStdString() + ": " + file.errorString().toStdString());
    return file.readAll();
}

// Bad arguments throw UsageError and failures with the files throw gf::Error. The size is printed
// only once the PNG has been saved.
int runDecode(const QStringList& args)
{
    QString input, output;
    int type = 0;
    bool typeGiven = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Checked before either option reads on, so the ++i below cannot run past the end of the
        // list.
        if ((a == "-o" || a == "--type") && i + 1 >= args.size())
            throw gf::tool::UsageError(a.toStdString() + " needs a value");
        if (a == "-o") {
            output = args[++i];
        } else if (a == "--type") {
            bool ok = false;
            type = args[++i].toInt(&ok);
            if (!ok)
                throw gf::tool::UsageError("--type needs an integer picture type");
            typeGiven = true;
        } else if (input.isEmpty() && !a.startsWith('-')) {
            // Only the first argument without a leading dash is the picture; a second one ends in
            // the error below.
            input = a;
        } else {
            throw gf::tool::UsageError("unexpected argument '" + a.toStdString() + "'");
        }
    }
    if (input.isEmpty() || output.isEmpty())
        throw gf::tool::UsageError("needs PICTURE -o OUT.png");
    // The type follows from the file name alone, while the import test below looks at the bytes.
    if (!typeGiven)
        type = PictureTypeOf(QFileInfo(input).fileName().toUtf8());

    const QByteArray bytes = readWhole(input);
    QImage bitmap;
    // An explicit --type skips this test, so the bytes are then decoded as that type whatever they
    // contain.
    if (!typeGiven && gf::tool::importFormatOf(bytes) != gf::tool::ImportFormat::None) {
        bitmap = gf::tool::importPhoto(input).image; // HEIC, AVIF, WebP: as pack stores them
    } else if (type == 10) {
        // Type 10 is the CUT picture, whose palette is a separate file. completeBaseName drops
        // just the last extension, so a.b.cut looks for a.b.pal.
        const QFileInfo info(input);
        const QString pal = info.dir().filePath(info.completeBaseName() + ".pal");
        QByteArray palette;
        // With --type 10 the input may itself end in .pal, and it must not serve as its own
        // palette. Without a palette file ReadCut gets an empty array.
        if (pal != info.filePath() && QFileInfo::exists(pal))
            palette = readWhole(pal);
        bitmap = gf::readers::ReadCut(bytes, palette);
    } else if (!DecodePicture(bytes, bitmap, type)) {
        throw gf::Error("picture type " + std::to_string(type) + " has no payload");
    }
    // DecodePicture can return true and still leave the bitmap null, so success is judged by the
    // bitmap as well.
    if (bitmap.isNull())
        throw gf::Error("picture type " + std::to_string(type) + " is not decoded");
    if (!bitmap.save(output, "PNG"))
        throw gf::Error("cannot write " + output.toStdString());
    std::printf("%dx%d\n", bitmap.width(), bitmap.height());
    return 0;
}

} // namespace

// The --type range is given only in this text; runDecode checks just that the value is an integer
// and leaves the number to DecodePicture.
GLINTFORGE_TOOL_COMMAND(decode, "decode", "decode PICTURE -o OUT.png [--type N]", runDecode,
                        "decode PICTURE -o OUT.png [--type N]\n"
                        "Decodes one picture as the player decodes a show item's picture, and writes it as\n"
                        "PNG; prints its size. A Dr. Halo CUT picture takes the .pal file beside it.\n"
                        "  -o OUT.png   the PNG to write\n"
                        "  --type N     decode as picture type N (1 to 15) instead of the type the file's\n"
                        "               extension gives\n"
                        "A file that does not decode as its type is an error naming the format and the fault.\n");
