// glintforge-tool swf FILE [--size WxH] [--scale M] [--align A] [--back COLOR] [--frames DIR] [--gif FILE]
// [--trace-actions] [--play-frames N]: reads a flash movie with the player's own SWF reader
// and prints its header and contents as JSON; with --frames or --gif it also plays the movie
// as a show item would (from frame 0, no loop, until it stops or has shown as many frames as
// it has) and writes every frame, as PNG files or as one animated GIF, at --size (default:
// the stage size) with the item's scale and align modes. --play-frames N plays exactly N
// frames instead (sprites and scripts go on after the root stops). --trace-actions prints
// the lines the movie's scripts trace, and nothing else, to stdout (script errors and the
// features left out go to stderr); the clock the scripts see advances one frame interval a
// frame, however fast the frames are played.
#include "tool/ToolCommand.h"

#include "platform/Errors.h"
#include "flash/FlashPlayer.h"
#include "flash/format/SwfMovie.h"
#include "flash/sound/FlvAudio.h"
#include "tool/EffectGif.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cstdio>
#include <optional>

namespace {

struct SwfOptions {
    QString file;
    QSize size;
    int scale = 0;
    int align = 0;
    QString framesDir;
    QString gifPath;
    bool traceActions = false;
    int playFrames = 0;     // 0: until the movie stops
    int back = -1;          // 0xRRGGBB over the movie's own background, as an item's FlashBackColor
};

int number(const QString& option, const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        throw gf::tool::UsageError(option.toStdString() + " needs an integer, not '" + text.toStdString() + "'");
    return value;
}

SwfOptions parseOptions(const QStringList& args)
{
    SwfOptions o;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool takesValue = a == "--size" || a == "--scale" || a == "--align" || a == "--frames" || a == "--gif" ||
                                a == "--play-frames" || a == "--back";
        if (takesValue && i + 1 >= args.size())
            throw gf::tool::UsageError(a.toStdString() + " needs a value");
        if (a == "--size") {
            static const QRegularExpression re("^([1-9]\\d{0,3})x([1-9]\\d{0,3})$");
            const auto m = re.match(args[++i]);
            if (!m.hasMatch())
                throw gf::tool::UsageError("--size needs WIDTHxHEIGHT from 1x1 to 9999x9999");
            o.size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
        } else if (a == "--scale") {
            o.scale = number(a, args[++i]);
        } else if (a == "--align") {
            o.align = number(a, args[++i]);
        } else if (a == "--frames") {
            o.framesDir = args[++i];
        } else if (a == "--gif") {
            o.gifPath = args[++i];
        } else if (a == "--back") {
            static const QRegularExpression re("^#?([0-9A-Fa-f]{6})$");
            const auto m = re.match(args[++i]);
            if (!m.hasMatch())
                throw gf::tool::UsageError("--back needs a colour as #RRGGBB");
            o.back = m.captured(1).toInt(nullptr, 16);
        } else if (a == "--trace-actions") {
            o.traceActions = true;
        } else if (a == "--play-frames") {
            o.playFrames = number(a, args[++i]);
            if (o.playFrames < 1 || o.playFrames > 10000000)
                throw gf::tool::UsageError("--play-frames needs a number of frames from 1 to 10000000");
        } else if (o.file.isEmpty() && !a.startsWith("--")) {
            o.file = a;
        } else {
            throw gf::tool::UsageError("unexpected argument '" + a.toStdString() + "'");
        }
    }
    if (o.file.isEmpty())
        throw gf::tool::UsageError("needs one FILE");
    return o;
}

QString colourText(QRgb rgb) { return QString("#%1").arg(rgb & 0xFFFFFF, 6, 16, QChar('0')).toUpper(); }

QJsonObject describe(const gf::swf::Movie& movie)
{
    static const char* kinds[] = {"Shape", "MorphShape", "Bitmap", "Font", "Text", "Sprite"};
    QJsonObject characters;
    for (const auto& [id, character] : movie.characters) {
        const QString kind = kinds[character.index()];
        characters[kind] = characters[kind].toInt() + 1;
    }
    const QRectF& r = movie.header.frameRect;
    QJsonObject json;
    json["Signature"] = QString(QChar(movie.header.compression)) + "WS";
    json["Version"] = movie.header.version;
    json["FileLength"] = qint64(movie.header.fileLength);
    json["FrameRect"] = QJsonArray{r.left(), r.top(), r.right(), r.bottom()};
    json["StageSize"] = QJsonArray{movie.stageSize().width(), movie.stageSize().height()};
    json["FrameRate"] = movie.header.frameRate;
    json["FrameCount"] = movie.header.frameCount;
    json["TotalFrames"] = movie.root.frameCount;
    if (movie.background)
        json["BackgroundColor"] = colourText(*movie.background);
    json["Characters"] = characters;
    QJsonArray labels;
    for (const auto& [label, frame] : movie.root.labels)
        labels.append(QJsonObject{{"Label", label}, {"Frame", frame}});
    json["Labels"] = labels;
    // Sounds: each event sound's coding, and the stream's frames.
    static const char* codings[16] = {"PCM", "ADPCM", "MP3", "PCM", "Nellymoser", "Nellymoser", "Nellymoser",
                                      nullptr, nullptr, nullptr, nullptr, "Speex"};
    const auto codingName = [](gf::swf::SoundFormat format) {
        const char* name = codings[format.coding()];
        return name ? QString(name) : QString("coding %1").arg(format.coding());
    };
    QJsonObject sounds;
    for (const auto& [id, sound] : movie.sounds)
        sounds[QString::number(id)] = codingName(sound.format);
    json["Sounds"] = sounds;
    const gf::swf::StreamTrack stream = gf::swf::streamTrack(movie.root, movie.header.frameRate);
    if (stream.first >= 0)
        json["StreamSound"] = QJsonObject{{"Coding", codingName(*movie.root.stream)}, {"FirstFrame", stream.first}, {"LastFrame", stream.last}};
    json["Skipped"] = QJsonArray::fromStringList(movie.skipped);
    return json;
}

