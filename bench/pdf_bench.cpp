// The seal onto every page of a 3,000-page PDF with sealora-render --onto,
// against qpdf --overlay of the seal's own PDF onto the same file, both run
// as programs in the same benchmark so that the machine's load falls on both
// alike. The counters give each one's time and peak memory (maximum resident
// set, from wait4) and the ratios; the aim is a time ratio of at most 1.2
// and a memory ratio of at most 2.
//
// A scan-like document of 200 pages of about 750 kB each (one large image
// a page, 150 MB in all) is stamped on every page, and the peak memory of
// sealora-render --onto above its own peak on the one-page document of the
// same kind is set against the peak of qpdf --overlay on the large one: the
// document passes through to its file and is never held whole, so the aim
// is a ratio of at most 2, for the same document down the signed path too.
//
// An office's batch: 100 one-page invoices stamped in one run of
// sealora-render --onto ... --output-folder, against 100 runs of qpdf
// --overlay of the seal's PDF onto the same files, one per file as a script
// would do it. The aim is a time ratio of at most 1.
//
// The same file signed once by pdfsig (a throwaway certificate in an NSS
// database of the benchmark's own) takes the other path: the seal appended
// to it as annotations, in an incremental update. It is measured against
// the same qpdf --overlay of the unsigned file, and its growth is reported.
#include "pdf_fixtures.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

using namespace sealora::test;

constexpr int PageCount = 3000;

struct ChildRun {
    bool ok = false;
    double seconds = 0;
    double peakMiB = 0;
    double floorMiB = 0;
};

