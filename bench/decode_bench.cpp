// Decoding speed of a 1920 x 1080 JPEG and PNG through our readers, next to the reference
// command-line decoders (djpeg, pngtopnm) run as whole processes on the same files. A run of
// `true` measures process start-up, to subtract from the command-line figures:
//   ratio = (command time - true time) / our time,
// by wall time on a quiet machine, or by CPU time (the commands' child_cpu_ms counter) on a
// busy one.
// The pictures are made at start-up: a synthetic photo-like frame written as PPM by this
// program, converted by ImageMagick.
#include "platform/readers/Readers.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Pictures {
    QTemporaryDir dir;
    QString jpeg;
    QString png;

    Pictures()
    {
        const int w = 1920, h = 1080;
        QByteArray ppm = "P6\n1920 1080\n255\n";
        ppm.reserve(ppm.size() + w * h * 3);
        // Smooth gradients with some texture: compresses like a photo, not like flat colour.
        std::uint32_t noise = 12345;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                noise = noise * 1664525u + 1013904223u;
                const int n = static_cast<int>(noise >> 28);
                const double wave = 40 * std::sin(x * 0.013) * std::cos(y * 0.021);
                ppm.append(char(std::clamp(int(x * 255 / w + wave) + n, 0, 255)));
                ppm.append(char(std::clamp(int(y * 255 / h - wave) + n, 0, 255)));
                ppm.append(char(std::clamp(int((x + y) * 255 / (w + h) + wave / 2) + n, 0, 255)));
            }
        }
        const QString source = dir.filePath("frame.ppm");
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly) || f.write(ppm) != ppm.size())
            throw std::runtime_error("cannot write the source frame");
        f.close();
        jpeg = dir.filePath("frame.jpg");
        png = dir.filePath("frame.png");
        if (run({"convert", source.toStdString(), "-quality", "90", jpeg.toStdString()}) != 0
            || run({"convert", source.toStdString(), png.toStdString()}) != 0)
            throw std::runtime_error("ImageMagick's convert failed");
    }

    // Runs a program with stdout and stderr sent to /dev/null; answers its exit status.
    static int run(const std::vector<std::string>& argv)
    {
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

Pictures& pictures()
{
    static Pictures p;
    return p;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

template <QImage (*Read)(QByteArrayView)>
void ourDecoder(benchmark::State& state, const QString& path)
{
    for (auto _ : state) {
        const QByteArray bytes = readAll(path);
        QImage image = Read(bytes);
        benchmark::DoNotOptimize(image.constBits());
    }
}

double childCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Wall time per run, plus the child's own CPU time (user + system) as "child_cpu_ms", which
// stays comparable with our decoders' CPU time on a busy machine.
void process(benchmark::State& state, const std::vector<std::string>& argv)
{
    const double before = childCpuSeconds();
    for (auto _ : state) {
        if (Pictures::run(argv) != 0) {
            state.SkipWithError(("cannot run " + argv[0]).c_str());
            return;
        }
    }
    state.counters["child_cpu_ms"] = benchmark::Counter(
        (childCpuSeconds() - before) * 1000.0 / double(state.iterations()));
}

void BM_OurJpeg(benchmark::State& state) { ourDecoder<gf::readers::ReadJpeg>(state, pictures().jpeg); }
void BM_OurPng(benchmark::State& state) { ourDecoder<gf::readers::ReadPng>(state, pictures().png); }
void BM_Djpeg(benchmark::State& state)
{
    process(state, {"djpeg", "-outfile", "/dev/null", pictures().jpeg.toStdString()});
}
void BM_Pngtopnm(benchmark::State& state) { process(state, {"pngtopnm", pictures().png.toStdString()}); }
void BM_TrueProcess(benchmark::State& state) { process(state, {"true"}); }

BENCHMARK(BM_OurJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Djpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OurPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pngtopnm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TrueProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
