// sealora-render keeps qpdf in libsealora_onto.so: the program does not
// link it, a drawing does not load it, --onto does, and a missing or broken
// module is one message and a failure, never a crash. Copies of the program
// in folders of the test's own stand for an installation.

#include "pdf_fixtures.h"

#include <QFileInfo>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace sealora::test {
namespace {

// Runs the renderer as a child process in a controlled environment and judges it by exit code,
// output streams, the files it writes and, for library loading, the dynamic linker's own trace.
// Environment builds the child's variables, Start runs it and fills a ProgramRun, and
// OpenedLibraries turns a linker trace into file names. The loading tests run the built program
// where it lies. The missing, broken and denied module tests run a copy inside an Installation, so
// that the test decides which module lies near the program. The paths of the program, the module
// and the settings come from macros that the build must define.
const QString Render = QStringLiteral(SEALORA_RENDER_EXE);
const QString Module = QStringLiteral(SEALORA_ONTO_MODULE);
const QString Settings = QStringLiteral(RENDER_FIXTURES "/company_seal.ini");

// The defaults describe a failed run, so an early return that fills nothing in (a timeout in
// Start, no setpriv in ontoUnprivileged) reads as a crash. Tests therefore assert on `crashed`
// before they look at the other fields.
struct ProgramRun {
    int exitCode = -1;
    bool crashed = true;
    QByteArray out;
    QString errors;
};

QProcessEnvironment Environment(const QString& home, const QString& locale = QStringLiteral("C")) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An inherited LD_TRACE_LOADED_OBJECTS would make the linker list libraries instead of running
    // the program, and LD_DEBUG would fill the standard error that some tests compare whole. A
    // test that wants either one inserts it again afterwards.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE", "LD_DEBUG",
                             "LD_TRACE_LOADED_OBJECTS", "LD_PRELOAD"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LC_ALL"), locale);
    // Home, runtime, config and cache folders all point below the test's own folder, so the
    // settings and caches of whoever runs the tests do not affect the result.
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    return env;
}

