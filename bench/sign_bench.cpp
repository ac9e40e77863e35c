// A one-page invoice signed with a PKCS#12 key, as a user's script signs
// it: sealora-render --onto --sign at B-B against poppler's pdfsig
// -add-signature with the same key (the same .p12 imported into an NSS
// database of the benchmark's own), both run as programs in the same
// benchmark so that the machine's load falls on both alike. The counters
// give each one's time and how much each adds to the file; the aims are a
// time ratio of at most 1 and a growth ratio of at most 0.1 (pdfsig embeds
// a font for its appearance; the seal is a few drawn paths).
//
// The key is the signing tests' own (tests/sign: make_pki.sh and
// sign_test_server, which answers for the OCSP responder, the CRLs and the
// timestamp authority on 127.0.0.1), so a B-B signature here pays for the
// revocation check sealora-render makes before it signs, as it would with a
// real company certificate, and pdfsig makes none. The second row signs at
// B-T with the same local timestamp authority and sets it against B-B.
// Beside the times, each program's processor time (from wait4) leaves out
// what it waits on the services, and the timestamp authority's own answer
// to a like request, asked with curl, shows how much of B-T is the service.
// pdfsig 22.12 signs only as adbe.pkcs7.detached (its -etsi is refused with
// -add-signature); sealora-render signs as ETSI.CAdES.detached.
//
// The third row is a run of 100 one-page invoices: one sealora-render that
// signs them all into --output-folder at B-B, the password read once and the
// seal drawn once, against 100 runs of pdfsig -add-signature; the aim is a
// time ratio of at most 0.5.
//
// Neither program is compared before the files they make pass pdfsig's own
// check with the test root trusted, and --verify finds B-T where it should.
#include "pdf_fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

using namespace sealora::test;

struct ChildRun {
    bool ok = false;
    double seconds = 0;
    double cpuSeconds = 0; // the child's own user and system time
};

