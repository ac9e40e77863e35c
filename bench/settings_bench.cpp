// Loading and saving a settings file that holds every key, and loading files
// far larger than any the program writes: 50 MB of sections and keys, and a
// million keys in one section. Their peak memory is best read from outside,
// one benchmark at a time:
//   /usr/bin/time -v build/bench/settings_bench --benchmark_filter=BM_LoadLargeFile
// The shape benchmarks report their own peak: run one at a time, each
// resets the process's peak before its timed loop and reports it as peak_MB,
// and the memory it added over the file's size as added_per_file.
//
// BM_LoadLargeFile has its anchor beside it (BM_LoadLargeFileAnchor, a plain
// program's read of the same file): bench/anchor_ratios.py pairs them.
//
// BM_RenderAgainstLoad runs sealora-render as a program on the 47.5-MB file
// of BM_LoadLargeFile (and on the shapes), against its anchor: LoadSettings
// of the same file in this process, timed in the same iteration so that the
// machine's load falls on both alike. Its counters give the ratios of wall
// and processor time, and the program's peak memory over that of a run on a
// tiny file, per byte of the file (aims: 1.1 and 2). SEALORA_RENDER=path
// measures another build of the program against the same anchor.

#include "code_page.h"
#include "ini_file.h"
#include "seal_settings.h"
#include "settings_file.h"
#include "settings_host.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <iconv.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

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

