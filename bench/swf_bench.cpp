// Flash playback speed (and BitmapData.draw of the same movie): frames a second for one movie tick (timeline and drawing) of a
// shape-heavy 550 x 400 movie at 30 frames a second, drawn scaled to 1920 x 1080 as a
// full-screen show item would be. The goal is four times the movie's own rate on one core,
// so the rates are per second of process CPU time (the drawing thread included): the
// "goal_ratio" counter is frames a second / 120 and should be at least 1. Reading the movie
// (inflate and parse) is measured on its own.
//
// The movie is built by the tests' SWF writer: a gradient sky and, in a fixed mix, radial-
// gradient discs with rims, translucent stars with outlines, linear-gradient bars and bitmap-
// filled tiles (170 objects: 60, 60, 30 and 20), every one moved, turned and scaled on every
// frame. The argument is how many of the 170 are placed, to show how the cost grows. The
// gliding variant only moves them, as tweened titles mostly do, so characters keep their
// pixels from frame to frame. One ring stroke, through QPainter and straight into the image,
// shows what a stroke costs on its own.
#include "support/SwfFilterBytes.h"
#include "support/SwfWriter.h"

#include "flash/FlashPlayer.h"
#include "flash/format/SwfReader.h"
#include "flash/bitmap/BitmapData.h"
#include "flash/player/SwfPlayer.h"
#include "flash/render/SwfLayers.h"
#include "flash/render/SwfRenderer.h"
#include "flash/render/SwfStrokes.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <map>
#include <random>