// Runs a program to its end, its output thrown away, and times it from the
// start to wait4's return; wait4 also gives the processor time it used.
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
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        struct rusage usage {};
        if (::wait4(pid, &status, 0, &usage) == pid) {
            run.seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const auto toSeconds = [](const timeval& t) {
                return double(t.tv_sec) + double(t.tv_usec) / 1e6;
            };
            run.cpuSeconds = toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
            run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

// The test PKI, its server, the NSS database and the invoice, made once for
// the whole program in a temporary folder that is also the children's home.
struct SigningSetup {
    QTemporaryDir root;
    QProcess server;
    QString dir;
    int port = 0;
    QString error; // empty when everything is ready

    std::string Path(const QString& name) const { return (dir + u'/' + name).toStdString(); }
    std::string Url(const char* path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
    std::string Nss() const { return "sql:" + Path(QStringLiteral("nss")); }

    SigningSetup() { error = Make(); }
    ~SigningSetup() {
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished(10000);
        }
    }

    QString Make() {
        if (!root.isValid())
            return QStringLiteral("no temporary folder");
        const QString home = root.filePath(QStringLiteral("home"));
        dir = root.filePath(QStringLiteral("pki"));
        QDir().mkpath(home + QStringLiteral("/.config"));
        QDir().mkpath(dir + QStringLiteral("/nss"));
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));

        // The openssl commands behind the server talk on standard error.
        server.setStandardErrorFile(QProcess::nullDevice());
        server.start(QStringLiteral(SIGN_TEST_SERVER), {dir});
        if (!server.waitForStarted(10000) || !server.waitForReadyRead(10000))
            return QStringLiteral("sign_test_server does not start");
        port = server.readLine().trimmed().toInt();
        if (port <= 0)
            return QStringLiteral("sign_test_server names no port");
        const auto must = [](const QString& program, const QStringList& args) {
            const ToolRun run = RunTool(program, args);
            return run.exitCode == 0 ? QString()
                                     : program + u' ' + args.join(u' ') + QStringLiteral(": ") +
                                           QString::fromLocal8Bit(run.out + run.errors);
        };
        QString failed = must(QStringLiteral("bash"),
                              {QStringLiteral(MAKE_PKI_SCRIPT), dir, QString::number(port)});
        if (!failed.isEmpty())
            return failed;
        // The fixture's seal key under a nickname of its own, for pdfsig
        // -nick; this one file is the key of both programs.
        const QString pass = dir + QStringLiteral("/pass.txt");
        const QString p12 = dir + QStringLiteral("/bench.p12");
        const QString nss = QString::fromStdString(Nss());
        if (!WriteFile(pass, "fixture-pass\n"))
            return QStringLiteral("cannot write the password file");
        for (const auto& [program, args] : std::vector<std::pair<QString, QStringList>>{
                 {"openssl",
                  {"pkcs12", "-export", "-inkey", dir + "/seal.key", "-in", dir + "/seal.pem",
                   "-certfile", dir + "/chain.pem", "-name", "bench", "-passout", "file:" + pass,
                   "-out", p12}},
                 {"certutil", {"-N", "--empty-password", "-d", nss}},
                 {"certutil",
                  {"-A", "-n", "root", "-t", "CT,C,C", "-i", dir + "/root.pem", "-d", nss}},
                 {"pk12util", {"-i", p12, "-d", nss, "-w", pass}},
             }) {
            failed = must(program, args);
            if (!failed.isEmpty())
                return failed;
        }
        FixtureDocument invoice;
        invoice.extras = false;
        if (!WriteFile(dir + QStringLiteral("/invoice.pdf"), BuildPdf(invoice)))
            return QStringLiteral("cannot write the invoice");
        return {};
    }

    std::vector<std::string> Ours(const std::string& output, const char* level,
                                  bool tsa = false) const {
        std::vector<std::string> args{SEALORA_RENDER_EXE,
                                      "--onto",
                                      Path(QStringLiteral("invoice.pdf")),
                                      "--sign",
                                      Path(QStringLiteral("bench.p12")),
                                      "--key-password-file",
                                      Path(QStringLiteral("pass.txt")),
                                      "--level",
                                      level};
        if (tsa)
            args.insert(args.end(), {"--tsa", Url("/tsa")});
        args.insert(args.end(), {SEALORA_SETTINGS, output});
        return args;
    }

    // pdfsig signing `input` (the invoice when empty) into `output`.
    std::vector<std::string> Pdfsig(const std::string& output, std::string input = {}) const {
        if (input.empty())
            input = Path(QStringLiteral("invoice.pdf"));
        return {"pdfsig", "-add-signature", "-nssdir", Nss(), "-nick", "bench", input, output};
    }

    // Empty when pdfsig finds the signature of `path` valid and its
    // certificate trusted (the NSS database trusts the test root).
    QString PdfsigFault(const std::string& path) const {
        const ToolRun run = RunTool(QStringLiteral("pdfsig"),
                                    {QStringLiteral("-nssdir"), QString::fromStdString(Nss()),
                                     QString::fromStdString(path)});
        return run.out.contains("Signature is Valid") && run.out.contains("Certificate is Trusted")
                   ? QString()
                   : QString::fromStdString(path) + QStringLiteral(": ") +
                         QString::fromUtf8(run.out);
    }

    // `count` copies of the invoice under names of their own in `folder`,
    // and an empty folder beside it for the signed copies; their paths.
    std::vector<std::string> Invoices(const QString& folder, int count) const {
        const QString in = dir + u'/' + folder;
        QDir(in).removeRecursively();
        QDir(in + QStringLiteral("-out")).removeRecursively();
        QDir().mkpath(in + QStringLiteral("-out"));
        std::vector<std::string> paths;
        if (!QDir().mkpath(in))
            return paths;
        for (int i = 0; i < count; ++i) {
            const QString path =
                in + QStringLiteral("/invoice-%1.pdf").arg(i, 3, 10, QLatin1Char('0'));
            if (!QFile::copy(dir + QStringLiteral("/invoice.pdf"), path))
                return {};
            paths.push_back(path.toStdString());
        }
        return paths;
    }

    qint64 Growth(const std::string& output) const {
        return QFileInfo(QString::fromStdString(output)).size() -
               QFileInfo(dir + QStringLiteral("/invoice.pdf")).size();
    }
};

std::unique_ptr<SigningSetup> g_setup;

const SigningSetup* Setup(benchmark::State& state) {
    if (!g_setup)
        g_setup = std::make_unique<SigningSetup>();
    if (!g_setup->error.isEmpty()) {
        state.SkipWithError(g_setup->error.toStdString().c_str());
        return nullptr;
    }
    return g_setup.get();
}

