// glintforge-tool effect N --size WxH [options]: runs one effect number through the real
// effect frame on a test pattern (or --source) over a background (black, or --back) and
// prints one line per tick; --frames writes each tick as PNG, --gif the whole run as an
// animated GIF. --gallery DIR writes one small GIF per built effect and an index page.
#include "tool/ToolCommand.h"

#include "effects/EffectStage.h"
#include "effects/EffectTable.h"
#include "platform/Errors.h"
#include "platform/Random.h"
#include "project/ProjectInfo.h"
#include "tool/EffectGif.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>
#include <optional>

namespace {

// Pictures and canvases beyond this are refused rather than allocated.
constexpr qint64 MaxPixels = 8192LL * 8192LL;

// Being noreturn, it lets the parsers go on after a failed check without a dummy return value.
[[noreturn]] void usageError(const std::string& text) { throw gf::tool::UsageError(text); }

QSize parseSize(const QString& option, const QString& text)
{
    // Six digits at most keep toInt from overflowing, so the captured numbers need no check of
    // their own.
    static const QRegularExpression re("^(\\d{1,6})x(\\d{1,6})$");
    const auto m = re.match(text);
    if (!m.hasMatch())
        usageError(option.toStdString() + " needs WIDTHxHEIGHT, not '" + text.toStdString() + "'");
    const QSize size(m.captured(1).toInt(), m.captured(2).toInt());
    // The limit is on the area, not on each side: 16384x4096 is exactly 67108864 pixels and
    // passes. The product is taken in 64 bits because 999999x999999 would overflow an int.
    if (size.width() < 1 || size.height() < 1 || qint64(size.width()) * size.height() > MaxPixels)
        usageError(option.toStdString() + " " + text.toStdString() + " is out of range (1x1 to 8192x8192 pixels)");
    return size;
}

// Text after the number or a value beyond the range of int fails the conversion and is reported
// under the option's name.
int parseInt(const QString& option, const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        usageError(option.toStdString() + " needs an integer, not '" + text.toStdString() + "'");
    return value;
}

QImage loadImage(const QString& path)
{
    QImage image;
    // PNG goes through Qt's own reader; other extensions are decoded by picture type, as a show
    // item would be.
    if (QFileInfo(path).suffix().compare("png", Qt::CaseInsensitive) == 0) {
        if (!image.load(path, "PNG"))
            throw gf::Error("cannot read PNG picture " + path.toStdString());
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw gf::Error("cannot open " + path.toStdString() + ": " + file.errorString().toStdString());
        const int type = PictureTypeOf(QFileInfo(path).fileName().toUtf8());
        if (!DecodePicture(file.readAll(), image, type) || image.isNull())
            throw gf::Error("cannot decode picture " + path.toStdString());
    }
    if (qint64(image.width()) * image.height() > MaxPixels)
        throw gf::Error(path.toStdString() + " is too large");
    // Pictures of different depths leave here in one 32-bit format, the same one the gallery's
    // background uses.
    return image.convertToFormat(QImage::Format_RGB32);
}

QString rectText(const QRect& r)
{
    if (r.isEmpty())
        return "0,0,0,0";
    // The last two numbers are the exclusive right and bottom edges: a 160x110 rectangle at 20,15
    // prints as 20,15,180,125. QRect::right() would give 179.
    return QString("%1,%2,%3,%4").arg(r.left()).arg(r.top()).arg(r.x() + r.width()).arg(r.y() + r.height());
}

// The outputs are independent of each other, and an empty path switches its output off. The
// gallery also turns print off, so that its GIFs do not flood the terminal with tick lines.
struct RunOutput {
    bool print = true;
    QString framesDir;
    QString gifPath;
};

// Runs the stage to the end; answers the number of ticks.
int runStage(EffectStage& stage, const RunOutput& out)
{
    // Start must come before the first Tick, and its outcome also supplies the timer interval used
    // for the GIF below.
    const EffectStartOutcome start = stage.Start();
    std::optional<gf::tool::EffectGif> gif;
    if (!out.gifPath.isEmpty()) {
        // Opened after Start, so the size and the opening frame come from the show picture as
        // Start left it. That frame covers the full area, since there is no earlier one for it to
        // build on.
        gif.emplace(out.gifPath, stage.Images.pbShow.size());
        gif->addFrame(stage.Images.pbShow, stage.Images.pbShow.rect(), 500);
    }
    // An empty number list is reported as -1, because reading its first element would be out of
    // bounds.
    if (start.kind != EffectStartKind::Running)
        throw gf::Error("effect " + std::to_string(stage.List.Numbers.empty() ? -1 : stage.List.Numbers[0]) +
                        " did not start");
    int k = 0;
    // Every effect finishes; the bound only guards the tool against a routine that would not.
    constexpr int MaxTicks = 10'000'000;
    for (; k < MaxTicks;) {
        const EffectStepOutcome step = stage.Tick();
        // Counted before the tick is reported, so ticks are numbered from 1 and the value returned
        // is the number of the last one.
        ++k;
        if (out.print)
            std::printf("tick %d finished=%d changed=%s\n", k, step.finished ? 1 : 0,
                        qPrintable(rectText(step.changed)));
        if (!out.framesDir.isEmpty()) {
            // Zero padding to five digits keeps the files in order when sorted by name: tick 7 is
            // tick-00007.png. From tick 100000 on the names grow longer.
            const QString name = QDir(out.framesDir).filePath(QString("tick-%1.png").arg(k, 5, 10, QChar('0')));
            if (!stage.Images.pbShow.save(name, "PNG"))
                throw gf::Error("cannot write " + name.toStdString());
        }
        // Added before the finished test, so the last tick's drawing is in the GIF too. The frame
        // gets the rectangle this tick changed and the interval the effect asked for at the start.
        if (gif)
            gif->addFrame(stage.Images.pbShow, step.changed, start.ShowTimerInterval);
        if (step.finished)
            break;
    }
    if (gif) {
        // The empty rectangle says that nothing changed; the frame is there for its delay.
        gif->addFrame(stage.Images.pbShow, QRect(), 1000); // hold the end before the loop restarts
        gif->close();
    }
    return k;
}

QString htmlEscape(const QString& s) { return s.toHtmlEscaped(); }

// Runs the built effects one after another on the same small scene and writes the index last. An
// effect that fails to start throws out of the loop, so the GIFs made so far remain but no new
// index is written.
int runGallery(const QString& dir)
{
    if (!QDir().mkpath(dir))
        throw gf::Error("cannot create " + dir.toStdString());
    // Placed at 20,15 below, the picture is centred: (200 - 160) / 2 is 20 and (140 - 110) / 2 is
    // 15. Changing either size means changing that point, and the area also appears as numbers in
    // the HTML.
    const QSize picture(160, 110);
    const QSize area(200, 140);
    QImage back(area, QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(back.scanLine(y));
        // The gradient stays within a colour byte: green ends at 30 + 139 / 2 = 99 and blue at 60
        // + 199 / 3 = 126. A larger area has to keep both at 255 or less.
        for (int x = 0; x < area.width(); ++x)
            line[x] = qRgb(20, 30 + y / 2, 60 + x / 3);
    }
    QString html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Glintforge effects</title>\n"
                   "<style>body{font-family:sans-serif;background:#222;color:#eee}"
                   "figure{display:inline-block;margin:8px;width:200px;vertical-align:top}"
                   "figcaption{font-size:12px}</style></head><body>\n<h1>Effects</h1>\n";
    int written = 0;
    for (int n = 0; n < EffectCount; ++n) {
        // Numbers without a built effect are skipped, so the file numbers may have gaps while the
        // count printed at the end does not include them.
        if (!EffectBuilt(n))
            continue;
        const EffectRow& row = EffectRowOf(n);
        EffectStageOptions o;
        o.number = n;
        o.picture = EffectTestPattern(picture);
        o.background = back;
        o.canvasSize = area;
        o.at = QPoint(20, 15);
        o.speed = 4;
        EffectStage stage(o);
        // A fixed seed for each effect makes repeated gallery runs draw the same random choices,
        // unlike a single run without --seed.
        stage.Random.Seed(static_cast<std::uint64_t>(n + 1));
        const QString file = QString("effect-%1.gif").arg(n, 3, 10, QChar('0'));
        RunOutput out;
        out.print = false;
        out.gifPath = QDir(dir).filePath(file);
        runStage(stage, out);
        // The image source is the bare file name, so the folder can be moved as a whole. %2 stands
        // twice in the text and both places receive the effect number.
        html += QString("<figure><img src=\"%1\" width=\"200\" height=\"140\" alt=\"effect %2\">"
                        "<figcaption><b>%2</b> %3<br><i>%4</i></figcaption></figure>\n")
                    .arg(file)
                    .arg(n)
                    .arg(htmlEscape(QString::fromUtf8(row.name)))
                    .arg(htmlEscape(QString::fromUtf8(FamilyName(row.family))));
        ++written;
    }
    html += "</body></html>\n";
    QFile index(QDir(dir).filePath("index.html"));
    if (!index.open(QIODevice::WriteOnly | QIODevice::Truncate) || index.write(html.toUtf8()) < 0)
        throw gf::Error("cannot write " + index.fileName().toStdString());
    std::printf("%d effects written to %s\n", written, qPrintable(dir));
    return 0;
}

// Reads all arguments before acting on them, so their order does not matter, and a repeated option
// keeps its last value. The pictures are loaded only after the effect number has been accepted.
int runEffect(const QStringList& args)
{
    std::optional<int> number;
    QSize size, canvas;
    std::optional<QPoint> at;
    int speed = 25, showMode = 0;
    bool out = false;
    std::optional<std::uint32_t> seed;
    QString source, backPath, framesDir, gifPath, gallery;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Moves i on to the value, while a still refers to the option's own element. The calls
        // below can therefore pass a and value() together and still name the right option in an
        // error.
        auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                usageError(a.toStdString() + " needs a value");
            return args[++i];
        };
        if (a == "--size")
            size = parseSize(a, value());
        else if (a == "--canvas")
            canvas = parseSize(a, value());
        else if (a == "--at") {
            const QString v = value();
            // The signs are optional because the picture may start left of or above the canvas.
            static const QRegularExpression re("^(-?\\d{1,6}),(-?\\d{1,6})$");
            const auto m = re.match(v);
            if (!m.hasMatch())
                usageError("--at needs X,Y, not '" + v.toStdString() + "'");
            at = QPoint(m.captured(1).toInt(), m.captured(2).toInt());
        } else if (a == "--speed")
            speed = parseInt(a, value());
        else if (a == "--show-mode")
            showMode = parseInt(a, value());
        else if (a == "--out")
            out = true;
        else if (a == "--seed")
            seed = static_cast<std::uint32_t>(parseInt(a, value()));
        else if (a == "--source")
            source = value();
        else if (a == "--back")
            backPath = value();
        else if (a == "--frames")
            framesDir = value();
        else if (a == "--gif")
            gifPath = value();
        else if (a == "--gallery")
            gallery = value();
        else if (!number && !a.startsWith("--"))
            number = parseInt("effect number", a);
        else
            usageError("unexpected argument '" + a.toStdString() + "'");
    }
    // The gallery sets its own sizes, speed and seeds, so the other options have no effect with it
    // and no number is needed.
    if (!gallery.isEmpty())
        return runGallery(gallery);
    if (!number)
        usageError("needs an effect number N (or --gallery DIR)");
    // Tested before the stage is built from the number; the same test picks the gallery's effects.
    if (!EffectBuilt(*number))
        usageError("effect " + std::to_string(*number) + " is not an effect number (0 to 160)");

    EffectStageOptions o;
    o.number = *number;
    o.picture = source.isEmpty() ? QImage() : loadImage(source);
    // A null picture here means that no --source was given, as loadImage throws when it cannot
    // deliver one. The test pattern has no size of its own, so --size is then required.
    if (o.picture.isNull()) {
        if (size.isEmpty())
            usageError("--size WxH is needed without --source");
        o.picture = EffectTestPattern(size);
    } else if (!size.isEmpty()) {
        // The source is stretched to exactly this size without keeping its proportions.
        o.picture = o.picture.scaled(size);
    }
    // Must follow the scaling: with --size 320x200 and no --canvas, the canvas is 320x200 whatever
    // the size of the source file.
    o.canvasSize = canvas.isEmpty() ? o.picture.size() : canvas;
    o.at = at.value_or(QPoint(0, 0));
    if (!backPath.isEmpty())
        o.background = loadImage(backPath);
    o.speed = speed;
    o.out = out;
    o.showMode = showMode;
    // The folder is made before the run because saving a frame does not create it; a folder that
    // already exists is accepted.
    if (!framesDir.isEmpty() && !QDir().mkpath(framesDir))
        throw gf::Error("cannot create " + framesDir.toStdString());

    EffectStage stage(o);
    // Seeded before runStage calls Start, so the same seed covers the run from its beginning. The
    // optional keeps a given seed of 0 apart from no seed, and a negative one wraps: -1 becomes
    // 4294967295.
    stage.Random.Seed(seed ? *seed : gf::RunSeed());
    RunOutput output;
    output.framesDir = framesDir;
    output.gifPath = gifPath;
    runStage(stage, output);
    return 0;
}

} // namespace

