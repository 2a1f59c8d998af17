// Reading the viewer's settings from a 15 MB settings file (one show's key among many others):
// opening the key parses the file once, and reading the fourteen values must cost no more
// parses. Ratio to read: settings load / key open, near 1 when the file is parsed once.
#include "platform/store/Registry.h"
#include "settings/ReadWriteSetting.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

namespace {

struct LargeFile {
    QTemporaryDir dir;
    QString path = dir.filePath("registry.reg");

    LargeFile()
    {
        QByteArray text = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\lumenvale\\Sunset]\n";
        for (const SettingValue& v : SettingValues)
            text += "\"" + QByteArray(v.Name) + "\"=" + (v.Kind == SettingValue::Type::Text ? "\"\"" : "dword:00000001") + "\n";
        for (int show = 0; text.size() < 15 * 1024 * 1024; ++show) {
            text += "\n[HKEY_LOCAL_MACHINE\\Software\\lumenvale\\Show " + QByteArray::number(show) + "]\n";
            for (int k = 0; k < 20; ++k)
                text += "\"Value " + QByteArray::number(k) + "\"=\"some text of another show's settings\"\n";
        }
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            throw std::runtime_error("cannot write the settings file");
    }
};

const LargeFile& largeFile()
{
    static const LargeFile file;
    return file;
}

void BM_OpenKeyIn15MBFile(benchmark::State& state)
{
    for (auto _ : state) {
        gf::Registry reg(largeFile().path);
        benchmark::DoNotOptimize(reg.OpenKey("Software\\lumenvale\\Sunset", false));
    }
}
BENCHMARK(BM_OpenKeyIn15MBFile)->Unit(benchmark::kMillisecond);

void BM_SettingsLoadFrom15MBFile(benchmark::State& state)
{
    for (auto _ : state) {
        TRWSetting settings("Sunset.ssp", largeFile().path);
        benchmark::DoNotOptimize(settings.Load());
    }
}
BENCHMARK(BM_SettingsLoadFrom15MBFile)->Unit(benchmark::kMillisecond);

} // namespace
