// The program's command line: the parse as a table, and the real program's
// answers and exit statuses, which need no display because it ends before
// any window exists.

#include "command_line.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#ifndef SEALORA_EXE
#error "SEALORA_EXE must name the program"
#endif

namespace sealora {
namespace {

using Action = CommandLine::Action;

// One row of the parse table. `arguments` leaves out the program name, `folder` is the expected
// UTF-8 text with "" for no folder, and `name` becomes part of the test's name, so it must be
// unique and hold only letters, digits or underscores.
struct ParseCase {
    const char* name;
    QStringList arguments;
    Action action;
    const char* folder;
};

// GoogleTest finds this overload through the namespace of ParseCase and shows the row's name in
// failure messages instead of its raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, Parses) {
    const ParseCase& c = GetParam();
    const CommandLine line = ParseCommandLine(c.arguments);
    // The casts let a mismatch print as two plain numbers.
    EXPECT_EQ(int(line.action), int(c.action));
    EXPECT_EQ(line.folder.toStdString(), std::string(c.folder));
    // An error text must be present exactly when the action is UsageError. So "--bogus --help",
    // which is expected to give Help, must also come back with an empty error.
    EXPECT_EQ(line.error.isEmpty(), c.action != Action::UsageError);
}

// The rows fix which rule wins when several could apply. "--folder" takes the next argument as its
// value even if that looks like an option, a second "--folder" is refused instead of replacing the
// first, and between "--help" and "--version" the earlier one counts. The lambda at the end turns
// each row's name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTest,
    ::testing::Values(
        ParseCase{"Nothing", {}, Action::Run, ""},
        ParseCase{"Folder", {"--folder", "/srv/印鑑"}, Action::Run, "/srv/印鑑"},
        ParseCase{"FolderWithEquals", {"--folder=seals"}, Action::Run, "seals"},
        ParseCase{"FolderNamedLikeAnOption", {"--folder", "--odd"}, Action::Run, "--odd"},
        ParseCase{"Help", {"--help"}, Action::Help, ""},
        ParseCase{"Version", {"--version"}, Action::Version, ""},
        ParseCase{"HelpBeatsAnError", {"--bogus", "--help"}, Action::Help, ""},
        ParseCase{"FirstOfHelpAndVersion", {"--version", "--help"}, Action::Version, ""},
        ParseCase{"UnknownOption", {"--bogus"}, Action::UsageError, ""},
        ParseCase{"ShortHelpIsNotAnOption", {"-h"}, Action::UsageError, ""},
        ParseCase{"PlainArgument", {"STAMP.INI"}, Action::UsageError, ""},
        ParseCase{"FolderWithoutValue", {"--folder"}, Action::UsageError, ""},
        ParseCase{"FolderWithEmptyValue", {"--folder="}, Action::UsageError, ""},
        ParseCase{"FolderTwice", {"--folder", "a", "--folder", "b"}, Action::UsageError, ""},
        ParseCase{"KeeperFlagIsNotPublic", {"--keep-clipboard", "x"}, Action::UsageError, ""}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

struct Outcome {
    // Stays -1 when the program cannot be started, runs out of time or crashes, so it cannot be
    // mistaken for the statuses 0, 1 and 2 that the tests expect.
    int status = -1;
    QString out;
    QString err;
};

// Runs the program to its end and collects its status and both output streams. A non-empty
// `prefix` is a command, with its options, that launches the program in its turn. `platformChosen`
// selects between forcing the xcb platform and leaving the choice to Qt.
Outcome RunProgram(const QString& program, const QStringList& arguments, const QString& workingDir,
               const QStringList& prefix = {}, bool platformChosen = true) {
    QProcess process;
    process.setWorkingDirectory(workingDir);
    // No display: whatever reaches a window would fail loudly.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The else branch removes the variable instead of just not setting it, because a value
    // inherited from the test run would otherwise decide the platform.
    if (platformChosen)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    else
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    // With a prefix, its first entry becomes the executable and the program moves into the
    // argument list, as in: setpriv --reuid=65534 ... sealora --folder DIR.
    if (prefix.isEmpty())
        process.start(program, arguments);
    else
        process.start(prefix.first(), prefix.mid(1) + QStringList{program} + arguments);
    Outcome run;
    // False both when the start failed and after 30 seconds; the caller then gets status -1 and
    // empty texts. A program still running is killed when `process` is destroyed.
    if (!process.waitForFinished(30000))
        return run;
    // An exit code means something only after a normal exit, so a crash, such as an abort inside
    // Qt, is reported as -1.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Gives each test a fresh, empty directory to start the program in, so a test can check afterwards
// that the program left nothing there.
class ProgramCommandLineTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a usable directory.
    void SetUp() override { ASSERT_TRUE(start_.isValid()); }
    Outcome Start(const QStringList& arguments) {
        return RunProgram(QStringLiteral(SEALORA_EXE), arguments, start_.path());
    }
    QTemporaryDir start_;
};

TEST_F(ProgramCommandLineTest, HelpAndVersionGoToStandardOutput) {
    const Outcome help = Start({QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("使い方: sealora [--folder フォルダー]\n")))
        << help.out.toStdString();
    EXPECT_TRUE(help.err.isEmpty());

    const Outcome version = Start({QStringLiteral("--version")});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, QStringLiteral("sealora 3.0.0\n"));
    EXPECT_TRUE(version.err.isEmpty());
    // Nothing is written where the program was started.
    EXPECT_TRUE(QDir(start_.path()).isEmpty());
}

TEST_F(ProgramCommandLineTest, UsageErrorIsOneLineAndStatusTwo) {
    // One example of each kind of mistake: an unknown option, an option without its value and an
    // argument that is no option.
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("--bogus")}, QStringList{QStringLiteral("--folder")},
          QStringList{QStringLiteral("STAMP.INI")}}) {
        const Outcome run = Start(arguments);
        EXPECT_EQ(run.status, 2) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("sealora: ")));
        // Counting line breaks catches additional lines, for instance a Qt warning, that the check
        // of the beginning would let through.
        EXPECT_EQ(run.err.count(u'\n'), 1) << run.err.toStdString();
    }
    EXPECT_TRUE(QDir(start_.path()).isEmpty());
}

