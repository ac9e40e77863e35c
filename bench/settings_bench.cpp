// Loading and saving a settings file that holds every key, and loading files
// far larger than any the program writes: 50 MB of sections and keys, and a
// million keys in one section. Their peak memory is best read from outside,
// one benchmark at a time:
//   /usr/bin/time -v build/bench/settings_bench --benchmark_filter=BM_LoadLargeFile
// The shape benchmarks report their own peak: run one at a time, each
// resets the process's peak before its timed loop and reports it as peak_MB,
// and the memory it added over the file's size as added_per_file.

#include "code_page.h"
#include "ini_file.h"
#include "seal_settings.h"
#include "settings_file.h"
#include "settings_host.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>
#include <stdexcept>
#include <string>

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

// Writes `lines` lines made by `line(i)` to a new STAMP.INI, a chunk at a
// time, so that making the file costs no memory of its size.
template <typename MakeLine>
QString WriteLargeFile(const QTemporaryDir& dir, qint64 lines, MakeLine line) {
    const QString path = dir.filePath(QStringLiteral("STAMP.INI"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the large file");
    QByteArray chunk;
    for (qint64 i = 0; i < lines; ++i) {
        chunk += line(i);
        if (chunk.size() > (1 << 20) || i + 1 == lines) {
            if (file.write(chunk) != chunk.size())
                throw std::runtime_error("cannot write the large file");
            chunk.clear();
        }
    }
    return path;
}

// About 50 MB: the program's four sections first, then 100,000 sections of
// twelve keys with code page 932 text, a blank line and a comment each.
void BM_LoadLargeFile(benchmark::State& state) {
    QTemporaryDir dir;
    FullFile full(false);
    QFile stamp(full.path);
    stamp.open(QIODevice::ReadOnly);
    const QByteArray head = stamp.readAll();
    const QByteArray text = *codepage::EncodeCp932(QStringLiteral("株式会社見本商事 代表印"));
    const QString path = WriteLargeFile(dir, 1 + 100000 * 15, [&](qint64 i) -> QByteArray {
        if (i == 0)
            return head;
        const qint64 section = (i - 1) / 15;
        const qint64 row = (i - 1) % 15;
        if (row == 0)
            return "[Extra" + QByteArray::number(section) + "]\r\n";
        if (row == 13)
            return "\r\n";
        if (row == 14)
            return "; note " + QByteArray::number(section) + "\r\n";
        return "Key" + QByteArray::number(row) + " = " + text + QByteArray::number(section) +
               "\r\n";
    });
    const qint64 size = QFileInfo(path).size();
    SealSettings seal;
    ProgramOptions options;
    for (auto _ : state) {
        LoadSettings(path, seal, options, full.host);
        benchmark::DoNotOptimize(seal);
    }
    if (seal != FullSeal())
        throw std::runtime_error("the large file did not load the seal");
    state.counters["MB"] = double(size) / 1e6;
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_LoadLargeFile)->Unit(benchmark::kMillisecond)->Iterations(3);

// One section of `keys` keys, the program's own last: each lookup of a load
// goes past all of them.
void BM_LoadManyKeysInOneSection(benchmark::State& state) {
    QTemporaryDir dir;
    BenchHost host;
    const qint64 keys = state.range(0);
    const QString path = WriteLargeFile(dir, keys + 3, [keys](qint64 i) -> QByteArray {
        if (i == 0)
            return "[Postion]\r\n";
        if (i <= keys)
            return "P" + QByteArray::number(i) + "=" + QByteArray::number(i % 1000) + "\r\n";
        return i == keys + 1 ? "KFX=7\r\n" : "P66y=-3\r\n";
    });
    const qint64 size = QFileInfo(path).size();
    SealSettings seal;
    ProgramOptions options;
    for (auto _ : state) {
        LoadSettings(path, seal, options, host);
        benchmark::DoNotOptimize(seal);
    }
    if (seal.FrameLeft != 7 || seal.offset(6, 6).y != -3)
        throw std::runtime_error("the keys after the many were not found");
    state.counters["MB"] = double(size) / 1e6;
    state.SetItemsProcessed(state.iterations() * keys);
}
BENCHMARK(BM_LoadManyKeysInOneSection)
    ->Unit(benchmark::kMillisecond)
    ->Arg(250000)
    ->Arg(1000000)
    ->Iterations(3);

// A line of /proc/self/status in MiB ("VmHWM", "VmRSS").
double StatusMib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stod(line.substr(prefix.size())) / 1024.0;
    return 0;
}

// Starts the process's peak resident memory anew from its present size.
void ResetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Files of 47.5 MB whose lines cost the reader most per byte.
enum class Shape { LongLine, Sections, Keys, LineFeeds };

QString WriteShape(const QTemporaryDir& dir, Shape shape) {
    constexpr qint64 size = 47500000;
    QByteArray head;
    QByteArray unit;
    switch (shape) {
    case Shape::LongLine:
        head = "[Data]\r\nValue=";
        unit = "0123456789abcdef";
        break;
    case Shape::Sections:
        unit = "[a]\n";
        break;
    case Shape::Keys:
        head = "[Par]\n";
        unit = "k=\n";
        break;
    case Shape::LineFeeds:
        unit = "\n";
        break;
    }
    QByteArray block;
    while (block.size() < (1 << 20))
        block += unit;
    const qint64 blocks = (size - head.size()) / block.size();
    const qint64 rest = (size - head.size() - blocks * block.size()) / unit.size();
    return WriteLargeFile(dir, blocks + 2, [&](qint64 i) -> QByteArray {
        if (i == 0)
            return head;
        return i <= blocks ? block : unit.repeated(rest);
    });
}

void ReportPeak(benchmark::State& state, double startMib, qint64 size) {
    const double peak = StatusMib("VmHWM");
    state.counters["MB"] = double(size) / 1e6;
    state.counters["peak_MB"] = peak * 1.048576;
    state.counters["added_per_file"] = (peak - startMib) * 1048576.0 / double(size);
}

void BM_LoadShape(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = WriteShape(dir, Shape(state.range(0)));
    const qint64 size = QFileInfo(path).size();
    NoWindowHost host;
    SealSettings seal;
    ProgramOptions options;
    ResetPeakMemory();
    const double start = StatusMib("VmRSS");
    for (auto _ : state) {
        LoadSettings(path, seal, options, host);
        benchmark::DoNotOptimize(seal);
    }
    ReportPeak(state, start, size);
    state.SetBytesProcessed(state.iterations() * size);
}

// Each save starts from the file as made: the keys it adds go at the end.
void BM_SaveShape(benchmark::State& state) {
    QTemporaryDir dir;
    const QString made = WriteShape(dir, Shape(state.range(0)));
    const QString path = dir.filePath(QStringLiteral("SAVED.INI"));
    const qint64 size = QFileInfo(made).size();
    NoWindowHost host;
    const SealSettings seal = FullSeal();
    const ProgramOptions options = DefaultOptions();
    ResetPeakMemory();
    const double start = StatusMib("VmRSS");
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        if (!QFile::copy(made, path))
            throw std::runtime_error("cannot copy the shape's file");
        state.ResumeTiming();
        SaveSettings(path, seal, seal, options, host);
    }
    ReportPeak(state, start, size);
    state.SetBytesProcessed(state.iterations() * size);
}

void ShapeArgs(benchmark::internal::Benchmark* b) {
    b->ArgName("shape")->Unit(benchmark::kMillisecond);
    for (const Shape shape : {Shape::LongLine, Shape::Sections, Shape::Keys, Shape::LineFeeds})
        b->Arg(int(shape));
}
BENCHMARK(BM_LoadShape)->Apply(ShapeArgs)->Iterations(3);
BENCHMARK(BM_SaveShape)->Apply(ShapeArgs)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