namespace {

using namespace gf::test;

constexpr int Objects = 170;
constexpr int MovieFrames = 60;

SwfShape disc(std::mt19937& random)
{
    const int r = std::uniform_int_distribution<int>(300, 1200)(random);
    SwfShape shape;
    const QColor inner = QColor::fromHsv(int(random() % 360), 160, 255);
    const QColor outer = QColor::fromHsv(int(random() % 360), 255, 120);
    const int fill = shape.radialGradient(QTransform::fromScale(r / 16384.0, r / 16384.0), {{0, inner}, {255, outer}}, 0.3);
    shape.circle(QPoint(0, 0), r, fill, shape.lineStyle(40, Qt::black));
    return shape;
}

SwfShape star(std::mt19937& random)
{
    SwfShape shape;
    const int fill = shape.solidFill(QColor::fromHsv(int(random() % 360), 200, 255, 180));
    const int line = shape.lineStyle(30, QColor(255, 255, 255, 200));
    const int outer = std::uniform_int_distribution<int>(400, 900)(random);
    shape.style(0, fill, line).moveTo(0, -outer);
    for (int i = 1; i <= 10; ++i) {
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const double radius = i % 2 ? outer * 0.45 : outer;
        shape.lineTo(int(radius * std::cos(angle)), int(radius * std::sin(angle)));
    }
    return shape;
}

SwfShape bar(std::mt19937& random)
{
    SwfShape shape;
    const int fill = shape.linearGradient(QTransform::fromScale(1500 / 32768.0, 1), {{0, QColor::fromHsv(int(random() % 360), 255, 255)}, {255, Qt::white}}, 1);
    shape.rectangle(QRect(-750, -150, 1500, 300), fill);
    return shape;
}

SwfShape tile()
{
    SwfShape shape;
    shape.rectangle(QRect(-640, -640, 1280, 1280), shape.bitmapFill(1, QTransform::fromScale(20, 20), true, true));
    return shape;
}

// filtered: how many of the placed objects carry a blur and a glow (the IDE's defaults: 5 x 5,
// one pass; the glow yellow at full strength).
QByteArray shapeHeavyMovie(int placed, bool turning, int filtered = 0)
{
    std::mt19937 random(2024);
    SwfWriter movie(QSize(550, 400), 30);
    movie.setBackground(Qt::black);
    QImage pattern(64, 64, QImage::Format_ARGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            pattern.setPixel(x, y, qRgba(x * 4, y * 4, (x ^ y) * 4, 255));
    movie.defineBitsLossless(1, pattern);
    SwfShape sky;
    sky.rectangle(QRect(0, 0, 11000, 8000),
                  sky.linearGradient(QTransform(0, 8000 / 32768.0, -1, 0, 5500, 4000), {{0, QColor(20, 30, 90)}, {255, QColor(240, 150, 90)}}));
    movie.defineShape(2, sky);
    movie.place(1, 2);

    struct Motion {
        QPointF from, to;
        double turn, scale;
    };
    std::vector<Motion> motions;
    std::uniform_real_distribution<double> x(0, 11000), y(0, 8000), turn(-6, 6), scale(0.6, 1.4);
    for (int i = 0; i < Objects; ++i) {
        const int id = 10 + i;
        const SwfShape shape = i < 60 ? disc(random) : i < 120 ? star(random) : i < 150 ? bar(random) : tile();
        movie.defineShape(id, shape);
        motions.push_back({{x(random), y(random)}, {x(random), y(random)}, turn(random), scale(random)});
        const QTransform start = QTransform::fromTranslate(motions.back().from.x(), motions.back().from.y());
        if (i % (Objects / placed) != 0)
            continue;
        if (i / (Objects / placed) < filtered)
            movie.placeWithEffects(2 + i, id, start,
                                   filters::filterList({filters::blur(5, 5), filters::glow({Qt::yellow, 5, 5, 0, 0, 1})}));
        else
            movie.place(2 + i, id, start);
    }
    movie.showFrame();
    for (int frame = 1; frame < MovieFrames; ++frame) {
        const double t = double(frame) / MovieFrames;
        for (int i = 0; i < Objects; i += Objects / placed) {
            const Motion& m = motions[std::size_t(i)];
            const QPointF at = m.from + (m.to - m.from) * t;
            const double s = 1 + (m.scale - 1) * t;
            const QTransform pose = turning ? QTransform().scale(s, s).rotate(m.turn * frame) : QTransform();
            movie.move(2 + i, pose * QTransform::fromTranslate(at.x(), at.y()));
        }
        movie.showFrame();
    }
    return movie.finish('C');
}

const QByteArray& theMovie(int placed = Objects, bool turning = true, int filtered = 0)
{
    static std::map<std::tuple<int, bool, int>, QByteArray> movies;
    auto it = movies.find({placed, turning, filtered});
    if (it == movies.end())
        it = movies.emplace(std::tuple(placed, turning, filtered), shapeHeavyMovie(placed, turning, filtered)).first;
    return it->second;
}

void playFrames(benchmark::State& state, bool turning, int filtered = 0)
{
    gf::FlashPlayer player;
    player.LoadMovie(theMovie(int(state.range(0)), turning, filtered));
    if (!player.IsLoaded()) {
        state.SkipWithError(player.LoadError().toUtf8().constData());
        return;
    }
    player.Loop = true;
    player.Play();
    QImage screen(1920, 1080, QImage::Format_RGB32);
    for (auto _ : state) {
        player.Advance();
        player.Render(screen);
        benchmark::DoNotOptimize(screen.constBits());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["goal_ratio"] = benchmark::Counter(double(state.iterations()) / 120.0, benchmark::Counter::kIsRate);
}

void BM_ShapeHeavyFrameAt1080p(benchmark::State& state) { playFrames(state, true); }
BENCHMARK(BM_ShapeHeavyFrameAt1080p)->Arg(Objects)->Arg(85)->Arg(34)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// 20 of the turning objects with a blur and a glow; the goal here is 60 frames a second, so
// goal_ratio / 0.5 should be at least 1.
void BM_FilteredShapesFrameAt1080p(benchmark::State& state) { playFrames(state, true, 20); }
BENCHMARK(BM_FilteredShapesFrameAt1080p)->Arg(Objects)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_GlidingShapesFrameAt1080p(benchmark::State& state) { playFrames(state, false); }
BENCHMARK(BM_GlidingShapesFrameAt1080p)->Arg(Objects)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// One rim stroke of a disc of radius 100 pixels, 5.4 pixels wide (a 40-twip line at 1080p),
// turned a little in every iteration: argument 0 through QPainter, 1 straight into the image.
void BM_RingStroke(benchmark::State& state)
{
    QPainterPath ring;
    constexpr double Radius = 2000; // twips
    ring.moveTo(Radius, 0);
    for (int i = 0; i < 8; ++i) {
        const double mid = (2 * i + 1) * M_PI / 8, end = (i + 1) * M_PI / 4, control = Radius / std::cos(M_PI / 8);
        ring.quadTo(control * std::cos(mid), control * std::sin(mid), Radius * std::cos(end), Radius * std::sin(end));
    }
    QImage screen(1920, 1080, QImage::Format_RGB32);
    screen.fill(Qt::darkBlue);
    QPainter painter(&screen);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(255, 255, 255, 200), 108);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    gf::swf::SolidStroker stroker;
    double angle = 0;
    for (auto _ : state) {
        const QTransform at = QTransform().rotate(angle += 0.7) * QTransform::fromScale(0.05, 0.05) * QTransform::fromTranslate(960, 540);
        if (state.range(0) == 0) {
            painter.setWorldTransform(at);
            painter.strokePath(ring, pen);
        } else {
            stroker.stroke(screen, nullptr, ring, at, pen.widthF(), pen.color());
        }
        benchmark::DoNotOptimize(screen.constBits());
    }
}
BENCHMARK(BM_RingStroke)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_ReadShapeHeavyMovie(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(gf::swf::ReadSwf(theMovie()));
    state.SetBytesProcessed(state.iterations() * theMovie().size());
}
BENCHMARK(BM_ReadShapeHeavyMovie)->Unit(benchmark::kMillisecond);

// The filters of one object of the filtered variant on their own: a 300 x 300 layer holding a
// disc, blurred and glowing at the 1080p stage scale; argument: the filter (0 blur, 1 glow,
// 2 drop shadow, 3 bevel).
void BM_FilterLayer(benchmark::State& state)
{
    gf::swf::Filter filter;
    filter.kind = std::array{gf::swf::Filter::Kind::Blur, gf::swf::Filter::Kind::Glow, gf::swf::Filter::Kind::DropShadow,
                             gf::swf::Filter::Kind::Bevel}[std::size_t(state.range(0))];
    filter.blurX = filter.blurY = 5;
    filter.distance = 4;
    filter.angle = M_PI / 4;
    filter.colours = {Qt::yellow, Qt::black};
    QImage disc(300, 300, QImage::Format_ARGB32_Premultiplied);
    disc.fill(0);
    {
        QPainter painter(&disc);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::red);
        painter.drawEllipse(QPointF(150, 150), 130, 130);
    }
    for (auto _ : state) {
        QImage layer = disc.copy();
        gf::swf::applyFilters(layer, {filter}, 2.7);
        benchmark::DoNotOptimize(layer.constBits());
    }
    state.SetItemsProcessed(state.iterations() * 300 * 300);
}
// BitmapData.draw of the stress movie's 170 turning objects into a 1080p bitmap, each frame
// after the timeline moves, against one 30 fps frame: "frame_ratio" should be at least 1.
void BM_DrawClipIntoBitmap(benchmark::State& state)
{
    const auto movie = std::make_shared<const gf::swf::Movie>(gf::swf::ReadSwf(theMovie()));
    gf::swf::SwfPlayer player(movie);
    player.play();
    gf::swf::SwfRenderer renderer(*movie);
    gf::swf::BitmapData bitmap(1920, 1080, true, 0);
    const QTransform toBitmap = gf::swf::StageTransform(movie->header.frameRect, QSize(1920, 1080), 0, 0);
    for (auto _ : state) {
        player.advance(true);
        renderer.drawInto(bitmap.pixels(), player.root(), toBitmap, {}, bitmap.rect(), true, 1920.0 / 550);
        benchmark::DoNotOptimize(bitmap.image().constBits());
    }
    state.counters["frame_ratio"] = benchmark::Counter(double(state.iterations()) * 33.333e-3, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawClipIntoBitmap)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

BENCHMARK(BM_FilterLayer)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

} // namespace
