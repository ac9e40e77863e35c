// sealora-render on hostile inputs and outputs: a pipe nobody reads, kills in
// the middle of a run, settings files in every encoding, standard output
// redirected to a file, long cell texts, and paths and values that would
// flood or drive the terminal if echoed as they are.
#include "code_page.h"
#include "ini_document.h"
#include "render_cli_support.h"
#include "render_test_support.h"
#include "settings_keys.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include "qt_print.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>

namespace sealora {
namespace {

using test::Bytes;
using test::RenderRun;
using test::RunRender;

// Long enough for any run here on a loaded machine, short enough that a
// renderer that blocks fails the test instead of hanging it.
constexpr int RunTimeoutMs = 30000;

// The raw fixture, CP932 text as the encoding tests decode it. Tests write their own copy into a
// temporary folder, so the fixture itself is not handed to the renderer.
QByteArray FullSealBytes() { return test::FixtureBytes(QStringLiteral("baseline/full_seal.ini")); }

// The image a run on the full seal must reproduce byte for byte. The comparisons allow no
// tolerance, so a change in drawing or in PNG compression shows up as a failure.
QByteArray FullSealPng() {
    return test::BaselinePng("full_seal");
}

// True only if the file opened and took every byte. The QFile closes as it goes out of scope,
// which flushes its buffer, so a renderer started afterwards reads the whole file.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Hidden entries are listed too, so that a leftover dot file counts as litter. An empty folder
// gives an empty list, and the order is by name.
QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                  QDir::Name);
}

// An environment whose temporary, home and runtime folders are the test's own.
QProcessEnvironment PrivateEnvironment(const QTemporaryDir& tmp, const QTemporaryDir& home) {
    // Start from the inherited environment, so that variables not replaced below reach the
    // renderer unchanged.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    env.insert(QStringLiteral("HOME"), home.path());
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "XDG_CONFIG_HOME",
                             "XDG_DATA_HOME"}) {
        // These folders lie under home and not under tmp: the test expects tmp to be empty after
        // the runs, and a folder made there would break that check.
        const QString folder = home.filePath(QLatin1String(name));
        QDir().mkpath(folder);
        // Access for the owner alone (0700) is what the XDG rules ask of a runtime folder, and Qt
        // may complain on standard error about one that is more open.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
        env.insert(QLatin1String(name), folder);
    }
    return env;
}

TEST(RenderPipeTest, APipeNobodyReadsIsRefusedAtOnce) {
    QTemporaryDir folder;
    const QString seal = folder.filePath(QStringLiteral("seal.ini"));
    ASSERT_TRUE(WriteFile(seal, FullSealBytes()));
    // One name carries an image extension and the other has none. Both must end in the same
    // refusal, whatever the name says about the format.
    for (const char* name : {"seal.svg", "seal"}) {
        const QString fifo = folder.filePath(QLatin1String(name));
        // A plain open of a FIFO for writing blocks until some process opens it for reading. The
        // test never opens the reading end, so a renderer that opened it that way would wait until
        // the timeout.
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0) << name;
        QElapsedTimer clock;
        clock.start();
        const RenderRun run = RunRender({seal, fifo}, QProcessEnvironment::systemEnvironment(), {},
                                        RunTimeoutMs);
        // An assertion and not an expectation: if the run did not end by itself, its exit code and
        // messages mean nothing.
        ASSERT_FALSE(run.crashed) << name << ": still waiting for a reader after "
                                  << clock.elapsed() << " ms";
        EXPECT_EQ(run.exitCode, 1) << name;
        EXPECT_EQ(run.errors, QStringLiteral("sealora-render: %1: cannot write: no process is "
                                             "reading the pipe\n")
                                  .arg(fifo))
            << name;
        // Look at the node again after the run. A writer that makes a new file and renames it over
        // the target would leave a regular file where the pipe was.
        struct stat node {};
        ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &node), 0);
        EXPECT_TRUE(S_ISFIFO(node.st_mode)) << name << ": the pipe was replaced";
    }
}

