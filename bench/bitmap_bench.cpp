// Script bitmaps: BitmapData.perlinNoise of 512 x 512 with 4 octaves (all four channels,
// fractal, and one grey channel), against one frame at 30 fps on one core: "frame_ratio" is
// the 33.3 ms interval over the time taken and should be at least 1.
#include "flash/bitmap/BitmapData.h"

#include <benchmark/benchmark.h>

namespace {

void BM_PerlinNoise512(benchmark::State& state)
{
    gf::swf::BitmapData bitmap(512, 512, true, 0);
    const bool grey = state.range(0) == 1;
    const std::vector<std::pair<double, double>> offsets{{0, 0}, {10, 5}, {20, 10}, {30, 15}};
    for (auto _ : state) {
        bitmap.perlinNoise(128, 128, 4, 42, false, true, 15, grey, offsets);
        benchmark::DoNotOptimize(bitmap.image().constBits());
    }
    state.counters["frame_ratio"] = benchmark::Counter(double(state.iterations()) * 33.333e-3,
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PerlinNoise512)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace
