// sealora-render and the ledger, as a user runs it: a drawing from a file
// that turns the ledger on adds a line, --ledger --check says whether the
// chain is whole, and a full disk leaves both the drawing and the ledger
// whole.
#include "digest.h"
#include "ledger.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sealora::ledger {
namespace {

QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT returns from this helper only, not from the test that called it.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A status of -1 means that the program did not finish in time or was ended by a signal.
struct Ran {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the real program with XDG_DATA_HOME pointing into a temporary folder, so the tests do not
// write to the user's own ledger. `ledger` has to match the place the program derives from that
// variable.
class RenderLedgerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString data = dir.filePath(QStringLiteral("data"));
    QString ledger = data + QStringLiteral("/sealora/ledger.jsonl");
    QString settings = dir.filePath(QStringLiteral("社印.STP"));

    void SetUp() override {
        // UTF-8 with its mark, as Notepad saves it: a file the program reads.
        WriteBytes(settings, "\xEF\xBB\xBF[Par]\r\n押印記録=1\r\n[文字]\r\n11=印\r\n");
    }

    // Runs the program to its end and collects its exit code and both outputs. With a limit, the
    // child cannot grow any file past that size, be it the drawing or the ledger.
    Ran Render(const QStringList& arguments, rlim_t fileSizeLimit = RLIM_INFINITY) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        process.setProcessEnvironment(env);
        if (fileSizeLimit != RLIM_INFINITY)
            process.setChildProcessModifier([fileSizeLimit] {
                // Runs in the child between fork and exec, where only async-signal-safe calls are
                // allowed. Ignoring the signal makes an oversized write fail with an error and not
                // end the program.
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{fileSizeLimit, fileSizeLimit};
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                    ::_exit(125);
            });
        process.start(QStringLiteral(SEALORA_RENDER), arguments);
        Ran ran;
        // Also the way out when the program could not be started: `ran` keeps its status of -1,
        // which no test accepts.
        if (!process.waitForFinished(60000))
            return ran;
        ran.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        ran.out = process.readAllStandardOutput();
        ran.err = process.readAllStandardError();
        return ran;
    }
};

// Two drawings, a PNG with a reason and an SVG without one, must give two chained lines. The PNG's
// line is then compared with digests worked out here from the files on disk.
TEST_F(RenderLedgerTest, EachDrawingAddsALineWithItsReasonAndDigests) {
    const QString png = dir.filePath(QStringLiteral("seal.png"));
    ASSERT_EQ(
        Render({QStringLiteral("--reason"), QStringLiteral("見積書 No.7"), settings, png}).status,
        0);
    ASSERT_EQ(Render({settings, dir.filePath(QStringLiteral("seal.svg"))}).status, 0);
    const Contents read = Read(ledger);
    EXPECT_FALSE(read.broken);
    ASSERT_EQ(read.entries.size(), 2u);
    const Entry& first = read.entries[0].second;
    EXPECT_EQ(first.kind, QStringLiteral("角印"));
    EXPECT_EQ(first.action, Action::Image);
    EXPECT_EQ(first.file, png);
    EXPECT_EQ(first.reason, QStringLiteral("見積書 No.7"));
    // The output digest covers the drawing's bytes as they ended up in the file.
    EXPECT_EQ(first.output, Sha256Hex(ReadBytes(png)));
    EXPECT_EQ(first.seal,
              SealSettingsDigest(IniDocument::FromBytes(ReadBytes(settings)), SealKind::Square));

    const Ran listed = Render({QStringLiteral("--ledger")});
    EXPECT_EQ(listed.status, 0);
    // One line for each entry, beginning with its line number and a tab.
    EXPECT_EQ(listed.out.count('\n'), 2);
    EXPECT_TRUE(listed.out.startsWith("1\t")) << listed.out.constData();
    EXPECT_TRUE(listed.out.contains("見積書 No.7"));
    EXPECT_EQ(Render({QStringLiteral("--ledger"), QStringLiteral("--check")}).status, 0);
}

// With the switch at 0 the ledger must not even be created. The file has no byte order mark, so it
// is read as code page 932.
TEST_F(RenderLedgerTest, AFileWithoutTheSwitchAddsNothing) {
    WriteBytes(settings, "[Par]\r\n\x89\x9f\x88\xf3\x8b\x4c\x98\x5e=0\r\n"); // 押印記録=0 in CP932
    ASSERT_EQ(Render({settings, dir.filePath(QStringLiteral("seal.png"))}).status, 0);
    EXPECT_FALSE(QFile::exists(ledger));
}

TEST_F(RenderLedgerTest, CheckNamesTheFirstBadLineAndFails) {
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Render({settings, dir.filePath(QStringLiteral("seal.png"))}).status, 0);
    QList<QByteArray> lines = ReadBytes(ledger).split('\n');
    lines.removeAt(0);
    WriteBytes(ledger, lines.join('\n'));
    const Ran checked = Render({QStringLiteral("--ledger"), QStringLiteral("--check")});
    EXPECT_EQ(checked.status, 1);
    EXPECT_TRUE(checked.err.contains("line 1:")) << checked.err.constData();
    EXPECT_EQ(checked.err.count('\n'), 1);
    EXPECT_TRUE(checked.out.isEmpty());
}

// The drawing matters more than its record: when the ledger line is refused, the program still
// exits 0 with a whole PNG and says so in one line on stderr.
TEST_F(RenderLedgerTest, AFullDiskKeepsTheDrawingAndLeavesTheLedgerWhole) {
    // A ledger larger than the drawing, so that a limit can leave room for
    // the drawing but not for one more line.
    for (int i = 0; i < 12; ++i)
        ASSERT_EQ(Render({settings, dir.filePath(QStringLiteral("first.svg"))}).status, 0);
    const QByteArray before = ReadBytes(ledger);
    const QString png = dir.filePath(QStringLiteral("seal.png"));
    // The same limit holds for both files. The ledger has 100 bytes left, and the line's previous
    // and output digests alone take 128, so it cannot fit.
    const rlim_t limit = rlim_t(before.size() + 100);
    const Ran ran = Render({settings, png}, limit);
    EXPECT_EQ(ran.status, 0) << ran.err.constData();
    // Checks the premise: a drawing as large as the limit would itself have been cut off, and the
    // test would show nothing about the ledger.
    ASSERT_LT(ReadBytes(png).size(), qsizetype(limit));
    EXPECT_TRUE(ReadBytes(png).startsWith("\x89PNG"));
    EXPECT_EQ(ran.err.count('\n'), 1) << ran.err.constData();
    EXPECT_TRUE(ran.err.contains("ledger")) << ran.err.constData();
    EXPECT_EQ(ReadBytes(ledger), before);
    EXPECT_FALSE(Read(ledger).broken);
}

} // namespace
} // namespace sealora::ledger