TEST(RenderScratchTest, NothingIsWrittenToTheTemporaryFolderEvenWhenKilled) {
    QTemporaryDir folder;
    QTemporaryDir tmp;
    QTemporaryDir home;
    const QString seal = folder.filePath(QStringLiteral("seal.ini"));
    ASSERT_TRUE(WriteFile(seal, FullSealBytes()));
    const QProcessEnvironment env = PrivateEnvironment(tmp, home);

    // An undisturbed run comes first. It shows that the private environment does not change the
    // image, and that a normal exit leaves the temporary folder empty, before any run is killed.
    const RenderRun run = RunRender({seal, QStringLiteral("-")}, env, {}, RunTimeoutMs);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.out, FullSealPng());
    EXPECT_EQ(Entries(tmp.path()), QStringList()) << "a completed run left files behind";

    // SIGKILLs spread over a run's whole life, from start-up to the write.
    int killed = 0;
    // The delay before each kill grows by 5 ms, from 0 ms for the first run to 195 ms for the
    // last, so the sleeps add up to 3.9 seconds. All the runs write to the same out.png.
    for (int i = 0; i < 40; ++i) {
        QProcess process;
        process.setProgram(QStringLiteral(SEALORA_RENDER_EXE));
        process.setArguments({seal, folder.filePath(QStringLiteral("out.png"))});
        process.setProcessEnvironment(env);
        process.start();
        ASSERT_TRUE(process.waitForStarted(RunTimeoutMs));
        QThread::msleep(static_cast<unsigned long>(5 * i));
        if (process.state() == QProcess::Running)
            ++killed;
        // On Unix this sends SIGKILL, which a process cannot catch. No clean-up code of the
        // renderer gets to run, so a temporary file that existed at that moment would stay behind.
        process.kill();
        // Wait for the end before the next round, so that two renderers never work on out.png at
        // once and no QProcess is destroyed while its child still runs.
        ASSERT_TRUE(process.waitForFinished(RunTimeoutMs));
    }
    EXPECT_GT(killed, 20) << "too few runs were killed while they ran";
    EXPECT_EQ(Entries(tmp.path()), QStringList()) << "killed runs left files behind";
    // The settings file is only an input, and forty interrupted runs must leave its bytes as they
    // were.
    EXPECT_EQ(Bytes(seal), FullSealBytes());
}

// One way of storing the seal. The encode function takes the decoded text and returns the complete
// file contents, including a byte-order mark where the encoding has one.
struct EncodingCase {
    const char* name;
    std::function<QByteArray(const QString&)> encode;
};

class RenderEncodingTest : public ::testing::TestWithParam<EncodingCase> {};

// The same seal in each encoding a settings file may arrive in draws the same
// image, with no warning.
TEST_P(RenderEncodingTest, DrawsItsOwnSealWithoutAWarning) {
    QTemporaryDir folder;
    // Decode once, then let the case encode the text again. For cp932 this is a round trip; the
    // other cases turn the same characters into different bytes, so a different image can only
    // come from how the renderer reads them.
    const QString text = codepage::DecodeCp932(FullSealBytes());
    const QString seal = folder.filePath(QStringLiteral("seal.ini"));
    ASSERT_TRUE(WriteFile(seal, GetParam().encode(text)));
    const RenderRun run =
        RunRender({seal, QStringLiteral("-")}, QProcessEnvironment::systemEnvironment(), {},
                  RunTimeoutMs);
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 0);
    // Standard error must be empty even though the exit code is 0, because a run can succeed and
    // still print a warning.
    EXPECT_EQ(run.errors, QString());
    EXPECT_EQ(run.out, FullSealPng()) << "not the seal the file describes";
}

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// EncodingCase. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

// The UTF-16 and UTF-8 cases put their byte-order mark in front, while cp932 has none. No mark
// contains a NUL byte, so each literal keeps its full length when joined to the encoded text. The
// case names become part of the test names and may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Encodings, RenderEncodingTest,
    ::testing::Values(
        EncodingCase{"cp932", [](const QString& t) { return codepage::EncodeCp932(t).value(); }},
        EncodingCase{"utf16le",
                     [](const QString& t) { return "\xFF\xFE" + codepage::EncodeUtf16Le(t); }},
        EncodingCase{"utf16be",
                     [](const QString& t) { return "\xFE\xFF" + codepage::EncodeUtf16Be(t); }},
        EncodingCase{"utf8", [](const QString& t) { return "\xEF\xBB\xBF" + t.toUtf8(); }}),
    [](const ::testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.name); });