// Plays the movie from frame 0 and hands each frame shown to `frame`; answers the count. With
// frames > 0 exactly that many, else until the root stops (at most its frame count).
int playFrames(gf::FlashPlayer& player, int frames, const std::function<void(int)>& frame)
{
    const int limit = frames > 0 ? frames : std::max(player.TotalFrames(), 1);
    player.Play();
    frame(0);
    int shown = 1;
    while (shown < limit) {
        const int before = player.CurrentFrame();
        player.Advance();
        if (frames <= 0 && !player.Playing() && player.CurrentFrame() == before)
            break;
        frame(shown++);
    }
    return shown;
}

int runSwf(const QStringList& args)
{
    const SwfOptions o = parseOptions(args);
    QFile file(o.file);
    if (!file.open(QIODevice::ReadOnly))
        throw gf::Error("cannot open " + o.file.toStdString() + ": " + file.errorString().toStdString());
    gf::FlashPlayer player;
    if (o.traceActions) {
        player.ScriptTrace = [](const QString& line) {
            const QByteArray bytes = line.toUtf8() + '\n';
            std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
        };
        player.ScriptDiagnostic = [](const QString& line) { std::fprintf(stderr, "%s\n", line.toUtf8().constData()); };
    }
    player.LoadMovie(file.readAll());
    if (!player.IsLoaded())
        throw gf::Error(player.LoadError().toStdString());
    QJsonObject json = describe(*player.MovieData());

    if (!o.framesDir.isEmpty() || !o.gifPath.isEmpty()) {
        const QSize stage = player.StageSize().toSize().expandedTo(QSize(1, 1)).boundedTo(QSize(4096, 4096));
        QImage image(o.size.isEmpty() ? stage : o.size, QImage::Format_RGB32);
        player.Loop = false;
        player.ScaleMode = o.scale;
        player.AlignMode = o.align;
        player.BackgroundColor = o.back;
        if (!o.framesDir.isEmpty() && !QDir().mkpath(o.framesDir))
            throw gf::Error("cannot create " + o.framesDir.toStdString());
        std::optional<gf::tool::EffectGif> gif;
        if (!o.gifPath.isEmpty())
            gif.emplace(o.gifPath, image.size());
        const int delay = int(1000 / std::max(player.FrameRate(), 1.0));
        const int shown = playFrames(player, o.playFrames, [&](int index) {
            player.Render(image);
            if (!o.framesDir.isEmpty()) {
                const QString name = QDir(o.framesDir).filePath(QString("frame-%1.png").arg(index, 5, 10, QChar('0')));
                if (!image.save(name, "PNG"))
                    throw gf::Error("cannot write " + name.toStdString());
            }
            if (gif)
                gif->addFrame(image, image.rect(), delay);
        });
        if (!player.LoadError().isEmpty())
            throw gf::Error(player.LoadError().toStdString());
        if (gif)
            gif->close();
        json["RenderedFrames"] = shown;
        json["RenderSize"] = QJsonArray{image.width(), image.height()};
    } else if (o.traceActions) {
        player.Loop = false;
        playFrames(player, o.playFrames, [](int) {});
    }
    // With --trace-actions stdout holds the movie's trace lines only.
    if (!o.traceActions)
        std::printf("%s", QJsonDocument(json).toJson(QJsonDocument::Indented).constData());
    std::fflush(stdout);
    return 0;
}

} // namespace

GLINTFORGE_TOOL_COMMAND(swf, "swf",
                        "swf FILE [--size WxH] [--scale M] [--align A] [--back COLOR] [--frames DIR] [--gif FILE] "
                        "[--trace-actions] [--play-frames N]",
                        runSwf,
                        "swf FILE [--size WxH] [--scale M] [--align A] [--back COLOR] [--frames DIR] [--gif FILE]\n"
                        "    [--trace-actions] [--play-frames N]\n"
                        "Reads a flash movie as the player does and prints its header and contents as JSON:\n"
                        "version, compression, stage size, frame rate and count, background, characters,\n"
                        "frame labels, sounds and the features that will not play. A movie the player\n"
                        "cannot read or refuses is an error that says why (\"SWF: ...\").\n"
                        "With --frames or --gif the movie also plays as a show item plays it (from frame 0,\n"
                        "no loop, until it stops) and every frame is written:\n"
                        "  --frames DIR     each frame as DIR/frame-NNNNN.png\n"
                        "  --gif FILE       all frames as one animated GIF at the movie's frame rate\n"
                        "  --size WxH       the picture size (default: the stage size)\n"
                        "  --scale M        0 show all (the default), 1 fill and crop, 2 stretch, 3 no scale\n"
                        "  --align A        1 left + 2 right + 4 top + 8 bottom; 0 centred (the default)\n"
                        "  --back COLOR     #RRGGBB in place of the movie's background, as an item's flash\n"
                        "                   background colour shows it\n"
                        "  --play-frames N  play N frames; sprites and scripts go on after the root stops\n"
                        "--trace-actions plays the movie's scripts as fast as it can, on a clock that moves one\n"
                        "frame interval a frame, and prints only what the movie traces, as Flash's trace log\n"
                        "writes it (errors and what the player leaves out go to stderr).\n");
