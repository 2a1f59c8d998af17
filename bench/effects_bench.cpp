// Cost of every built effect at 1920 x 1080 and 3840 x 2160: one iteration runs the whole
// effect (start and every tick) on a full-screen picture at the default speed of 25. The
// counters give the mean and worst tick and the whole effect in milliseconds, the tick
// interval the effect runs at, and the worst tick as a share of that interval. The full-frame
// memcpy beside them is the physical floor of a tick that repaints the whole screen.
// Ticks are timed in the thread's CPU time, so a shared, busy machine that preempts the run
// does not show up as slow ticks; the wall-clock worst tick is reported beside it. A summary
// per size closes the run: how many members keep their worst tick within 25 % of their
// interval at 1920 x 1080 and within 100 % at 3840 x 2160, and which do not.
#include "effects/EffectStage.h"
#include "effects/EffectTable.h"
#include "platform/Random.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int Speed = 25;

// Worst tick as a share of the interval, per size and number, for the closing summary.
std::map<int, std::map<int, double>>& worstShares()
{
    static std::map<int, std::map<int, double>> shares;
    return shares;
}

double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

const QImage& pattern(QSize size)
{
    static QImage hd = EffectTestPattern({1920, 1080});
    static QImage uhd = EffectTestPattern({3840, 2160});
    return size.width() == 1920 ? hd : uhd;
}

void runEffect(benchmark::State& state, int number, QSize size)
{
    double worst = 0, worstWall = 0, sum = 0, total = 0;
    long ticks = 0;
    int interval = 10;
    for (auto _ : state) {
        EffectStageOptions o;
        o.number = number;
        o.picture = pattern(size);
        o.canvasSize = size;
        o.speed = Speed;
        EffectStage stage(o);
        stage.Random.Seed(12345);
        using clock = std::chrono::steady_clock;
        const double begin = threadSeconds();
        interval = stage.Start().ShowTimerInterval;
        double effect = threadSeconds() - begin;
        for (;;) {
            const auto w0 = clock::now();
            const double t0 = threadSeconds();
            const EffectStepOutcome step = stage.Tick();
            const double t = threadSeconds() - t0;
            worstWall = std::max(worstWall, std::chrono::duration<double>(clock::now() - w0).count());
            effect += t;
            worst = std::max(worst, t);
            sum += t;
            ++ticks;
            if (step.finished)
                break;
        }
        total += effect;
        state.SetIterationTime(effect);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["ticks"] = static_cast<double>(ticks) / iterations;
    state.counters["mean_tick_ms"] = sum / static_cast<double>(ticks) * 1e3;
    state.counters["worst_tick_ms"] = worst * 1e3;
    state.counters["worst_wall_ms"] = worstWall * 1e3;
    state.counters["effect_ms"] = total / iterations * 1e3;
    state.counters["interval_ms"] = interval;
    state.counters["worst_pct_interval"] = worst * 1e3 / interval * 100.0;
    worstShares()[size.width()][number] = worst * 1e3 / interval * 100.0;
}

void fullFrameMemcpy(benchmark::State& state, QSize size)
{
    const size_t bytes = static_cast<size_t>(size.width()) * size.height() * 4;
    std::vector<unsigned char> a(bytes, 1), b(bytes, 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

bool registerAll()
{
    const QSize sizes[] = {{1920, 1080}, {3840, 2160}};
    for (QSize size : sizes) {
        const std::string tag = std::to_string(size.width()) + "x" + std::to_string(size.height());
        benchmark::RegisterBenchmark(("memcpy_full_frame/" + tag).c_str(), fullFrameMemcpy, size)
            ->Unit(benchmark::kMillisecond);
        for (int n = 0; n < EffectCount; ++n) {
            if (!EffectBuilt(n))
                continue;
            benchmark::RegisterBenchmark(("effect/" + std::to_string(n) + "/" + tag).c_str(), runEffect, n, size)
                ->UseManualTime()
                ->Iterations(size.width() == 1920 ? 3 : 1)
                ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}

const bool registered = registerAll();

void printSummary()
{
    for (const auto& [width, shares] : worstShares()) {
        const double goal = width == 1920 ? 25.0 : 100.0;
        std::string over;
        int within = 0;
        for (const auto& [number, pct] : shares) {
            if (pct <= goal)
                ++within;
            else
                over += QString::asprintf(" %d (%d %%)", number, static_cast<int>(pct)).toStdString();
        }
        std::printf("summary %dx%d: %d of %zu members within %.0f %% of their interval; over:%s\n", width,
                    width == 1920 ? 1080 : 2160, within, shares.size(), goal, over.empty() ? " none" : over.c_str());
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