// Started over ssh or from a console: one Japanese line and status 1, not
// Qt's English abort with a core dump.
TEST_F(ProgramCommandLineTest, NoDisplayIsOneLineAndStatusOne) {
    // The program gets an existing, writable folder, so only the lack of a display can stop it. It
    // is separate from `start_`, which must still be empty at the end.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const Outcome run = RunProgram(QStringLiteral(SEALORA_EXE),
                                   {QStringLiteral("--folder"), folder.path()}, start_.path(), {},
                                   false);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("sealora: 画面に接続できないため起動できません")))
        << run.err.toStdString();
    EXPECT_EQ(run.err.count(u'\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(QDir(start_.path()).isEmpty());
    // --help and --version need no display.
    EXPECT_EQ(RunProgram(QStringLiteral(SEALORA_EXE), {QStringLiteral("--version")}, start_.path(),
                         {}, false)
                  .status,
              0);
}

TEST_F(ProgramCommandLineTest, MissingFolderEndsBeforeAnyWindow) {
    // The path lies inside `start_`, so the final emptiness check also shows that the program did
    // not create the missing folder.
    const QString missing = start_.filePath(QStringLiteral("missing"));
    const Outcome run = Start({QStringLiteral("--folder"), missing});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, QStringLiteral("sealora: フォルダー「%1」がありません\n").arg(missing));
    EXPECT_TRUE(QDir(start_.path()).isEmpty());
}

// An unwritable folder would give a window that cannot even store its
// position at exit (and has no close box); the program refuses it at once.
// Root writes everywhere, so the program runs as an unprivileged user.
TEST_F(ProgramCommandLineTest, UnwritableFolderEndsCleanly) {
    QStringList prefix;
    if (geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        ASSERT_FALSE(setpriv.isEmpty()) << "running as root needs setpriv (util-linux)";
        // 65534 is an unprivileged user and group id. Clearing the supplementary groups matters
        // too, since a group kept from root could still grant access.
        prefix = {setpriv, QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                  QStringLiteral("--clear-groups")};
    }
    // QTemporaryDir makes its directory accessible to the owner alone. Mode 0711 lets the other
    // user pass through to the entries below by name, without listing or changing the directory.
    ASSERT_EQ(::chmod(QFile::encodeName(start_.path()).constData(), 0711), 0);
    const QString program = start_.filePath(QStringLiteral("sealora"));
    // The copy lies on a path the unprivileged user can reach, whatever the permissions around the
    // original program are.
    ASSERT_TRUE(QFile::copy(QStringLiteral(SEALORA_EXE), program));
    ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), 0755), 0);
    const QString locked = start_.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(locked));
    // Mode 0555 allows reading and entering but no writing, even for the owner, so the test also
    // holds when it is not run as root and no prefix is used.
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);

    const Outcome run = RunProgram(program, {QStringLiteral("--folder"), locked}, locked, prefix);
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    EXPECT_EQ(run.err, QStringLiteral("sealora: フォルダー「%1」に書き込めません\n").arg(locked));
    EXPECT_TRUE(QDir(locked).isEmpty());
}

} // namespace
} // namespace sealora