void BM_SignInvoiceAtBBAgainstPdfsig(benchmark::State& state) {
    const SigningSetup* setup = Setup(state);
    if (!setup)
        return;
    const std::string oursOut = setup->Path(QStringLiteral("ours-bb.pdf"));
    const std::string theirsOut = setup->Path(QStringLiteral("pdfsig.pdf"));
    const std::vector<std::string> ours = setup->Ours(oursOut, "B-B");
    const std::vector<std::string> theirs = setup->Pdfsig(theirsOut);
    if (!Run(ours).ok || !Run(theirs).ok) {
        state.SkipWithError(
            "sealora-render --sign or pdfsig -add-signature cannot sign the invoice");
        return;
    }
    for (const std::string& made : {oursOut, theirsOut}) {
        const QString fault = setup->PdfsigFault(made);
        if (!fault.isEmpty()) {
            state.SkipWithError(fault.toStdString().c_str());
            return;
        }
    }
    double oursSeconds = 0, theirSeconds = 0, oursCpu = 0, theirCpu = 0;
    for (auto _ : state) {
        const ChildRun a = Run(ours);
        const ChildRun b = Run(theirs);
        if (!a.ok || !b.ok) {
            state.SkipWithError(a.ok ? "pdfsig -add-signature failed"
                                     : "sealora-render --sign failed");
            return;
        }
        state.SetIterationTime(a.seconds);
        oursSeconds += a.seconds;
        theirSeconds += b.seconds;
        oursCpu += a.cpuSeconds;
        theirCpu += b.cpuSeconds;
    }
    const double n = double(state.iterations());
    const double oursGrowth = double(setup->Growth(oursOut));
    const double theirGrowth = double(setup->Growth(theirsOut));
    state.counters["ours_s"] = oursSeconds / n;
    state.counters["pdfsig_s"] = theirSeconds / n;
    state.counters["time_ratio"] = oursSeconds / theirSeconds;
    // Without the time sealora-render waits on the OCSP responder and the CRLs.
    state.counters["ours_cpu_s"] = oursCpu / n;
    state.counters["pdfsig_cpu_s"] = theirCpu / n;
    state.counters["cpu_ratio"] = oursCpu / theirCpu;
    state.counters["ours_growth_kB"] = oursGrowth / 1024.0;
    state.counters["pdfsig_growth_kB"] = theirGrowth / 1024.0;
    state.counters["growth_ratio"] = oursGrowth / theirGrowth;
}
BENCHMARK(BM_SignInvoiceAtBBAgainstPdfsig)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

void BM_SignInvoiceAtBTWithLocalTsa(benchmark::State& state) {
    const SigningSetup* setup = Setup(state);
    if (!setup)
        return;
    const std::string timestamped = setup->Path(QStringLiteral("ours-bt.pdf"));
    const std::string basic = setup->Path(QStringLiteral("ours-bb.pdf"));
    const std::vector<std::string> bt = setup->Ours(timestamped, "B-T", true);
    const std::vector<std::string> bb = setup->Ours(basic, "B-B");
    if (!Run(bt).ok || !Run(bb).ok) {
        state.SkipWithError("sealora-render --sign cannot sign the invoice at B-T or B-B");
        return;
    }
    QString fault = setup->PdfsigFault(timestamped);
    const ToolRun verify = RunTool(
        QStringLiteral(SEALORA_RENDER_EXE),
        {QStringLiteral("--verify"), QString::fromStdString(timestamped), QStringLiteral("--trust"),
         QString::fromStdString(setup->Path(QStringLiteral("root.pem")))});
    if (fault.isEmpty() && !verify.out.contains("PAdES level: B-T\n"))
        fault = QStringLiteral("--verify does not find B-T: ") + QString::fromUtf8(verify.out);
    if (!fault.isEmpty()) {
        state.SkipWithError(fault.toStdString().c_str());
        return;
    }
    // The timestamp authority's own answer to a request like ours, asked
    // with curl: most of what B-T adds is this local service's openssl run.
    const std::string query = setup->Path(QStringLiteral("bench.tsq"));
    const std::vector<std::string> ask{"curl",
                                       "-sf",
                                       "--data-binary",
                                       "@" + query,
                                       "-H",
                                       "Content-Type: application/timestamp-query",
                                       setup->Url("/tsa"),
                                       "-o",
                                       setup->Path(QStringLiteral("bench.tsr"))};
    const bool curl =
        Run({"openssl", "ts", "-query", "-data", setup->Path(QStringLiteral("invoice.pdf")),
             "-sha256", "-cert", "-out", query})
            .ok &&
        Run(ask).ok;
    double btSeconds = 0, bbSeconds = 0, tsaSeconds = 0, btCpu = 0;
    for (auto _ : state) {
        const ChildRun a = Run(bt);
        const ChildRun b = Run(bb);
        if (curl)
            tsaSeconds += Run(ask).seconds;
        if (!a.ok || !b.ok) {
            state.SkipWithError(a.ok ? "sealora-render --sign at B-B failed"
                                     : "sealora-render --sign at B-T failed");
            return;
        }
        state.SetIterationTime(a.seconds);
        btSeconds += a.seconds;
        bbSeconds += b.seconds;
        btCpu += a.cpuSeconds;
    }
    const double n = double(state.iterations());
    state.counters["bt_s"] = btSeconds / n;
    state.counters["bb_s"] = bbSeconds / n;
    state.counters["bt_to_bb_ratio"] = btSeconds / bbSeconds;
    state.counters["bt_cpu_s"] = btCpu / n;
    if (curl)
        state.counters["tsa_round_trip_s"] = tsaSeconds / n;
    state.counters["bt_growth_kB"] = double(setup->Growth(timestamped)) / 1024.0;
}
BENCHMARK(BM_SignInvoiceAtBTWithLocalTsa)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