// A child started by posix_spawn runs on the benchmark's own memory until
// its exec, and the kernel counts that memory's peak in the child's
// ru_maxrss. The benchmark's peak is reset to what it holds now (and what
// it does not hold is given back) just before each start, and that floor
// is reported beside the peaks: a peak close to it would say nothing.
double ResetOwnPeakMiB() {
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

// Runs a program to its end, its output thrown away, and measures it.
ChildRun Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ChildRun run;
    run.floorMiB = ResetOwnPeakMiB();
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        struct rusage usage {};
        if (::wait4(pid, &status, 0, &usage) == pid) {
            run.seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            run.peakMiB = double(usage.ru_maxrss) / 1024.0;
            run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

void BM_OntoEveryPageAgainstQpdfOverlay(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string input = folder + "/long.pdf";
    const std::string seal = folder + "/seal.pdf";
    FixtureDocument doc;
    doc.pages.assign(PageCount, FixturePage{});
    doc.extras = false;
    WriteFile(QString::fromStdString(input), BuildPdf(doc));
    if (!Run({SEALORA_RENDER_EXE, SEALORA_SETTINGS, seal}).ok) {
        state.SkipWithError("sealora-render cannot draw the seal's PDF");
        return;
    }
    const std::vector<std::string> ours{
        SEALORA_RENDER_EXE,  "--onto", input, "--page", "all", SEALORA_SETTINGS,
        folder + "/ours.pdf"};
    const std::vector<std::string> theirs{
        "qpdf", input, "--overlay", seal, "--from=", "--repeat=1", "--", folder + "/theirs.pdf"};
    double oursSeconds = 0, theirSeconds = 0, oursPeak = 0, theirPeak = 0, floor = 0;
    for (auto _ : state) {
        const ChildRun a = Run(ours);
        const ChildRun b = Run(theirs);
        if (!a.ok || !b.ok) {
            state.SkipWithError(a.ok ? "qpdf --overlay failed" : "sealora-render --onto failed");
            return;
        }
        state.SetIterationTime(a.seconds);
        oursSeconds += a.seconds;
        theirSeconds += b.seconds;
        oursPeak = std::max(oursPeak, a.peakMiB);
        theirPeak = std::max(theirPeak, b.peakMiB);
        floor = std::max({floor, a.floorMiB, b.floorMiB});
    }
    const double n = double(state.iterations());
    state.counters["ours_s"] = oursSeconds / n;
    state.counters["qpdf_s"] = theirSeconds / n;
    state.counters["time_ratio"] = oursSeconds / theirSeconds;
    state.counters["ours_MiB"] = oursPeak;
    state.counters["qpdf_MiB"] = theirPeak;
    state.counters["memory_ratio"] = oursPeak / theirPeak;
    state.counters["floor_MiB"] = floor;
}
BENCHMARK(BM_OntoEveryPageAgainstQpdfOverlay)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

constexpr int BatchFiles = 100;

void BM_OntoHundredInvoicesAgainstQpdfOverlayEach(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string seal = folder + "/seal.pdf";
    const std::string outputs = folder + "/stamped";
    QDir(dir.path()).mkdir(QStringLiteral("stamped"));
    FixtureDocument doc;
    doc.extras = false;
    const QByteArray invoice = BuildPdf(doc);
    std::vector<std::string> ours{SEALORA_RENDER_EXE};
    std::vector<std::vector<std::string>> theirs;
    for (int i = 0; i < BatchFiles; ++i) {
        const std::string input = folder + "/invoice-" + std::to_string(i) + ".pdf";
        WriteFile(QString::fromStdString(input), invoice);
        ours.insert(ours.end(), {"--onto", input});
        theirs.push_back({"qpdf", input, "--overlay", seal, "--from=", "--repeat=1", "--",
                          outputs + "/qpdf-" + std::to_string(i) + ".pdf"});
    }
    ours.insert(ours.end(), {"--output-folder", outputs, SEALORA_SETTINGS});
    if (!Run({SEALORA_RENDER_EXE, SEALORA_SETTINGS, seal}).ok) {
        state.SkipWithError("sealora-render cannot draw the seal's PDF");
        return;
    }
    double oursSeconds = 0, theirSeconds = 0, oursPeak = 0, theirPeak = 0, floor = 0;
    for (auto _ : state) {
        const ChildRun a = Run(ours);
        double each = 0;
        bool done = a.ok;
        for (const std::vector<std::string>& run : theirs) {
            const ChildRun b = Run(run);
            done = done && b.ok;
            each += b.seconds;
            theirPeak = std::max(theirPeak, b.peakMiB);
            floor = std::max(floor, b.floorMiB);
        }
        if (!done) {
            state.SkipWithError(a.ok ? "qpdf --overlay failed" : "sealora-render --onto failed");
            return;
        }
        state.SetIterationTime(a.seconds);
        oursSeconds += a.seconds;
        theirSeconds += each;
        oursPeak = std::max(oursPeak, a.peakMiB);
        floor = std::max(floor, a.floorMiB);
    }
    const double n = double(state.iterations());
    state.counters["ours_s"] = oursSeconds / n;
    state.counters["qpdf_s"] = theirSeconds / n;
    state.counters["time_ratio"] = oursSeconds / theirSeconds;
    state.counters["ours_MiB"] = oursPeak;
    state.counters["qpdf_MiB"] = theirPeak;
    state.counters["floor_MiB"] = floor;
}
BENCHMARK(BM_OntoHundredInvoicesAgainstQpdfOverlayEach)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Writes a document of `pages` pages, each one uncompressed grey image of
// `imageBytes` bytes of noise that fills it, straight to the file: the
// benchmark itself holds no more than one image, so that its own memory,
// which a child counts until its exec, stays out of the children's peaks.
bool WriteScanLikePdf(const std::string& path, int pages, int imageBytes,
                      bool claimsSignatures = false) {
    std::ofstream out(path, std::ios::binary);
    std::vector<long long> offsets;
    const auto object = [&](const std::string& text) {
        offsets.push_back(static_cast<long long>(out.tellp()));
        out << offsets.size() << " 0 obj\n" << text << "\nendobj\n";
    };
    out << "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    // 1 catalog, 2 pages, then a page, its content and its image each.
    std::string kids;
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(3 + 3 * i) + " 0 R ";
    // SigFlags alone send the stamp down the signed path: the seal as an
    // annotation appended after the file's own bytes.
    object(claimsSignatures
               ? "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /SigFlags 3 >> >>"
               : "<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    const int width = 1000;
    const int height = imageBytes / width;
    const std::string content = "q 595.276 0 0 841.89 0 0 cm /Im0 Do Q";
    std::string noise(size_t(width) * size_t(height), '\0');
    unsigned long long state = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < pages; ++i) {
        const int page = 3 + 3 * i;
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276 841.89] /Contents " +
               std::to_string(page + 1) + " 0 R /Resources << /XObject << /Im0 " +
               std::to_string(page + 2) + " 0 R >> >> >>");
        object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
               "\nendstream");
        for (char& byte : noise) {
            // xorshift64: scanned paper compresses little, and neither does this.
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            byte = char(state >> 56);
        }
        offsets.push_back(static_cast<long long>(out.tellp()));
        out << offsets.size() << " 0 obj\n<< /Type /XObject /Subtype /Image /Width " << width
            << " /Height " << height << " /ColorSpace /DeviceGray /BitsPerComponent 8 /Length "
            << noise.size() << " >>\nstream\n";
        out.write(noise.data(), std::streamsize(noise.size()));
        out << "\nendstream\nendobj\n";
    }
    const long long xref = static_cast<long long>(out.tellp());
    out << "xref\n0 " << offsets.size() + 1 << "\n0000000000 65535 f \n";
    char line[32];
    for (long long offset : offsets) {
        std::snprintf(line, sizeof line, "%010lld 00000 n \n", offset);
        out << line;
    }
    out << "trailer\n<< /Size " << offsets.size() + 1 << " /Root 1 0 R >>\nstartxref\n"
        << xref << "\n%%EOF\n";
    return bool(out);
}