struct RedirectCase {
    const char* name;
    const char* format;   // --format, or "" for none
    const char* output;   // "%o" the file standard output goes to
    const char* fileName; // the name of that file
    const char* magic;    // what the file must begin with
};

class RenderRedirectTest : public ::testing::TestWithParam<RedirectCase> {};

// Standard output sent to a regular file is written through standard output,
// whichever name OUTPUT gives it.
TEST_P(RenderRedirectTest, WritesThroughStandardOutput) {
    const RedirectCase& p = GetParam();
    QTemporaryDir folder;
    const QString seal = folder.filePath(QStringLiteral("seal.ini"));
    ASSERT_TRUE(WriteFile(seal, FullSealBytes()));
    const QString file = folder.filePath(QLatin1String(p.fileName));
    QStringList args;
    // An empty format adds no option at all, which leaves the choice of format to the renderer.
    if (*p.format)
        args << QStringLiteral("--format") << QLatin1String(p.format);
    // Only the cases that use "%o" change here: "%o" becomes the full path of the redirected file,
    // while "/dev/stdout" passes through as it is.
    args << seal << QString::fromLatin1(p.output).replace(QStringLiteral("%o"), file);
    // The last argument sends the run's standard output to the file. In the "%o" cases OUTPUT
    // therefore names the very file that standard output already has open.
    const RenderRun run = RunRender(args, QProcessEnvironment::systemEnvironment(), {},
                                    RunTimeoutMs, file);
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.errors, QString());
    const QByteArray written = Bytes(file);
    EXPECT_TRUE(written.startsWith(p.magic)) << written.left(16).toStdString();
    // Only PNG has a baseline to compare with in full. SVG and PDF are checked by their first
    // bytes alone.
    if (QByteArray(p.magic).startsWith("\x89PNG")) {
        EXPECT_EQ(written, FullSealPng());
    }
    // The folder may hold the settings and the output and nothing else, so a scratch file or a
    // second output under another name fails here. Sorting matches the name order of Entries:
    // "out" comes before "seal.ini", but "seal.svg" after it.
    QStringList expected{QStringLiteral("seal.ini"), QLatin1String(p.fileName)};
    expected.sort();
    EXPECT_EQ(Entries(folder.path()), expected);
}

void PrintTo(const RedirectCase& c, std::ostream* os) { *os << c.name; }

// The name seal.svg occurs twice with different results. Given as OUTPUT it selects SVG; when
// OUTPUT is /dev/stdout, the name of the file behind it does not count and the result is PNG.
INSTANTIATE_TEST_SUITE_P(
    Outputs, RenderRedirectTest,
    ::testing::Values(
        RedirectCase{"dev_stdout", "", "/dev/stdout", "out", "\x89PNG"},
        RedirectCase{"dev_stdout_any_name", "", "/dev/stdout", "seal.svg", "\x89PNG"},
        RedirectCase{"dev_stdout_as_pdf", "pdf", "/dev/stdout", "out", "%PDF-"},
        RedirectCase{"own_name_without_extension", "", "%o", "out", "\x89PNG"},
        RedirectCase{"own_name_svg", "", "%o", "seal.svg", "<?xml"}),
    [](const ::testing::TestParamInfo<RedirectCase>& info) { return std::string(info.param.name); });

