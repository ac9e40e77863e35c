// Loading and saving a settings file that holds every key.

#include "ini_file.h"
#include "seal_settings.h"
#include "settings_file.h"
#include "settings_host.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

using namespace sealora;

class BenchHost : public SettingsHost {
public:
    int windowLeft() const override { return 60; }
    int windowTop() const override { return 100; }
    int windowWidth() const override { return 158; }
    int windowHeight() const override { return 158; }
    void setWindowLeft(int) override {}
    void setWindowTop(int) override {}
    void setWindowWidth(int) override {}
    void setWindowHeight(int) override {}
    void showMessage(const QString&) override {}
};

SealSettings FullSeal() {
    SealSettings s = DefaultSeal();
    const QString text = QStringLiteral(
        "株式会社見本商事印鑑之印東京都港区赤坂一丁目二番三号代表取締役山田太郎社長");
    int i = 0;
    for (int c = 1; c <= GridMax; ++c)
        for (int r = 1; r <= GridMax; ++r) {
            s.cell(c, r) = text.mid(i++, 1);
            s.offset(c, r) = {c - r, r - c};
        }
    s.PenColor = 0x00804000;
    return s;
}

// A folder holding a STAMP.INI with every key, as a save leaves it.
struct FullFile {
    QTemporaryDir dir;
    QString path;
    BenchHost host;

    explicit FullFile(bool utf16) {
        if (!dir.isValid())
            throw std::runtime_error("no temporary folder");
        path = dir.filePath(QStringLiteral("STAMP.INI"));
        SealSettings seal = FullSeal();
        if (utf16)
            seal.cell(1, 1) = QStringLiteral("𠮷");
        SaveSettings(path, seal, seal, DefaultOptions(), host);
        IniFile(path).WriteString(QStringLiteral("Par"), QStringLiteral("$PS"),
                                  QStringLiteral("secret"));
    }
};

void BM_LoadSettings(benchmark::State& state) {
    FullFile file(state.range(0) != 0);
    SealSettings seal;
    ProgramOptions options;
    for (auto _ : state) {
        LoadSettings(file.path, seal, options, file.host);
        benchmark::DoNotOptimize(seal);
    }
}
BENCHMARK(BM_LoadSettings)->ArgName("utf16")->Arg(0)->Arg(1);

void BM_SaveSettings(benchmark::State& state) {
    FullFile file(state.range(0) != 0);
    const SealSettings seal = FullSeal();
    const ProgramOptions options = DefaultOptions();
    for (auto _ : state)
        SaveSettings(file.path, seal, seal, options, file.host);
}
BENCHMARK(BM_SaveSettings)->ArgName("utf16")->Arg(0)->Arg(1);

void BM_SaveSettingsNewFile(benchmark::State& state) {
    FullFile file(false);
    const SealSettings seal = FullSeal();
    const ProgramOptions options = DefaultOptions();
    const QString path = file.dir.filePath(QStringLiteral("NEW.INI"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        state.ResumeTiming();
        SaveSettings(path, seal, seal, options, file.host);
    }
}
BENCHMARK(BM_SaveSettingsNewFile);

} // namespace

BENCHMARK_MAIN();