ProgramRun Start(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    process.setProcessEnvironment(env);
    process.start();
    ProgramRun run;
    // The limit is in milliseconds, two minutes. The wait also fails when the program could not be
    // started. The second wait after kill() reaps the child before QProcess is destroyed, and
    // whatever it had printed is dropped.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A child ended by a signal is reported through exitStatus; its exitCode means nothing then,
    // which is why the two are kept apart.
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The libraries the dynamic linker opened, from LD_DEBUG=files: both those
// the program needs and those opened on the way.
QStringList OpenedLibraries(const QString& ldDebug) {
    QStringList files;
    for (const QString& line : ldDebug.split(u'\n')) {
        // A trace line holds text such as "file=libQt6Gui.so.6 [0];  needed by ...". Skipping the
        // 5 characters of "file=" and cutting at the first space leaves libQt6Gui.so.6. Taking
        // fileName() makes a library opened by full path compare equal to one opened by bare name.
        const qsizetype at = line.indexOf(QLatin1String("file="));
        if (at < 0)
            continue;
        const QString name = line.sliced(at + 5).section(u' ', 0, 0);
        files << QFileInfo(name).fileName();
    }
    // The linker mentions one library on several lines, for instance when it is needed and again
    // when it is mapped.
    files.removeDuplicates();
    return files;
}

// Matching by prefix leaves out the version suffix: "libQt6Gui" finds libQt6Gui.so.6.
bool AnyStartsWith(const QStringList& names, const QString& prefix) {
    for (const QString& name : names)
        if (name.startsWith(prefix))
            return true;
    return false;
}

// qpdf and the libraries only it brings, and those of the signing layer
// (--sign and --verify), which the module carries too.
const QStringList QpdfOnly{QStringLiteral("libqpdf"),    QStringLiteral("libjpeg"),
                           QStringLiteral("libgnutls"),  QStringLiteral("libcrypto"),
                           QStringLiteral("libp11-kit"), QStringLiteral("libQt6Network")};

TEST(OntoModule, TheProgramLinksNoQpdfAndTheModuleDoes) {
    const ToolRun program = RunTool(QStringLiteral("readelf"), {QStringLiteral("-d"), Render});
    ASSERT_EQ(program.exitCode, 0) << program.errors.toStdString();
    // readelf -d prints each directly needed library in square brackets, so "[libqpdf" matches
    // only at the start of a name. Finding Qt Gui first proves that the listing has the expected
    // form; without it, empty output would satisfy the check for qpdf's absence.
    EXPECT_TRUE(program.out.contains("[libQt6Gui.so.6]")) << program.out.toStdString();
    EXPECT_FALSE(program.out.contains("[libqpdf")) << program.out.toStdString();
    const ToolRun module = RunTool(QStringLiteral("readelf"), {QStringLiteral("-d"), Module});
    ASSERT_EQ(module.exitCode, 0) << module.errors.toStdString();
    EXPECT_TRUE(module.out.contains("[libqpdf")) << module.out.toStdString();

    // Nor anything the program's libraries need in turn.
    QTemporaryDir home;
    QProcessEnvironment env = Environment(home.path());
    // With this variable set the linker prints the whole dependency tree on standard output and
    // exits before main, as ldd does. That is why the program needs no arguments here.
    env.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    const ProgramRun trace = Start(Render, {}, env);
    ASSERT_FALSE(trace.crashed);
    // Guards the loop below, which would also pass on an empty trace.
    ASSERT_TRUE(trace.out.contains("libQt6Core.so.6")) << trace.out.toStdString();
    for (const QString& library : QpdfOnly)
        EXPECT_FALSE(trace.out.contains(library.toLatin1())) << trace.out.toStdString();
}

// One command line to draw with: `output` is a bare file name placed in the test's folder, and
// `options` go before the settings file.
struct Drawing {
    const char* output;
    QStringList options;
};

class OntoModuleDrawing : public ::testing::TestWithParam<Drawing> {};

// Every kind of output is drawn without qpdf in the process; --onto, its
// control, brings qpdf and the module in.
TEST_P(OntoModuleDrawing, LoadsNoQpdf) {
    QTemporaryDir home;
    QProcessEnvironment env = Environment(home.path());
    // The linker writes this trace to standard error, so run.errors holds the trace here and
    // cannot be expected to be empty.
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    const QString output = home.filePath(QString::fromLatin1(GetParam().output));
    const ProgramRun run = Start(Render, GetParam().options + QStringList{Settings, output}, env);
    ASSERT_FALSE(run.crashed);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    ASSERT_TRUE(QFileInfo(output).size() > 0);
    const QStringList opened = OpenedLibraries(run.errors);
    // A drawing must show Qt Gui in the trace; otherwise the variable had no effect and the
    // absences checked below would prove nothing.
    ASSERT_TRUE(AnyStartsWith(opened, QStringLiteral("libQt6Gui"))) << run.errors.toStdString();
    for (const QString& library : QpdfOnly)
        EXPECT_FALSE(AnyStartsWith(opened, library)) << opened.join(u' ').toStdString();
    EXPECT_FALSE(opened.contains(QStringLiteral("libsealora_onto.so")));
}

// Two cases share the name seal.png, and test names must be unique and free of punctuation, so the
// cases are named by index: Case0 to Case3.
INSTANTIATE_TEST_SUITE_P(Outputs, OntoModuleDrawing,
                         ::testing::Values(Drawing{"seal.png", {}},
                                           Drawing{"seal.png",
                                                   {QStringLiteral("--dpi"), QStringLiteral("600"),
                                                    QStringLiteral("--transparent")}},
                                           Drawing{"seal.svg", {}}, Drawing{"seal.pdf", {}}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(OntoModule, OntoLoadsTheModuleAndQpdf) {
    QTemporaryDir home;
    const QString input = home.filePath(QStringLiteral("in.pdf"));
    ASSERT_TRUE(WriteFile(input, BuildPdf({})));
    QProcessEnvironment env = Environment(home.path());
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    const QString output = home.filePath(QStringLiteral("out.pdf"));
    const ProgramRun run = Start(Render, {QStringLiteral("--onto"), input, Settings, output}, env);
    ASSERT_FALSE(run.crashed);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QStringList opened = OpenedLibraries(run.errors);
    // The module's file name has no version suffix, so it is compared whole, while qpdf is found
    // by prefix.
    EXPECT_TRUE(opened.contains(QStringLiteral("libsealora_onto.so")));
    EXPECT_TRUE(AnyStartsWith(opened, QStringLiteral("libqpdf")))
        << opened.join(u' ').toStdString();
    // Loading the libraries is not enough: the sealed file must also pass qpdf's own check without
    // warnings.
    EXPECT_TRUE(QpdfCheckClean(output));
}

// A program folder of the test's own: bin/sealora-render, and the module in
// libexec/sealora when `withModule`.
class Installation {
public:
    // The folders come first because QFile::copy does not create them. The program is copied
    // rather than linked, since a link could lead a program that resolves its own path back to the
    // build tree and the module there.
    explicit Installation(bool withModule) {
        QDir(dir_.path()).mkpath(QStringLiteral("bin"));
        QDir(dir_.path()).mkpath(QStringLiteral("home"));
        QFile::copy(Render, program());
        if (withModule) {
            QDir(dir_.path()).mkpath(QStringLiteral("libexec/sealora"));
            QFile::copy(Module,
                        dir_.filePath(QStringLiteral("libexec/sealora/libsealora_onto.so")));
        }
        WriteFile(input(), BuildPdf({}));
    }
    QString program() const { return dir_.filePath(QStringLiteral("bin/sealora-render")); }
    QString path(const QString& name) const { return dir_.filePath(name); }
    QString home() const { return dir_.filePath(QStringLiteral("home")); }
    QString input() const { return dir_.filePath(QStringLiteral("home/in.pdf")); }
    // Runs the copied program as the current user. The settings file is still the one in the
    // source tree, which ontoUnprivileged cannot rely on.
    ProgramRun onto(const QString& output, const QString& locale = QStringLiteral("C")) const {
        return Start(program(), {QStringLiteral("--onto"), input(), Settings, output},
                     Environment(home(), locale));
    }
    // As a user whom permissions bind: root's child drops to uid 65534, which
    // may reach this folder and read the files in it (and nothing in the
    // build or source tree, which may lie in a private home).
    ProgramRun ontoUnprivileged(const QString& output, const QString& locale) const {
        const QString settings = path(QStringLiteral("home/seal.ini"));
        // A second call on the same installation finds this file already there; QFile::copy does
        // not overwrite, so the first copy stays in use. The modes set next are needed because
        // QTemporaryDir makes its folder accessible to the owner alone, and 0755 lets another uid
        // pass through it.
        QFile::copy(Settings, settings);
        ::chmod(QFile::encodeName(settings).constData(), 0644);
        ::chmod(QFile::encodeName(dir_.path()).constData(), 0755);
        QStringList command{program(), QStringLiteral("--onto"), input(), settings, output};
        // Root passes over file modes, so a module with mode 0000 would still open and the
        // permission tests would prove nothing. Any other user is already bound by the modes and
        // runs the command directly.
        if (geteuid() == 0) {
            const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            if (setpriv.isEmpty())
                return {};
            // The group and the supplementary groups are dropped too, so that no group right
            // remains. setpriv replaces itself with the command, so the exit code and output seen
            // by Start are the renderer's own.
            command =
                QStringList{setpriv, QStringLiteral("--reuid=65534"),
                            QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")} +
                command;
        }
        return Start(command.first(), command.mid(1), Environment(home(), locale));
    }

private:
    // Removes the folder when destroyed, so the paths handed out above are good only while the
    // Installation lives.
    QTemporaryDir dir_;
};

// For OntoModuleMissing `message` is the whole of standard error; for OntoModuleBroken it is only
// the beginning, with %1 standing for the module's path.
struct MissingCase {
    const char* locale;
    const char* message;
};

class OntoModuleMissing : public ::testing::TestWithParam<MissingCase> {};

TEST_P(OntoModuleMissing, IsOneMessageAndAFailure) {
    const Installation installed(false);
    const QString output = installed.path(QStringLiteral("home/out.pdf"));
    const ProgramRun run = installed.onto(output, QString::fromLatin1(GetParam().locale));
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 1);
    // Equality with the whole text also rules out extra lines from Qt or the loader.
    EXPECT_EQ(run.errors, QString::fromUtf8(GetParam().message));
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_TRUE(run.out.isEmpty());
}

// Index 0 is named English and every other index Japanese, so a third case would need a new naming
// rule to keep the names unique.
INSTANTIATE_TEST_SUITE_P(
    Languages, OntoModuleMissing,
    ::testing::Values(
        MissingCase{"C", "sealora-render: --onto cannot be used: libsealora_onto.so is missing\n"},
        MissingCase{"ja_JP.UTF-8",
                    "sealora-render: --onto は使えません: libsealora_onto.so がありません\n"}),
    [](const auto& info) { return info.index == 0 ? "English" : "Japanese"; });

TEST(OntoModule, WithoutTheModuleEveryOtherDrawingIsTheSame) {
    const Installation installed(false);
    for (const char* name : {"seal.png", "seal.svg", "seal.pdf"}) {
        const QString ours = installed.path(QStringLiteral("home/copy-") + QLatin1String(name));
        const QString reference = installed.path(QStringLiteral("home/ref-") + QLatin1String(name));
        // Both programs get the same fixed date, so the two drawings cannot differ because
        // midnight passed between the runs.
        const QStringList date{QStringLiteral("--date"), QStringLiteral("2026-04-01")};
        const ProgramRun copy = Start(installed.program(), date + QStringList{Settings, ours},
                                      Environment(installed.home()));
        const ProgramRun original =
            Start(Render, date + QStringList{Settings, reference}, Environment(installed.home()));
        ASSERT_FALSE(copy.crashed);
        ASSERT_FALSE(original.crashed);
        ASSERT_EQ(copy.exitCode, 0) << name << copy.errors.toStdString();
        ASSERT_EQ(original.exitCode, 0) << name;
        // ReadFile returns nothing for a file it cannot open, so two absent outputs would
        // otherwise compare as equal.
        ASSERT_FALSE(ReadFile(ours).isEmpty());
        // The time is written with a fixed width, so two runs can differ in bytes but not in
        // length.
        if (QByteArray(name).endsWith(".pdf")) // it holds its own creation time
            EXPECT_EQ(ReadFile(ours).size(), ReadFile(reference).size()) << name;
        else
            EXPECT_EQ(ReadFile(ours), ReadFile(reference)) << name;
    }
}

TEST(OntoModule, ABrokenCopyBesideTheProgramDoesNotHideTheInstalledOne) {
    const Installation installed(true);
    // The build tree's place, left over or damaged, beside the installed one.
    ASSERT_TRUE(WriteFile(installed.path(QStringLiteral("bin/libsealora_onto.so")),
                          "not a shared object\n"));
    const QString output = installed.path(QStringLiteral("home/out.pdf"));
    const ProgramRun run = installed.onto(output);
    ASSERT_FALSE(run.crashed);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // The failed attempt on the damaged copy must stay silent once the module in libexec/sealora
    // has loaded.
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.toStdString();
    EXPECT_TRUE(QpdfCheckClean(output));
}

class OntoModuleBroken : public ::testing::TestWithParam<MissingCase> {};

TEST_P(OntoModuleBroken, IsOneMessageNamingItAndAFailure) {
    // No good module is installed, so the damaged one in bin is the only candidate and its failure
    // has to be reported.
    const Installation installed(false);
    const QString broken = installed.path(QStringLiteral("bin/libsealora_onto.so"));
    ASSERT_TRUE(WriteFile(broken, "not a shared object\n"));
    const QString output = installed.path(QStringLiteral("home/out.pdf"));
    const ProgramRun run = installed.onto(output, QString::fromLatin1(GetParam().locale));
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 1);
    // Only the beginning is compared because the English message goes on with the loader's own
    // reason after the last colon. The two checks that follow, one line break and that one at the
    // end, keep the reason on the same line.
    EXPECT_TRUE(run.errors.startsWith(QString::fromUtf8(GetParam().message).arg(broken)))
        << run.errors.toStdString();
    EXPECT_EQ(run.errors.count(u'\n'), 1);
    EXPECT_TRUE(run.errors.endsWith(u'\n'));
    EXPECT_FALSE(QFileInfo::exists(output));
}

INSTANTIATE_TEST_SUITE_P(
    Languages, OntoModuleBroken,
    ::testing::Values(
        MissingCase{"C", "sealora-render: --onto cannot be used: %1 cannot be loaded: "},
        MissingCase{"ja_JP.UTF-8", "sealora-render: --onto は使えません: %1 を読み込めません\n"}),
    [](const auto& info) { return info.index == 0 ? "English" : "Japanese"; });

struct DeniedCase {
    const char* name;
    const char* locked; // made 0000: the module, or its folder
    const char* locale;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DeniedCase. Failures then show the case's name instead of raw bytes.
void PrintTo(const DeniedCase& c, std::ostream* os) {
    *os << c.name;
}

class OntoModuleDenied : public ::testing::TestWithParam<DeniedCase> {};

// A module there that this user may not read is told as such, not as missing;
// the same installation readable works for the same user.
TEST_P(OntoModuleDenied, IsOneMessageOfPermission) {
    const Installation installed(true);
    // Run before anything is locked, as the control: if this user could not use the installation
    // at all, the failure below would say nothing about the lock. The output "-" sends the PDF to
    // standard output, so the user needs no write access to the folder.
    const ProgramRun readable =
        installed.ontoUnprivileged(QStringLiteral("-"), QStringLiteral("C"));
    ASSERT_FALSE(readable.crashed) << "needs setpriv (util-linux) to run as uid 65534";
    ASSERT_EQ(readable.exitCode, 0) << readable.errors.toStdString();
    ASSERT_TRUE(readable.out.startsWith("%PDF-"));

    const QString locked = installed.path(QString::fromLatin1(GetParam().locked));
    const QByteArray native = QFile::encodeName(locked);
    ASSERT_EQ(::chmod(native.constData(), 0), 0);
    // Declared after `installed`, so it runs before the temporary folder is removed, even when an
    // assertion returns early. A folder left at mode 0000 could not be emptied by an ordinary
    // user.
    const auto unlock = qScopeGuard([&] { ::chmod(native.constData(), 0755); });
    const QString module = installed.path(QStringLiteral("libexec/sealora/libsealora_onto.so"));
    const ProgramRun run =
        installed.ontoUnprivileged(QStringLiteral("-"), QString::fromLatin1(GetParam().locale));
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 1);
    // The message names the module even when its folder is what was locked.
    EXPECT_EQ(run.errors, QString::fromUtf8(GetParam().message).arg(module));
    EXPECT_TRUE(run.out.isEmpty());
}

// In UnsearchableFolder the file keeps its mode, but looking it up already fails for want of
// permission, and that must not be taken for a missing module.
INSTANTIATE_TEST_SUITE_P(
    Places, OntoModuleDenied,
    ::testing::Values(
        DeniedCase{"UnreadableFile", "libexec/sealora/libsealora_onto.so", "C",
                   "sealora-render: --onto cannot be used: %1 cannot be read: permission denied\n"},
        DeniedCase{"UnsearchableFolder", "libexec/sealora", "C",
                   "sealora-render: --onto cannot be used: %1 cannot be read: permission denied\n"},
        DeniedCase{"UnreadableFileJapanese", "libexec/sealora/libsealora_onto.so", "ja_JP.UTF-8",
                   "sealora-render: --onto は使えません: %1 を読む権限がありません\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace sealora::test