// The effect range and the default speed of 25 are repeated here as text; runEffect holds the
// values that count, so change both together.
GLINTFORGE_TOOL_COMMAND(effect, "effect",
                        "effect N --size WxH [--speed D] [--out] [--show-mode M] [--canvas WxH --at X,Y] "
                        "[--source IMAGE] [--back IMAGE] [--seed S] [--frames DIR] [--gif FILE] | effect --gallery DIR",
                        runEffect,
                        "effect N --size WxH [options]\n"
                        "       glintforge-tool effect --gallery DIR\n"
                        "Runs transition effect N (0 to 160) through the player's own effect frame and prints\n"
                        "one line per tick: the tick, the rectangle it drew and whether the effect finished.\n"
                        "  --size WxH         the picture (a test pattern unless --source), 1x1 to 8192x8192\n"
                        "  --source IMAGE     the picture that comes in (any format the player reads)\n"
                        "  --back IMAGE       the background it comes in over (default: black)\n"
                        "  --canvas WxH       the show area, when larger than the picture\n"
                        "  --at X,Y           where the picture sits on the canvas\n"
                        "  --speed D          the item's effect speed (1 to 10000; default 25)\n"
                        "  --out              run the out effect: the background comes back over the picture\n"
                        "  --show-mode M      1: each screen comes in over the last; 2: background first\n"
                        "  --seed S           the random seed (default: GLINTFORGE_SEED, else the clock)\n"
                        "  --frames DIR       each tick as DIR/tick-NNNNN.png\n"
                        "  --gif FILE         the whole run as one animated GIF\n"
                        "  --gallery DIR      an animated GIF of every effect and an index.html in DIR\n");