void BM_SignHundredInvoicesInOneRunAgainstPdfsigRuns(benchmark::State& state) {
    const SigningSetup* setup = Setup(state);
    if (!setup)
        return;
    constexpr int Count = 100;
    const std::vector<std::string> inputs = setup->Invoices(QStringLiteral("batch"), Count);
    if (inputs.size() != size_t(Count)) {
        state.SkipWithError("cannot copy the invoices");
        return;
    }
    const std::string folder = setup->Path(QStringLiteral("batch-out"));
    std::vector<std::string> ours{SEALORA_RENDER_EXE};
    for (const std::string& input : inputs)
        ours.insert(ours.end(), {"--onto", input});
    ours.insert(ours.end(), {"--sign", setup->Path(QStringLiteral("bench.p12")),
                             "--key-password-file", setup->Path(QStringLiteral("pass.txt")),
                             "--level", "B-B", "--output-folder", folder, SEALORA_SETTINGS});
    std::vector<std::vector<std::string>> theirs;
    for (int i = 0; i < Count; ++i) {
        theirs.push_back(setup->Pdfsig(
            setup->Path(QStringLiteral("batch-out/pdfsig-%1.pdf").arg(i, 3, 10, QLatin1Char('0'))),
            inputs[size_t(i)]));
    }
    const auto runTheirs = [&theirs](double* seconds, double* cpu) {
        for (const std::vector<std::string>& run : theirs) {
            const ChildRun b = Run(run);
            if (!b.ok)
                return false;
            *seconds += b.seconds;
            *cpu += b.cpuSeconds;
        }
        return true;
    };
    double ignored = 0;
    if (!Run(ours).ok || !runTheirs(&ignored, &ignored)) {
        state.SkipWithError("sealora-render --sign or pdfsig -add-signature cannot sign the "
                            "invoices");
        return;
    }
    // Every file either program made passes pdfsig's check.
    for (int i = 0; i < Count; ++i) {
        const QString number = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        for (const QString& name : {QStringLiteral("batch-out/invoice-%1_押印.pdf").arg(number),
                                    QStringLiteral("batch-out/pdfsig-%1.pdf").arg(number)}) {
            const QString fault = setup->PdfsigFault(setup->Path(name));
            if (!fault.isEmpty()) {
                state.SkipWithError(fault.toStdString().c_str());
                return;
            }
        }
    }
    double oursSeconds = 0, theirSeconds = 0, oursCpu = 0, theirCpu = 0;
    for (auto _ : state) {
        const ChildRun a = Run(ours);
        if (!a.ok || !runTheirs(&theirSeconds, &theirCpu)) {
            state.SkipWithError(a.ok ? "pdfsig -add-signature failed"
                                     : "sealora-render --sign failed");
            return;
        }
        state.SetIterationTime(a.seconds);
        oursSeconds += a.seconds;
        oursCpu += a.cpuSeconds;
    }
    const double n = double(state.iterations());
    state.counters["files"] = Count;
    state.counters["ours_s"] = oursSeconds / n;
    state.counters["pdfsig_s"] = theirSeconds / n;
    state.counters["time_ratio"] = oursSeconds / theirSeconds;
    state.counters["ours_cpu_s"] = oursCpu / n;
    state.counters["pdfsig_cpu_s"] = theirCpu / n;
    state.counters["cpu_ratio"] = oursCpu / theirCpu;
}
BENCHMARK(BM_SignHundredInvoicesInOneRunAgainstPdfsigRuns)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

// The server and the PKI outlive every row and go before the program ends.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    g_setup.reset();
    benchmark::Shutdown();
    return 0;
}