void BM_OntoLargeScanPeakMemoryAgainstQpdfOverlay(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string large = folder + "/scan.pdf";
    const std::string one = folder + "/one.pdf";
    const std::string seal = folder + "/seal.pdf";
    constexpr int ImageBytes = 750 * 1000;
    const std::string signedLarge = folder + "/signed.pdf";
    if (!WriteScanLikePdf(large, 200, ImageBytes) || !WriteScanLikePdf(one, 1, ImageBytes) ||
        !WriteScanLikePdf(signedLarge, 200, ImageBytes, true)) {
        state.SkipWithError("cannot write the scan-like documents");
        return;
    }
    if (!Run({SEALORA_RENDER_EXE, SEALORA_SETTINGS, seal}).ok) {
        state.SkipWithError("sealora-render cannot draw the seal's PDF");
        return;
    }
    const auto ours = [&](const std::string& input) {
        return std::vector<std::string>{
            SEALORA_RENDER_EXE,  "--onto", input, "--page", "all", SEALORA_SETTINGS,
            folder + "/ours.pdf"};
    };
    const std::vector<std::string> theirs{
        "qpdf", large, "--overlay", seal, "--from=", "--repeat=1", "--", folder + "/theirs.pdf"};
    double oursPeak = 0, onePeak = 0, theirPeak = 0, signedPeak = 0, oursSeconds = 0,
           theirSeconds = 0, floor = 0;
    for (auto _ : state) {
        const ChildRun a = Run(ours(large));
        const ChildRun base = Run(ours(one));
        const ChildRun b = Run(theirs);
        const ChildRun appended = Run(ours(signedLarge));
        if (!a.ok || !base.ok || !b.ok || !appended.ok) {
            state.SkipWithError(b.ok ? "sealora-render --onto failed" : "qpdf --overlay failed");
            return;
        }
        state.SetIterationTime(a.seconds);
        oursSeconds += a.seconds;
        theirSeconds += b.seconds;
        oursPeak = std::max(oursPeak, a.peakMiB);
        onePeak = std::max(onePeak, base.peakMiB);
        theirPeak = std::max(theirPeak, b.peakMiB);
        signedPeak = std::max(signedPeak, appended.peakMiB);
        floor = std::max({floor, a.floorMiB, base.floorMiB, b.floorMiB, appended.floorMiB});
    }
    const double n = double(state.iterations());
    state.counters["input_MB"] = double(QFileInfo(QString::fromStdString(large)).size()) / 1e6;
    state.counters["ours_s"] = oursSeconds / n;
    state.counters["qpdf_s"] = theirSeconds / n;
    state.counters["ours_MiB"] = oursPeak;
    state.counters["ours_one_page_MiB"] = onePeak;
    state.counters["qpdf_MiB"] = theirPeak;
    state.counters["memory_ratio"] = (oursPeak - onePeak) / theirPeak;
    state.counters["ours_signed_MiB"] = signedPeak;
    state.counters["signed_memory_ratio"] = (signedPeak - onePeak) / theirPeak;
    state.counters["floor_MiB"] = floor;
}
BENCHMARK(BM_OntoLargeScanPeakMemoryAgainstQpdfOverlay)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// A signing certificate of its own in `folder`/nss; the NSS directory for
// pdfsig, or empty when certutil fails.
std::string MakeNssDatabase(const std::string& folder) {
    const std::string nss = "sql:" + folder + "/nss";
    QDir(QString::fromStdString(folder)).mkdir(QStringLiteral("nss"));
    const std::string noise = folder + "/noise";
    WriteFile(
        QString::fromStdString(noise),
        QCryptographicHash::hash(QByteArray::fromStdString(folder), QCryptographicHash::Sha512)
            .repeated(8));
    if (!Run({"certutil", "-N", "-d", nss, "--empty-password"}).ok ||
        !Run({"certutil", "-S", "-n", "bench", "-s", "CN=Sealora Bench", "-x", "-t", "CT,C,C", "-k",
              "rsa", "-g", "2048", "-v", "12", "-d", nss, "-z", noise})
             .ok)
        return {};
    return nss;
}

