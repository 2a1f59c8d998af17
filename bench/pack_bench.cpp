// Packing a folder of photos against reading the same files with cat, in one run: each
// iteration runs `cat FILES > /dev/null`, then `glintforge-tool pack --folder DIR -o OUT
// --bare`, both as whole processes. Reported: pack_s and cat_s (wall), ratio = pack / cat,
// and the packer's peak resident memory (peak_rss_MB, from wait4). The goal: ratio within 1.5,
// peak_rss_MB under 100.
//
// The photos are made at start-up in the temporary folder: a few noise JPEGs (no two alike),
// each copied to GLINTFORGE_BENCH_PHOTOS files (default 1000) of GLINTFORGE_BENCH_PHOTO_BYTES
// bytes (default 2,000,000), made unique and brought to size by comment segments. They are
// upright photos: a photo whose EXIF says otherwise costs a lossless turn on top.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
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

int setting(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

QByteArray noiseJpeg(int side, quint32 seed)
{
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            image.setPixel(x, y, (seed = seed * 1103515245u + 12345u) >> 8);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return bytes;
}

// SOI, then comment segments naming the copy and filling it up to size, then the rest.
QByteArray photoOfSize(const QByteArray& jpeg, int index, qint64 size)
{
    QByteArray photo = jpeg.left(2);
    qint64 missing = size - jpeg.size();
    QByteArray tag = "photo " + QByteArray::number(index);
    while (missing > 4) {
        const int body = int(std::min<qint64>(missing - 4, 65533));
        QByteArray text = tag.leftJustified(body, ' ', true);
        photo += QByteArray("\xFF\xFE", 2) + char((body + 2) >> 8) + char((body + 2) & 0xFF) + text;
        missing -= body + 4;
        tag.clear();
    }
    return photo + jpeg.mid(2);
}

struct Photos {
    QTemporaryDir dir;
    QString folder;
    std::vector<std::string> files;

    Photos()
    {
        const int count = setting("GLINTFORGE_BENCH_PHOTOS", 1000);
        const int bytes = setting("GLINTFORGE_BENCH_PHOTO_BYTES", 2000000);
        folder = dir.filePath("photos");
        QDir().mkpath(folder);
        std::vector<QByteArray> bases;
        for (quint32 k = 0; k < 8; ++k)
            bases.push_back(noiseJpeg(700, k + 1));
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("%1/IMG_%2.jpg").arg(folder).arg(i, 4, 10, QLatin1Char('0'));
            const QByteArray& base = bases[size_t(i) % bases.size()];
            QFile out(name);
            if (!out.open(QIODevice::WriteOnly) || out.write(photoOfSize(base, i, std::max<qint64>(bytes, base.size()))) < 0)
                throw std::runtime_error("cannot write the bench photos");
            files.push_back(name.toStdString());
        }
    }
};

struct Run {
    double seconds = 0;
    long peakRssKb = 0;
};

// Runs argv with stdout to /dev/null; wall time and peak memory of the process.
Run run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + args[0]);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    Run r{clock.nsecsElapsed() / 1e9, usage.ru_maxrss};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(args[0] + " failed");
    return r;
}

void BM_PackFolderAgainstCat(benchmark::State& state)
{
    static Photos photos;
    std::vector<std::string> cat = {"/bin/cat"};
    cat.insert(cat.end(), photos.files.begin(), photos.files.end());
    const std::string output = photos.dir.filePath("saver").toStdString();
    const std::vector<std::string> pack = {GLINTFORGE_TOOL, "pack", "--folder", photos.folder.toStdString(),
                                           "-o", output, "--bare"};
    double catTotal = 0, packTotal = 0;
    long peak = 0;
    for (auto _ : state) {
        const Run c = run(cat);
        const Run p = run(pack);
        ::unlink(output.c_str());
        state.SetIterationTime(p.seconds);
        catTotal += c.seconds;
        packTotal += p.seconds;
        peak = std::max(peak, p.peakRssKb);
    }
    const double n = double(state.iterations());
    state.counters["cat_s"] = catTotal / n;
    state.counters["pack_s"] = packTotal / n;
    state.counters["ratio"] = packTotal / catTotal;
    state.counters["peak_rss_MB"] = peak / 1024.0;
    state.counters["photos"] = double(photos.files.size());
}
BENCHMARK(BM_PackFolderAgainstCat)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
