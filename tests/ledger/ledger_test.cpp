// The ledger's chain: what an append writes, what a read finds, and the
// faults it must survive (a second writer, a full disk, a torn line).
#include "digest.h"
#include "ledger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sealora::ledger {
namespace {

// A file that cannot be opened reads as empty, so a missing file and an empty one look alike to
// the caller.
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because the ASSERT macros need it. A failed one leaves this helper only, and the
// calling test runs on.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The digests are filler of the right length, 64 characters. Only a PDF press has a file with
// input and output digests; the user is left for Append to fill in.
Entry Press(const QString& reason, Action action = Action::Clipboard) {
    Entry e;
    e.kind = QStringLiteral("丸印");
    e.seal = QString(64, u'b');
    e.action = action;
    e.reason = reason;
    if (action == Action::Pdf) {
        e.file = QStringLiteral("/tmp/見積書_押印.pdf");
        e.input = QString(64, u'c');
        e.output = QString(64, u'd');
    }
    return e;
}

// Runs `argv` and waits for it; with `fileSizeLimit` the child gets that
// RLIMIT_FSIZE and ignores SIGXFSZ, as a full disk looks to a writer.
int RunChild(std::vector<std::string> argv, rlim_t fileSizeLimit = RLIM_INFINITY,
             pid_t* started = nullptr, bool wait = true) {
    // The result is the child's exit code, or 128 plus the signal that ended it. 125 means the
    // limit could not be set and 127 that the program could not be started, which keeps both apart
    // from the probe's own 0, 1 and 2.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // An ignored signal stays ignored across execv, and the limit is inherited too. A write
        // past the limit then fails with an error the program can handle, where the default action
        // would kill it.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{fileSizeLimit, fileSizeLimit};
        // _exit leaves without running the exit handlers or flushing the stdio buffers that the
        // fork copied from the test process.
        if (fileSizeLimit != RLIM_INFINITY && ::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(125);
        // execv wants a null-terminated array of mutable pointers. They point into argv, which is
        // this function's own copy and lasts until the call.
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    if (started)
        *started = pid;
    // The 0 here says nothing about how the child ends. A caller that does not wait must pass
    // `started` and reap the child with waitpid itself.
    if (!wait)
        return 0;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Gives each test a ledger path of its own in a temporary folder. The data/sealora folders do not
// exist at first, so the first Append has to make them. `dir` must stay declared before `path`,
// whose initialiser uses it.
class LedgerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("data/sealora/ledger.jsonl"));

    void AppendReasons(int count) {
        for (int i = 1; i <= count; ++i)
            Append(path, Press(QStringLiteral("請求書 No.%1").arg(i)));
    }
    // The file ends in a line feed, so the split gives one empty piece more than there are lines:
    // four entries give five pieces. Joining them in SetLines restores the same bytes, final line
    // feed included.
    QList<QByteArray> Lines() { return ReadBytes(path).split('\n'); }
    void SetLines(const QList<QByteArray>& lines) { WriteBytes(path, lines.join('\n')); }
};

TEST_F(LedgerTest, AppendsChainedLinesThatReadBackWhole) {
    const Entry first = Append(path, Press(QStringLiteral("契約書, \"原本\"")));
    const Entry second = Append(path, Press(QString(), Action::Pdf));
    EXPECT_EQ(first.previous, FirstPrevious());
    // Each line holds the digest of the line before it, as the file has it.
    EXPECT_EQ(second.previous, Sha256Hex(Lines()[0]));
    const Contents read = Read(path);
    EXPECT_FALSE(read.broken);
    ASSERT_EQ(read.entries.size(), 2u);
    // Each entry is paired with its line number, counted from 1.
    EXPECT_EQ(read.entries[0].first, 1);
    EXPECT_EQ(read.entries[0].second, first);
    EXPECT_EQ(read.entries[1].second, second);
    EXPECT_EQ(read.entries[1].second.file, QStringLiteral("/tmp/見積書_押印.pdf"));
    // The time carries its offset, and the folder was made for the ledger.
    const QByteArray text = ReadBytes(path);
    // The pattern demands a numeric offset such as +09:00; a time ending in Z would not match.
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral(
                "^\\{.*\"time\":\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d\""))
            .match(QString::fromUtf8(text))
            .hasMatch())
        << text.constData();
    EXPECT_TRUE(text.endsWith("}\n"));
    EXPECT_EQ(text.count('\n'), 2);
    EXPECT_FALSE(first.user.isEmpty());
}