void BM_OntoEveryPageOfASignedFile(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string plain = folder + "/long.pdf";
    const std::string input = folder + "/signed.pdf";
    const std::string seal = folder + "/seal.pdf";
    FixtureDocument doc;
    doc.pages.assign(PageCount, FixturePage{});
    doc.extras = false;
    WriteFile(QString::fromStdString(plain), BuildPdf(doc));
    if (!Run({SEALORA_RENDER_EXE, SEALORA_SETTINGS, seal}).ok) {
        state.SkipWithError("sealora-render cannot draw the seal's PDF");
        return;
    }
    const std::string nss = MakeNssDatabase(folder);
    if (nss.empty() ||
        !Run({"pdfsig", "-add-signature", "-nssdir", nss, "-nick", "bench", plain, input}).ok) {
        state.SkipWithError("certutil or pdfsig cannot sign the file");
        return;
    }
    const std::string output = folder + "/ours.pdf";
    const std::vector<std::string> ours{SEALORA_RENDER_EXE, "--onto", input, "--page", "all",
                                        SEALORA_SETTINGS,   output};
    const std::vector<std::string> theirs{
        "qpdf", plain, "--overlay", seal, "--from=", "--repeat=1", "--", folder + "/theirs.pdf"};
    double oursSeconds = 0, theirSeconds = 0, oursPeak = 0, theirPeak = 0, floor = 0;
    for (auto _ : state) {
        const ChildRun a = Run(ours);
        const ChildRun b = Run(theirs);
        if (!a.ok || !b.ok) {
            state.SkipWithError(a.ok ? "qpdf --overlay failed" : "sealora-render --onto failed");
            return;
        }
        state.SetIterationTime(a.seconds);
        oursSeconds += a.seconds;
        theirSeconds += b.seconds;
        oursPeak = std::max(oursPeak, a.peakMiB);
        theirPeak = std::max(theirPeak, b.peakMiB);
        floor = std::max({floor, a.floorMiB, b.floorMiB});
    }
    const double n = double(state.iterations());
    state.counters["ours_s"] = oursSeconds / n;
    state.counters["qpdf_s"] = theirSeconds / n;
    state.counters["time_ratio"] = oursSeconds / theirSeconds;
    state.counters["ours_MiB"] = oursPeak;
    state.counters["qpdf_MiB"] = theirPeak;
    state.counters["memory_ratio"] = oursPeak / theirPeak;
    state.counters["floor_MiB"] = floor;
    state.counters["appended_kB"] = double(QFileInfo(QString::fromStdString(output)).size() -
                                           QFileInfo(QString::fromStdString(input)).size()) /
                                    1024.0;
}
BENCHMARK(BM_OntoEveryPageOfASignedFile)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
