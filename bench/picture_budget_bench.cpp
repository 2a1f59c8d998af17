// What one large photo costs the player. A 24-megapixel JPEG (6000 x 4000) decoded at full
// size and decoded reduced for a 1920 x 1080 screen (DCT scaling), and "item chosen" to
// "effect started" through the run window's own staging and effect frame, for that photo and
// for a 1080p one. Ratios to read: full / scaled decode, and 24 MP / 1080p staging.
// The photos are made at start-up (a synthetic photo-like picture, saved by Qt's JPEG writer).
#include "effects/EffectFrame.h"
#include "platform/readers/Readers.h"
#include "project/Drawing.h"
#include "project/ProjectInfo.h"
#include "project/gClass.h"
#include "show/Staging.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

QGuiApplication& app()
{
    static int argc = 1;
    static char name[] = "picture_budget_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication instance(argc, argv);
    return instance;
}

QByteArray photo(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    std::uint32_t noise = 12345;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int n = static_cast<int>(noise >> 28);
            const double wave = 40 * std::sin(x * 0.0043) * std::cos(y * 0.0071);
            line[x] = qRgb(std::clamp(int(x * 255 / w + wave) + n, 0, 255), std::clamp(int(y * 255 / h - wave) + n, 0, 255),
                           std::clamp(int((x + y) * 255 / (w + h) + wave / 2) + n, 0, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG", 90))
        throw std::runtime_error("Qt cannot write JPEG");
    return bytes;
}

const QByteArray& photo24()
{
    static const QByteArray bytes = photo(6000, 4000);
    return bytes;
}

const QByteArray& photo1080()
{
    static const QByteArray bytes = photo(1920, 1080);
    return bytes;
}

// The size mode 1 draws a picture at on a full 1920 x 1080 screen.
QSize fitted(QSize full) { return FitSize(full.width(), full.height(), 1920 - 50, 1080 - 50); }

void BM_Jpeg24MP_FullSize(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(gf::readers::ReadJpeg(photo24()));
}
BENCHMARK(BM_Jpeg24MP_FullSize)->Unit(benchmark::kMillisecond);

void BM_Jpeg24MP_ScaledFor1080p(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(gf::readers::ReadJpeg(photo24(), fitted));
}
BENCHMARK(BM_Jpeg24MP_ScaledFor1080p)->Unit(benchmark::kMillisecond);

// A one-item show holding the photo, staged on a 1920 x 1080 show area as the run window does.
struct OneItemShow {
    QTemporaryDir dir;
    std::unique_ptr<TProjectInfo> project;
    ShowImages images;
    gf::RandomSource random;
    std::vector<TPictureInfo*> showList, backList;
    std::unique_ptr<PictureStaging> staging;
    std::unique_ptr<EffectRunner> frame;
    TSSBArray effects;

    explicit OneItemShow(const QByteArray& jpeg)
    {
        app();
        // Position record: payload at 0, dialog offsets, items and project records behind it.
        const QByteArray sep("\x80");
        QByteArray record = QByteArray("\x01") + "0" + sep + "\x03" + QByteArray::number(jpeg.size()) + sep
                            + "\x2D" + "2" + sep + "\x2E" + "0;" + sep + "\x24" + "104;" + sep;
        QByteArray file = jpeg;
        QByteArray position = "1" + QByteArray::number(0) + sep + "2" + QByteArray::number(file.size()) + sep + "3"
                              + QByteArray::number(file.size()) + sep + "5" + QByteArray::number(file.size()) + sep;
        file += record + "\x7F";
        position += "6" + QByteArray::number(file.size()) + sep;
        file += QByteArray("\x03") + "0" + sep + "\x28" + "2" + sep;  // centred, show mode 2
        file += position + QByteArray::number(position.size()).rightJustified(10, ' ');
        QFile out(dir.filePath("show.scr"));
        if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
            throw std::runtime_error("cannot write the show");
        out.close();
        project = std::make_unique<TProjectInfo>(out.fileName(), dir.path());
        project->ReadProjectRecord();
        project->ReadItemRecords();
        showList.push_back(project->Items.at(0).get());
        images.ShowWidth = 1920;
        images.ShowHeight = 1080;
        images.pbShow = QImage(1920, 1080, QImage::Format_RGB32);
        images.pbShow.fill(Qt::black);
        staging = std::make_unique<PictureStaging>(*project, images, showList, backList, random, false, [](const QString&) {});
        frame = std::make_unique<EffectRunner>(images, random, project->ShowMode);
        effects.LoadFromText(showList[0]->EffectList);
    }

    void chooseAndStart()
    {
        staging->PreparePicture(0);
        benchmark::DoNotOptimize(frame->StartEffect(*showList[0], effects, true));
    }
};

void BM_ItemChosenToEffectStarted_24MP(benchmark::State& state)
{
    OneItemShow show(photo24());
    for (auto _ : state)
        show.chooseAndStart();
}
BENCHMARK(BM_ItemChosenToEffectStarted_24MP)->Unit(benchmark::kMillisecond);

void BM_ItemChosenToEffectStarted_1080p(benchmark::State& state)
{
    OneItemShow show(photo1080());
    for (auto _ : state)
        show.chooseAndStart();
}
BENCHMARK(BM_ItemChosenToEffectStarted_1080p)->Unit(benchmark::kMillisecond);

} // namespace