// Every cell of a six-by-six seal holding `count` characters at 300 points.
QByteArray LongCellSeal(int count) {
    // Start from the full seal, so that everything except the font size and the cell texts stays
    // as in the baseline.
    IniDocument doc = IniDocument::FromBytes(FullSealBytes());
    doc.SetValue(keys::SectionFormat, keys::KeyFontSize, u"300");
    // The two characters alternate, so a count of 5 gives 印鑑印鑑印. The same text then goes into the
    // keys "11" to "66", 36 cells in all.
    const QString pair = QStringLiteral("印鑑");
    QString text;
    for (int i = 0; i < count; ++i)
        text += pair.at(i % 2);
    for (int c = 1; c <= 6; ++c)
        for (int r = 1; r <= 6; ++r)
            doc.SetValue(keys::SectionCharacters, QStringLiteral("%1%2").arg(c).arg(r), text);
    return doc.ToBytes();
}

// Texts far longer than the box draw what the box shows: the files are no
// larger than with short texts, and a run ends in seconds (cutting whole
// long texts took minutes at 20 characters a cell and hours at 2,047).
TEST(RenderLongCellTest, MaximalCellsExportAsFastAsShortOnes) {
    QTemporaryDir folder;
    const QString shortSeal = folder.filePath(QStringLiteral("short.ini"));
    const QString longSeal = folder.filePath(QStringLiteral("long.ini"));
    ASSERT_TRUE(WriteFile(shortSeal, LongCellSeal(5)));
    ASSERT_TRUE(WriteFile(longSeal, LongCellSeal(int(IniDocument::MaxValueLength))));
    // Both are vector formats, where each glyph kept adds to the file, so the file size tells
    // whether glyphs outside the box were written.
    for (const char* extension : {"svg", "pdf"}) {
        const QString shortOut = folder.filePath(QStringLiteral("short.") + QLatin1String(extension));
        const QString longOut = folder.filePath(QStringLiteral("long.") + QLatin1String(extension));
        ASSERT_EQ(RunRender({shortSeal, shortOut}).exitCode, 0);
        // The clock starts after the short run, so the time reported on failure belongs to the
        // long run alone.
        QElapsedTimer clock;
        clock.start();
        const RenderRun run = RunRender({longSeal, longOut}, QProcessEnvironment::systemEnvironment(),
                                        {}, RunTimeoutMs);
        ASSERT_FALSE(run.crashed) << extension << ": no end after " << clock.elapsed() << " ms";
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const qint64 shortSize = QFileInfo(shortOut).size();
        const qint64 longSize = QFileInfo(longOut).size();
        // An empty short file would make the limit below zero, so rule that out first.
        EXPECT_GT(shortSize, 0);
        // With cells of 5 characters against 2,047, keeping every glyph would mean about 400 times
        // as many outlines. A factor of two leaves room for small differences and still catches
        // that.
        EXPECT_LE(longSize, 2 * shortSize) << extension << ": glyphs outside the box were kept";
    }
}

// One failing call: setUp creates what the case needs in the given folder and returns the complete
// argument list.
struct MessageCase {
    const char* name;
    // Prepares the folder and gives the arguments.
    std::function<QStringList(const QString& folder)> setUp;
    int status;
    const char* message; // part of the one line on stderr
};

class RenderMessageTest : public ::testing::TestWithParam<MessageCase> {};

// One short line that names the problem, with no control character of the
// input reaching the terminal.
TEST_P(RenderMessageTest, SaysWhatIsWrongInOneShortSafeLine) {
    const MessageCase& p = GetParam();
    QTemporaryDir folder;
    const RenderRun run = RunRender(p.setUp(folder.path()), QProcessEnvironment::systemEnvironment(),
                                    {}, RunTimeoutMs);
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, p.status);
    // The expected texts are UTF-8 literals, some with an ellipsis, so they must be decoded as
    // UTF-8 and not as Latin-1.
    EXPECT_TRUE(run.errors.contains(QString::fromUtf8(p.message))) << run.errors.toStdString();
    EXPECT_EQ(run.errors.count(u'\n'), 1) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.endsWith(u'\n'));
    // Two cases feed in 2,047 characters, so this limit holds only if the echoed path or value is
    // shortened.
    EXPECT_LT(run.errors.size(), 400) << run.errors.toStdString();
    // The final line feed is itself below 0x20 and has to be dropped first. The check then covers
    // ESC (0x1B) and BEL (0x07), which the cases put into paths and values.
    for (const QChar ch : run.errors.chopped(1))
        EXPECT_GE(ch.unicode(), 0x20) << "a control character reached the terminal";
}

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

