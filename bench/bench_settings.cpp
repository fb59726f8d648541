// Start-up reads of the settings store on a large settings file: the 23
// settings read through the shared store and a second one (as the main window
// and the scan controller do), from a file of 5 and 50 MB of other values.
// Reports the file parses per run beside the time; peak memory shows with
// /usr/bin/time -v.

#include "settings/uMemorizer.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

namespace {

// Our four sections with a value each, then keys of other programs' values
// until the file holds about `megabytes`.
QString writeSettingsFile(const QTemporaryDir& dir, int megabytes) {
    const QString path = dir.filePath(QStringLiteral("registry.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        std::abort();
    file.write("[HKEY_CURRENT_USER\\Software\\Quillane\\Leafrun\\1.8\\App]\n"
               "\"WindowWidth\"=dword:800\n\"WindowHeight\"=dword:600\n"
               "[HKEY_CURRENT_USER\\Software\\Quillane\\Leafrun\\1.8\\Scan]\n"
               "\"DPI\"=binary:00 00 00 00 00 c0 72 40\n"
               "[HKEY_CURRENT_USER\\Software\\Quillane\\Leafrun\\1.8\\Output]\n"
               "\"Filename\"=sz:\"/home/user/letter.pdf\"\n"
               "[HKEY_CURRENT_USER\\Software\\Quillane\\Leafrun\\1.8\\Option]\n"
               "\"Probe\"=dword:1\n");
    const qint64 target = qint64(megabytes) * 1024 * 1024;
    for (int key = 0; file.size() < target; ++key) {
        QByteArray block =
            "[HKEY_CURRENT_USER\\Software\\Other\\Key" + QByteArray::number(key) + "]\n";
        for (int value = 0; value < 100; ++value)
            block += "\"Value" + QByteArray::number(value) + "\"=sz:\"some text of value " +
                     QByteArray::number(key * 100 + value) + "\"\n";
        file.write(block);
    }
    return path;
}

void readEverySetting(tMemorizer& store) {
    for (std::uint8_t id = 0; id < leafrun::settingid::Count; ++id) {
        switch (leafrun::findSetting(id)->kind) {
        case leafrun::SettingKind::Integer:
            benchmark::DoNotOptimize(store.ReadIntegerSetting(id));
            break;
        case leafrun::SettingKind::Boolean:
            benchmark::DoNotOptimize(store.ReadBoolSetting(id));
            break;
        case leafrun::SettingKind::String:
            benchmark::DoNotOptimize(store.ReadStringSetting(id));
            break;
        case leafrun::SettingKind::Float:
            benchmark::DoNotOptimize(store.ReadFloatSetting(id));
            break;
        }
    }
}

void BM_StartupReads(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = writeSettingsFile(dir, int(state.range(0)));
    const std::uint64_t parsesBefore = leafrun::RegistryStore::fileParseCount();
    for (auto _ : state) {
        // A run: both stores made, every setting read by each, both gone.
        tMemorizer shared(path);
        tMemorizer controllers(path);
        readEverySetting(shared);
        readEverySetting(controllers);
    }
    state.counters["parses_per_run"] =
        double(leafrun::RegistryStore::fileParseCount() - parsesBefore) /
        double(state.iterations());
}
BENCHMARK(BM_StartupReads)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