// `line` is where the break must be reported, counted from 1, which need not be the line that was
// damaged.
struct Damage {
    const char* name;
    void (*apply)(QList<QByteArray>& lines); // lines[last] is the empty piece after the end
    int line;
    Break::Kind kind;
};

const Damage Damages[] = {
    {"removed_line", [](QList<QByteArray>& l) { l.removeAt(1); }, 2, Break::Kind::Unchained},
    {"edited_reason", [](QList<QByteArray>& l) { l[1].replace("No.2", "No.9"); }, 3,
     Break::Kind::Unchained},
    {"swapped_lines", [](QList<QByteArray>& l) { l.swapItemsAt(1, 2); }, 2, Break::Kind::Unchained},
    {"torn_last_line",
     [](QList<QByteArray>& l) {
         l.removeLast();
         l.last().truncate(l.last().size() / 2);
     },
     4, Break::Kind::Torn},
    {"garbage_line", [](QList<QByteArray>& l) { l[2] = "押印 2027-01-04"; }, 3,
     Break::Kind::Unreadable},
};

class LedgerDamageTest : public LedgerTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(LedgerDamageTest, TheFirstBadLineIsFound) {
    AppendReasons(4);
    QList<QByteArray> lines = Lines();
    ASSERT_EQ(lines.size(), 5);
    GetParam().apply(lines);
    SetLines(lines);
    const Contents read = Read(path);
    ASSERT_TRUE(read.broken);
    EXPECT_EQ(read.broken->line, GetParam().line);
    EXPECT_EQ(read.broken->kind, GetParam().kind);
    EXPECT_TRUE(read.broken->message().contains(QStringLiteral(" %1").arg(GetParam().line)))
        << read.broken->message().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, LedgerDamageTest, ::testing::ValuesIn(Damages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LedgerTest, ATornLastLineIsNotChainedOn) {
    AppendReasons(2);
    QByteArray bytes = ReadBytes(path);
    bytes += Lines()[0].left(40); // a third line cut off by a crash
    WriteBytes(path, bytes);
    try {
        Append(path, Press(QStringLiteral("後")));
        FAIL() << "appended after a torn line";
    } catch (const LedgerError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("3"))) << error.what();
    }
    EXPECT_EQ(ReadBytes(path), bytes);
}

// Two probe processes append to the same ledger at once. If one could write between the other's
// reading of the last line and its append, two lines would hold the same previous digest and the
// read would report a break.
TEST_F(LedgerTest, TwoProcessesAppendingAtOnceLeaveOneWholeChain) {
    constexpr int PerProcess = 150;
    AppendReasons(1);
    pid_t a = 0;
    pid_t b = 0;
    const std::string probe = SEALORA_APPEND_PROBE;
    const std::string ledger = path.toStdString();
    // Neither call waits, so the two runs overlap; both children are reaped below.
    RunChild({probe, ledger, std::to_string(PerProcess)}, RLIM_INFINITY, &a, false);
    RunChild({probe, ledger, std::to_string(PerProcess)}, RLIM_INFINITY, &b, false);
    int statusA = 0;
    int statusB = 0;
    ASSERT_EQ(::waitpid(a, &statusA, 0), a);
    ASSERT_EQ(::waitpid(b, &statusB, 0), b);
    EXPECT_TRUE(WIFEXITED(statusA) && WEXITSTATUS(statusA) == 0);
    EXPECT_TRUE(WIFEXITED(statusB) && WEXITSTATUS(statusB) == 0);
    const Contents read = Read(path);
    // The message is built only if the expectation fails, which is when `broken` holds a value to
    // dereference.
    EXPECT_FALSE(read.broken) << read.broken->message().toStdString();
    // One entry from this process and 150 from each probe: 301.
    ASSERT_EQ(read.entries.size(), size_t(1 + 2 * PerProcess));
    // Both writers' lines are all there, and they did take turns.
    QSet<QString> reasons;
    int switches = 0;
    // Starts at 1 to pass over the entry this process wrote. The probe's reason is "<pid> <n>", so
    // the part before the space tells the writers apart, and comparing neighbours starts at 2.
    for (size_t i = 1; i < read.entries.size(); ++i) {
        reasons.insert(read.entries[i].second.reason);
        if (i > 1 && read.entries[i].second.reason.section(u' ', 0, 0) !=
                         read.entries[i - 1].second.reason.section(u' ', 0, 0))
            ++switches;
    }
    // Process id and counter make each reason unique, so 300 different ones mean no append was
    // lost or written twice.
    EXPECT_EQ(reasons.size(), 2 * PerProcess);
    // Recorded and not asserted, because how often the writers alternate is up to the scheduler.
    RecordProperty("writer_switches", switches);
}