// About 47.5 MB: the program's four sections (the file `full` holds) first,
// then 100,000 sections of twelve keys with code page 932 text, a blank line
// and a comment each.
QString WriteLargeSettingsFile(const QTemporaryDir& dir, const FullFile& full) {
    QFile stamp(full.path);
    if (!stamp.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the full settings file");
    const QByteArray head = stamp.readAll();
    const QByteArray text = *codepage::EncodeCp932(QStringLiteral("株式会社見本商事 代表印"));
    return WriteLargeFile(dir, 1 + 100000 * 15, [&](qint64 i) -> QByteArray {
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
}

void BM_LoadLargeFile(benchmark::State& state) {
    QTemporaryDir dir;
    FullFile full(false);
    const QString path = WriteLargeSettingsFile(dir, full);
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

// The anchor of BM_LoadLargeFile: the same file read as a plain program
// reads it, `iconv -f CP932 -t UTF-8 | wc -l` in this process (so that
// neither side pays for starting a process): its bytes read, every byte
// converted to UTF-8 a buffer at a time, the lines of the result counted.
void BM_LoadLargeFileAnchor(benchmark::State& state) {
    QTemporaryDir dir;
    FullFile full(false);
    const QString path = WriteLargeSettingsFile(dir, full);
    const qint64 size = QFileInfo(path).size();
    const iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv cannot convert from CP932");
        return;
    }
    std::vector<char> out(64 * 1024);
    qint64 lines = 0;
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot read the large file");
            break;
        }
        QByteArray bytes = file.readAll();
        char* in = bytes.data();
        size_t inLeft = size_t(bytes.size());
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        lines = 0;
        while (inLeft > 0) {
            char* to = out.data();
            size_t outLeft = out.size();
            if (iconv(cd, &in, &inLeft, &to, &outLeft) == size_t(-1) && errno != E2BIG) {
                state.SkipWithError("the large file is no code page 932 text");
                break;
            }
            lines += std::count(out.data(), to, '\n');
        }
        benchmark::DoNotOptimize(lines);
    }
    iconv_close(cd);
    // The file's 1.5 million lines and the head's: the whole file was read.
    if (lines < 1500000)
        state.SkipWithError("the anchor did not read the whole file");
    state.counters["MB"] = double(size) / 1e6;
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_LoadLargeFileAnchor)->Unit(benchmark::kMillisecond)->Iterations(3);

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

#ifdef SEALORA_RENDER_EXE
struct ChildRun {
    bool ok = false;
    double seconds = 0;    // wall time
    double cpuSeconds = 0; // user and system time
    double peakMib = 0;    // maximum resident set
};

double Seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// Runs sealora-render on `settings` to `output`, its messages thrown away,
// with a home and folders of its own in `home`.
ChildRun RunRender(const QString& settings, const QString& output, const QString& home) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (entry.rfind("HOME=", 0) != 0 && entry.rfind("XDG_", 0) != 0 &&
            entry.rfind("QT_QPA_PLATFORM=", 0) != 0)
            env.push_back(entry);
    }
    const std::string h = home.toStdString();
    for (const char* name : {"HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_CACHE_HOME="})
        env.push_back(name + h);
    env.push_back("XDG_RUNTIME_DIR=" + h);
    env.push_back("QT_QPA_PLATFORM=offscreen");
    // SEALORA_RENDER names another build of the program to measure.
    const char* program = std::getenv("SEALORA_RENDER");
    const std::vector<std::string> args{program && *program ? program : SEALORA_RENDER_EXE,
                                        settings.toStdString(), output.toStdString()};
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ChildRun run;
    // The child's peak counts the memory it shared with this process until
    // its exec: this process's own peak is reset to its present size first,
    // or a file loaded here before would be counted as the child's.
    ResetPeakMemory();
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        struct rusage usage {};
        if (::wait4(pid, &status, 0, &usage) == pid) {
            run.seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            run.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
            run.peakMib = double(usage.ru_maxrss) / 1024.0;
            run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

double ProcessCpuSeconds() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// Argument 0: the 47.5-MB file of BM_LoadLargeFile; 1 to 4: the shapes.
void BM_RenderAgainstLoad(benchmark::State& state) {
    QTemporaryDir dir;
    QTemporaryDir home;
    FullFile full(false);
    const QString path = state.range(0) == 0 ? WriteLargeSettingsFile(dir, full)
                                             : WriteShape(dir, Shape(state.range(0) - 1));
    const QString tiny = dir.filePath(QStringLiteral("TINY.INI"));
    if (!QFile::copy(full.path, tiny))
        throw std::runtime_error("cannot copy the full settings file");
    const QString output = dir.filePath(QStringLiteral("seal.png"));
    const qint64 size = QFileInfo(path).size();

    // The program's own peak, without the file: the least of three runs.
    // Its time on that file is what the program costs whatever the file:
    // start-up, drawing, exit.
    double baselineMib = 0, tinySeconds = 0;
    const double ownMib = StatusMib("VmRSS");
    for (int i = 0; i < 3; ++i) {
        const ChildRun run = RunRender(tiny, output, home.path());
        if (!run.ok) {
            state.SkipWithError("sealora-render fails on the tiny file");
            return;
        }
        baselineMib = i == 0 ? run.peakMib : std::min(baselineMib, run.peakMib);
        tinySeconds = i == 0 ? run.seconds : std::min(tinySeconds, run.seconds);
    }

    SealSettings seal;
    ProgramOptions options;
    double renderSeconds = 0, renderCpu = 0, loadSeconds = 0, loadCpu = 0, peakMib = 0;
    bool renderFirst = true;
    for (auto _ : state) {
        ChildRun run;
        double seconds = 0, cpu = 0;
        const auto load = [&] {
            const double cpuStart = ProcessCpuSeconds();
            const auto start = std::chrono::steady_clock::now();
            LoadSettings(path, seal, options, full.host);
            benchmark::DoNotOptimize(seal);
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                          .count();
            cpu = ProcessCpuSeconds() - cpuStart;
        };
        // Each goes first in every other iteration: neither always finds the
        // file in a warmer cache.
        if (!renderFirst)
            load();
        run = RunRender(path, output, home.path());
        if (renderFirst)
            load();
        renderFirst = !renderFirst;
        if (!run.ok) {
            state.SkipWithError("sealora-render failed on the large file");
            return;
        }
        state.SetIterationTime(run.seconds);
        renderSeconds += run.seconds;
        renderCpu += run.cpuSeconds;
        loadSeconds += seconds;
        loadCpu += cpu;
        peakMib = std::max(peakMib, run.peakMib);
    }
    const double n = double(state.iterations());
    state.counters["MB"] = double(size) / 1e6;
    state.counters["render_s"] = renderSeconds / n;
    state.counters["load_s"] = loadSeconds / n;
    state.counters["time_ratio"] = renderSeconds / loadSeconds;
    state.counters["cpu_ratio"] = renderCpu / loadCpu;
    state.counters["tiny_s"] = tinySeconds;
    state.counters["render_MiB"] = peakMib;
    state.counters["baseline_MiB"] = baselineMib;
    // Below the baseline, or the baseline is this process's size, not the
    // program's.
    state.counters["bench_MiB"] = ownMib;
    state.counters["memory_per_file"] = (peakMib - baselineMib) * 1048576.0 / double(size);
}
BENCHMARK(BM_RenderAgainstLoad)
    ->ArgName("file")
    ->DenseRange(0, 4)
    ->UseManualTime()
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