// Writes the full seal with one value replaced and returns the arguments for drawing it. The write
// is checked with EXPECT because ASSERT can only be used in functions that return void.
QStringList SealWithValue(const QString& folder, QStringView section, QStringView key,
                          const QString& value) {
    IniDocument doc = IniDocument::FromBytes(FullSealBytes());
    doc.SetValue(section, key, value);
    const QString seal = folder + QStringLiteral("/seal.ini");
    EXPECT_TRUE(WriteFile(seal, doc.ToBytes()));
    return {seal, folder + QStringLiteral("/out.png")};
}

INSTANTIATE_TEST_SUITE_P(
    Messages, RenderMessageTest,
    ::testing::Values(
        MessageCase{"symlink_loop",
                    [](const QString& f) {
                        // The second argument is the link to create and the first its target.
                        // b.ini points to a.ini before that exists, which a symbolic link may do;
                        // the next call closes the loop.
                        QFile::link(f + QStringLiteral("/a.ini"), f + QStringLiteral("/b.ini"));
                        QFile::link(f + QStringLiteral("/b.ini"), f + QStringLiteral("/a.ini"));
                        return QStringList{f + QStringLiteral("/a.ini"), f + QStringLiteral("/out.png")};
                    },
                    1, "a.ini: cannot read: too many levels of symbolic links"},
        MessageCase{"file_over_the_size_limit",
                    [](const QString& f) {
                        // Sparse: the size costs no disk and no time to make.
                        QFile big(f + QStringLiteral("/big.ini"));
                        EXPECT_TRUE(big.open(QIODevice::WriteOnly));
                        // One byte over the limit, the smallest size that must be refused.
                        EXPECT_TRUE(big.resize(IniDocument::MaxFileSize + 1));
                        return QStringList{big.fileName(), f + QStringLiteral("/out.png")};
                    },
                    1, "big.ini: cannot read: larger than 128 MB"},
        MessageCase{"escape_sequence_in_the_path",
                    [](const QString& f) {
                        // ESC ] 0 ; text BEL sets the window title in many terminals. The message
                        // must show both control characters as visible text, \x1b and \x07.
                        return QStringList{f + QStringLiteral("/\x1b]0;title\x07.ini"),
                                           f + QStringLiteral("/out.png")};
                    },
                    1, "\\x1b]0;title\\x07.ini: no such settings file"},
        MessageCase{"very_long_path",
                    [](const QString& f) {
                        // The ellipsis is the only part of the message this case fixes. It shows
                        // that the path was shortened.
                        return QStringList{f + QStringLiteral("/") + QString(2047, u'a'),
                                           f + QStringLiteral("/out.png")};
                    },
                    1, "…"},
        MessageCase{"very_long_colour_value",
                    [](const QString& f) {
                        // The expected text begins with the ellipsis and the closing quote, so the
                        // value must be cut inside its quotes and the explanation after it must
                        // survive.
                        return SealWithValue(f, keys::SectionFormat, keys::KeyFontColor,
                                             QString(2047, u'x'));
                    },
                    1, "…' is not a whole number"},
        MessageCase{"escape_sequence_in_a_colour_value",
                    [](const QString& f) {
                        // ESC [ 2 J clears the screen on common terminals, so echoing it raw would
                        // wipe out the message itself.
                        return SealWithValue(f, keys::SectionFormat, keys::KeyFontColor,
                                             QStringLiteral("\x1b[2J"));
                    },
                    1, "'\\x1b[2J' is not a whole number"},
        MessageCase{"escape_sequence_in_the_format",
                    [](const QString& f) {
                        // No seal.ini is created here. Exit status 2 therefore also shows that the
                        // bad option is reported, and not the absent file.
                        return QStringList{QStringLiteral("--format"), QStringLiteral("\x1b[2J"),
                                           f + QStringLiteral("/seal.ini"),
                                           f + QStringLiteral("/out.png")};
                    },
                    2, "unknown format '\\x1b[2J'"}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace sealora