TEST_F(LedgerTest, AWriterKilledMidRunLeavesOnlyWholeLines) {
    AppendReasons(1);
    pid_t writer = 0;
    // The count is far more than the probe should get through before the kill, so that it is still
    // appending when the signal comes.
    RunChild({SEALORA_APPEND_PROBE, path.toStdString(), "100000"}, RLIM_INFINITY, &writer, false);
    // Killed once it is well into its appends, at whatever point it is.
    const qint64 first = QFileInfo(path).size();
    // Waits for 40000 bytes of growth, but gives up after 2000 sleeps of a millisecond so that a
    // stuck writer cannot hang the test.
    for (int i = 0; i < 2000 && QFileInfo(path).size() < first + 40000; ++i)
        ::usleep(1000);
    ASSERT_EQ(::kill(writer, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    // Had the probe finished or failed by itself, the test would prove nothing about a kill.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const Contents read = Read(path);
    EXPECT_FALSE(read.broken) << read.broken->message().toStdString();
    EXPECT_GT(read.entries.size(), 10u);
    EXPECT_TRUE(ReadBytes(path).endsWith('\n'));
    // The next writer goes on from the last whole line.
    AppendReasons(1);
    EXPECT_FALSE(Read(path).broken);
}

// The limit is set in the child alone, so this process can append again afterwards. The seal
// digest by itself takes 64 characters, so a line cannot fit into the 60 bytes left.
TEST_F(LedgerTest, AFullDiskLeavesTheLedgerWhole) {
    AppendReasons(3);
    const QByteArray before = ReadBytes(path);
    // Room for part of one more line, not all of it.
    const rlim_t limit = rlim_t(before.size() + 60);
    const int status = RunChild({SEALORA_APPEND_PROBE, path.toStdString(), "1"}, limit);
    // 1 is the probe's code for a refused append; a signal or a failed start would give another
    // number.
    EXPECT_EQ(status, 1);
    // Whatever part of the line reached the file must have been taken back.
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_FALSE(Read(path).broken);
    // Once there is room again the chain goes on.
    AppendReasons(1);
    EXPECT_FALSE(Read(path).broken);
    EXPECT_EQ(Read(path).entries.size(), 4u);
}

// Reading a ledger that does not exist gives no entries and no break. When the path is a symbolic
// link, the append must throw and leave the link's target as it was.
TEST_F(LedgerTest, AMissingLedgerIsEmptyAndALinkIsNotFollowed) {
    EXPECT_EQ(Read(path).entries.size(), 0u);
    EXPECT_FALSE(Read(path).broken);
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    WriteBytes(elsewhere, "mine\n");
    // Read made no folders, and the link needs one to stand in.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    ASSERT_TRUE(QFile::link(elsewhere, path));
    EXPECT_THROW(Append(path, Press(QString())), LedgerError);
    EXPECT_EQ(ReadBytes(elsewhere), QByteArray("mine\n"));
}

} // namespace
} // namespace sealora::ledger
