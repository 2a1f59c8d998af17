// Gradient backgrounds at full HD, one run per style: the staging of every picture with a
// gradient background pays this once.
#include "project/Drawing.h"

#include <benchmark/benchmark.h>

#include <QImage>

namespace {

void BM_PaintGradient(benchmark::State& state)
{
    const int style = static_cast<int>(state.range(0));
    QImage target(1920, 1080, QImage::Format_RGB32);
    target.fill(0xFF000000u);
    for (auto _ : state) {
        PaintGradient(RGBColor(255, 128, 0), RGBColor(0, 64, 255), style, target);
        benchmark::DoNotOptimize(target.constBits());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}

BENCHMARK(BM_PaintGradient)->DenseRange(0, 11)->Unit(benchmark::kMillisecond);

} // namespace
