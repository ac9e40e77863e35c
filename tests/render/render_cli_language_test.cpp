// sealora-render in the user's language: every line whole in Japanese under a
// Japanese locale and whole in English under any other, the file's and the
// user's own values the only words of the other language.
#include "render_cli_support.h"
#include "render_test_support.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "qt_print.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>

namespace sealora {
namespace {

using test::RenderRun;

// An upper limit for a run that hangs, not a measure of speed.
constexpr int RunTimeoutMs = 30000;

// The environment of a user whose locale is `lang`: the inherited LC_ALL and
// LC_MESSAGES would otherwise decide, and home and runtime folders are the
// test's own.
QProcessEnvironment LocaleEnvironment(const QString& lang, const QString& home) {
    // Start from the inherited environment and change only what decides the language or the
    // private folders. LC_ALL and LC_MESSAGES have to be removed, not merely left alone, because
    // either would outrank the LANG set here.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LC_ALL"));
    env.remove(QStringLiteral("LC_MESSAGES"));
    env.insert(QStringLiteral("LANG"), lang);
    env.insert(QStringLiteral("HOME"), home);
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
        const QString folder = home + u'/' + QLatin1String(name);
        QDir().mkpath(folder);
        // Access for the owner alone, as XDG asks of a runtime folder. Qt may print a warning
        // about wider permissions, and a second line on standard error would fail the tests that
        // expect exactly one.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
        env.insert(QLatin1String(name), folder);
    }
    return env;
}

// The ranges cover Japanese punctuation and kana (3000 to 30FF), the common ideographs (4E00 to
// 9FFF) and the full-width and half-width forms (FF00 to FFEF), so the bracket （ at FF08 counts as
// Japanese too.
bool IsJapanese(QChar ch) {
    const char16_t u = ch.unicode();
    return (u >= 0x3000 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF) ||
           (u >= 0xFF00 && u <= 0xFFEF);
}

// The line without the values it echoes, which keep their own language.
// Longest first, so that a value inside another does not cut it up.
QString WithoutEchoes(QString line, QStringList echoes) {
    // Take the echoes "印影.ini" and "/tmp/x/印影.ini". Removing the short one first would leave
    // "/tmp/x/" in the line, and the long one would no longer match.
    std::sort(echoes.begin(), echoes.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& echo : echoes)
        line.remove(echo);
    return line;
}

// Japanese characters left in an English line.
QString JapaneseIn(const QString& text) {
    // Collect the characters instead of returning a flag, so that a failed comparison shows which
    // ones were left.
    QString found;
    for (const QChar ch : text)
        if (IsJapanese(ch))
            found += ch;
    return found;
}

// English words left in a Japanese line: runs of three or more Latin letters
// that are not a name (of the program, an option, a format, a file).
QStringList EnglishWordsIn(const QString& text) {
    // The comparison is exact and case-sensitive, which is why PNG and png both appear. A Japanese
    // message that gains a new Latin name of three or more letters needs it added to one of these
    // lists.
    static const QStringList names{
        QStringLiteral("sealora"), QStringLiteral("render"),  QStringLiteral("Sealora"),
        QStringLiteral("format"),  QStringLiteral("dpi"),     QStringLiteral("transparent"),
        QStringLiteral("help"),    QStringLiteral("version"), QStringLiteral("png"),
        QStringLiteral("svg"),     QStringLiteral("pdf"),     QStringLiteral("PNG"),
        QStringLiteral("SVG"),     QStringLiteral("PDF"),     QStringLiteral("STAMP"),
        QStringLiteral("INI"),     QStringLiteral("STP"),     QStringLiteral("Postion"),
        QStringLiteral("Par"),     QStringLiteral("first"),   QStringLiteral("last"),
        QStringLiteral("all"),     QStringLiteral("YYYY"),    QStringLiteral("right"),
        QStringLiteral("left"),    QStringLiteral("top"),     QStringLiteral("bottom")};
    // The names of standards and formats --sign and --verify take, which a
    // Japanese text writes as they are.
    static const QStringList standards{
        QStringLiteral("PAdES"), QStringLiteral("PKCS"), QStringLiteral("pkcs"),
        QStringLiteral("pfx"),   QStringLiteral("pem"),  QStringLiteral("URI"),
        QStringLiteral("URL"),   QStringLiteral("PIN"),  QStringLiteral("RFC"),
        QStringLiteral("http"),  QStringLiteral("https"), QStringLiteral("LTA")};
    // Switches are names whatever the language ("--password-file").
    static const QRegularExpression option(QStringLiteral("--[a-z][a-z-]*"));
    // Runs of one or two letters are not reported, so a unit such as MB may stand in a Japanese
    // line.
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{3,}"));
    QStringList found;
    // Switches go first, because "--password-file" would otherwise yield the words "password" and
    // "file". The removal works in place, hence the copy of the text.
    const QString withoutOptions = QString(text).remove(option);
    for (auto it = word.globalMatch(withoutOptions); it.hasNext();) {
        const QString w = it.next().captured();
        if (!names.contains(w) && !standards.contains(w))
            found << w;
    }
    return found;
}

// The working folders of one test: dir holds the inputs and outputs, home goes into the
// environment. Both are deleted with the object, so it must outlive the run. File names are
// decoded as UTF-8, which lets cases use Japanese names.
struct Folder {
    QTemporaryDir dir;
    QTemporaryDir home;
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    QString seal() const { return path("seal.ini"); }
};

// One message in both languages. The same setup, arguments and exit status serve both locales;
// only the expected text differs.
struct LanguageCase {
    const char* name;
    // Prepares the folder; gives the arguments and the values echoed back.
    std::function<QStringList(const Folder&, QStringList* echoes)> setUp;
    int status;
    const char* english;  // part of the English line
    const char* japanese; // part of the Japanese line
    // Passed on to RunRender. The full-disk case uses it to limit the size of files; the other
    // cases leave it empty.
    std::function<void()> inChild = {};
};

// Each parameter pairs a case with a locale, so every case runs once for each locale.
class RenderLanguageTest
    : public ::testing::TestWithParam<std::tuple<LanguageCase, const char*>> {};

TEST_P(RenderLanguageTest, SaysItWholeInTheUsersLanguage) {
    const auto& [p, lang] = GetParam();
    const bool japanese = QByteArray(lang).startsWith("ja");
    Folder folder;
    // The seal is in place before setUp runs, so a case can use f.seal() without preparing
    // anything.
    ASSERT_TRUE(QFile::copy(test::FixturePath(QStringLiteral("baseline/full_seal.ini")),
                            folder.seal()));
    QStringList echoes;
    const QStringList args = p.setUp(folder, &echoes);
    // Any argument may be repeated in the message, so all of them count as echoes. A case adds by
    // hand only what appears in another form, such as a bare file name or a quoted value.
    echoes += args;
    const RenderRun run = test::RunRender(
        args, LocaleEnvironment(QString::fromUtf8(lang), folder.home.path()), p.inChild,
        RunTimeoutMs);
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, p.status) << run.errors.toStdString();
    // An assertion, because the next step cuts off the last character and takes the rest to be a
    // single line.
    ASSERT_EQ(run.errors.count(u'\n'), 1) << run.errors.toStdString();
    const QString line = run.errors.chopped(1);
    EXPECT_TRUE(line.startsWith(QStringLiteral("sealora-render: "))) << line.toStdString();
    // The expected text is looked for in the full line, before the echoes are removed, since some
    // expected texts contain an echoed value.
    EXPECT_TRUE(line.contains(QString::fromUtf8(japanese ? p.japanese : p.english)))
        << line.toStdString();
    // What remains is the program's own wording. It must hold no English words under the Japanese
    // locale and no Japanese characters under the other.
    const QString own = WithoutEchoes(line, echoes);
    if (japanese)
        EXPECT_EQ(EnglishWordsIn(own), QStringList()) << line.toStdString();
    else
        EXPECT_EQ(JapaneseIn(own), QString()) << line.toStdString();
}

// True only if the file opened and took every byte. It closes on return, so the renderer sees the
// complete contents.
bool Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Gives GoogleTest a readable form of a case; it is found through the namespace of LanguageCase.
void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }

// The fields are the name, the setup, the exit status, and the English and the Japanese text.
// Status 1 stands for a file that cannot be read, used or written, 2 for a wrong command line, and
// 0 for a run that only warns. Names must be unique and limited to letters, digits and
// underscores, because they become test names.
const LanguageCase Cases[] = {
    {"missing_settings_file",
     [](const Folder& f, QStringList* echoes) {
         *echoes << QStringLiteral("印影.ini");
         // The message names the file without its folder, so the full path among the arguments
         // would not remove it. That is why the bare name is added to the echoes.
         return QStringList{f.path("印影.ini"), f.path("out.png")};
     },
     1, "印影.ini: no such settings file", "印影.ini: 設定ファイルがありません"},
    {"settings_file_is_a_folder",
     [](const Folder& f, QStringList*) {
         QDir(f.dir.path()).mkdir(QStringLiteral("sub"));
         return QStringList{f.path("sub"), f.path("out.png")};
     },
     1, "not a regular file", "通常のファイルではありません"},
    {"settings_file_too_large",
     [](const Folder& f, QStringList*) {
         QFile big(f.path("big.ini"));
         EXPECT_TRUE(big.open(QIODevice::WriteOnly));
         // One byte more than 128 MB, the smallest size that must be refused.
         EXPECT_TRUE(big.resize(qint64(128) * 1024 * 1024 + 1)); // sparse
         return QStringList{big.fileName(), f.path("out.png")};
     },
     1, "cannot read: larger than 128 MB", "読み込めません（128 MB を超えています）"},
    {"colour_that_is_no_colour",
     [](const Folder& f, QStringList* echoes) {
         *echoes << QStringLiteral("'暗い'");
         // UTF-8 with its byte-order mark, so that the value can be any text.
         Write(f.path("bad.ini"), "\xEF\xBB\xBF[Par]\r\nﾍﾟﾝｶﾗｰ=暗い\r\n");
         // The quotes are part of the echo, so the whole quoted value disappears from the line
         // before its language is checked.
         return QStringList{f.path("bad.ini"), f.path("out.png")};
     },
     1, "'暗い' is not a whole number", "'暗い' は整数ではありません"},
    {"no_settings_section",
     [](const Folder& f, QStringList* echoes) {
         *echoes << QStringLiteral("[書式]") << QStringLiteral("[文字]");
         // A readable text file without any section is no error: the run exits with 0 and prints
         // one warning. That warning lists section names that are Japanese in either language, so
         // they are echoes here.
         Write(f.path("notes.txt"), "hello\r\n");
         return QStringList{f.path("notes.txt"), f.path("out.png")};
     },
     0, "holds none of the sections", "どのセクションもありません"},
    {"output_folder_missing",
     [](const Folder& f, QStringList*) {
         // The folder "none" is never created, so the output cannot be opened. The Japanese line
         // must translate the system's reason as well.
         return QStringList{f.seal(), f.path("none/out.png")};
     },
     1, "cannot write: No such file or directory",
     "書き込めません（フォルダまたはファイルがありません）"},
    {"output_is_a_folder",
     [](const Folder& f, QStringList*) {
         QDir(f.dir.path()).mkdir(QStringLiteral("sub"));
         return QStringList{f.seal(), f.path("sub")};
     },
     1, "cannot write: it is a folder", "フォルダには書き込めません"},
    {"output_is_the_settings_file",
     [](const Folder& f, QStringList*) { return QStringList{f.seal(), f.seal()}; },
     1, "would overwrite the settings file", "出力先が設定ファイルそのものです"},
    {"device_node",
     [](const Folder& f, QStringList* echoes) {
         *echoes << QStringLiteral("/dev/null");
         return QStringList{f.seal(), QStringLiteral("/dev/null")};
     },
     1, "a device other than standard output", "標準出力でも標準エラー出力でもない"},
    {"pipe_nobody_reads",
     [](const Folder& f, QStringList*) {
         // Nobody opens the reading end, so the renderer has to report the pipe instead of waiting
         // for a reader.
         EXPECT_EQ(::mkfifo(QFile::encodeName(f.path("pipe")).constData(), 0600), 0);
         return QStringList{f.seal(), f.path("pipe")};
     },
     1, "no process is reading the pipe", "パイプを読むプロセスがありません"},
    {"full_disk",
     [](const Folder& f, QStringList*) {
         return QStringList{QStringLiteral("--dpi"), QStringLiteral("600"), f.seal(),
                            f.path("out.png")};
     },
     1, "cannot write: File too large", "書き込めません（ファイルが大きすぎます）",
     [] {
         ::signal(SIGXFSZ, SIG_IGN);
         // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends a process by default. With the
         // signal ignored the write fails with EFBIG instead, and the renderer can report it. Both
         // the limit, here 4,000 bytes, and an ignored signal survive exec. This must happen in
         // the child, or the test program would limit itself.
         const rlimit limit{4000, 4000};
         ::setrlimit(RLIMIT_FSIZE, &limit);
     }},
    {"seal_too_large_at_the_resolution",
     [](const Folder& f, QStringList*) {
         // A small settings file is enough, because the size comes from the value 3000 together
         // with 600 dpi. The option is written with an equals sign here, while other cases pass
         // the value as a separate argument.
         Write(f.path("large.ini"), "[Postion]\r\nKFX=0\r\nKFY=0\r\nKTX=3000\r\nKTY=20\r\n");
         return QStringList{QStringLiteral("--dpi=600"), f.path("large.ini"), f.path("out.png")};
     },
     1, "the seal is too large to draw", "印影が大きすぎて描けません"},
    {"unknown_image_format",
     [](const Folder& f, QStringList*) { return QStringList{f.seal(), f.path("seal.jpg")}; },
     2, "unknown image format", "画像の形式がわかりません"},
    {"unknown_format_option",
     [](const Folder& f, QStringList* echoes) {
         *echoes << QStringLiteral("gif");
         // The output name has a valid extension, so the format option is the only thing wrong.
         return QStringList{QStringLiteral("--format"), QStringLiteral("gif"), f.seal(),
                            f.path("seal.png")};
     },
     2, "unknown format 'gif'", "'gif' という形式はありません"},
    {"dpi_out_of_range",
     [](const Folder& f, QStringList* echoes) {
         *echoes << QStringLiteral("'300dpi'");
         // The number 300 would be in range, but the text after it must make the whole value
         // invalid.
         return QStringList{QStringLiteral("--dpi"), QStringLiteral("300dpi"), f.seal(),
                            f.path("s.png")};
     },
     2, "--dpi must be a whole number from 72 to 1200", "--dpi には 72 から 1200 までの整数"},
    {"dpi_without_value",
     [](const Folder& f, QStringList*) {
         // The option comes last, so there is no following argument to take as its value.
         return QStringList{f.seal(), f.path("s.png"), QStringLiteral("--dpi")};
     },
     2, "--dpi needs a value", "--dpi には値が要ります"},
    {"flag_with_a_value",
     [](const Folder& f, QStringList*) {
         return QStringList{QStringLiteral("--transparent=yes"), f.seal(), f.path("s.png")};
     },
     2, "--transparent takes no value", "--transparent には値を付けられません"},
    {"unknown_option",
     [](const Folder& f, QStringList* echoes) {
         *echoes << QStringLiteral("colour");
         // The message quotes the option without its dashes, so the argument "--colour" would not
         // match it and the bare word is added as an echo.
         return QStringList{QStringLiteral("--colour"), f.seal(), f.path("s.png")};
     },
     2, "unknown option 'colour'", "'colour' というオプションはありません"},
    {"one_argument",
     [](const Folder& f, QStringList*) { return QStringList{f.seal()}; },
     2, "usage: sealora-render [OPTIONS] SETTINGS OUTPUT",
     "使い方: sealora-render [オプション] 設定ファイル 出力先"},
};

// Builds names such as "device_node_ja". The locale itself cannot be used, because "ja_JP.UTF-8"
// holds a dot and a hyphen, which test names do not allow. The suffix keeps the two runs of a case
// apart.
std::string CaseName(
    const ::testing::TestParamInfo<std::tuple<LanguageCase, const char*>>& info) {
    const bool japanese = QByteArray(std::get<1>(info.param)).startsWith("ja");
    return std::string(std::get<0>(info.param).name) + (japanese ? "_ja" : "_en");
}

INSTANTIATE_TEST_SUITE_P(Messages, RenderLanguageTest,
                         ::testing::Combine(::testing::ValuesIn(Cases),
                                            ::testing::Values("ja_JP.UTF-8", "C")),
                         CaseName);

// LC_ALL outranks LC_MESSAGES, which outranks LANG, as for the C library.
TEST(RenderLanguageChoiceTest, FollowsTheLocaleVariablesInTheirOrder) {
    // An empty string stands for a variable that is not set.
    struct Row {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        bool japanese;
    };
    // In the row with LC_MESSAGES "C" and a Japanese LANG, LC_MESSAGES wins and the text is
    // English. "ja_JP.eucJP" selects Japanese although its character set is not UTF-8. With
    // nothing set, the text is English.
    const Row rows[] = {
        {"", "", "ja_JP.UTF-8", true},          {"", "", "en_US.UTF-8", false},
        {"", "C", "ja_JP.UTF-8", false},        {"", "ja_JP.eucJP", "C", true},
        {"C.UTF-8", "ja_JP.UTF-8", "ja_JP", false}, {"ja_JP.UTF-8", "", "C", true},
        {"", "", "", false},
    };
    QTemporaryDir home;
    for (const Row& row : rows) {
        // This removes LC_ALL and LC_MESSAGES and sets LANG, so the lines below only add what the
        // row gives. LANG is taken out again when the row leaves it empty, since unset and empty
        // are different states.
        QProcessEnvironment env = LocaleEnvironment(QString::fromUtf8(row.lang), home.path());
        if (*row.lang == '\0')
            env.remove(QStringLiteral("LANG"));
        if (*row.lcAll != '\0')
            env.insert(QStringLiteral("LC_ALL"), QString::fromUtf8(row.lcAll));
        if (*row.lcMessages != '\0')
            env.insert(QStringLiteral("LC_MESSAGES"), QString::fromUtf8(row.lcMessages));
        // An unknown option gives a translated message without a settings file or an output.
        const RenderRun run = test::RunRender({QStringLiteral("--nothing")}, env, {}, RunTimeoutMs);
        ASSERT_FALSE(run.crashed);
        EXPECT_EQ(run.exitCode, 2);
        // Only the words after the quoted option are searched for, so the result depends on the
        // language and not on the option's name.
        EXPECT_EQ(run.errors.contains(QStringLiteral("オプションはありません")), row.japanese)
            << row.lcAll << " / " << row.lcMessages << " / " << row.lang << ": "
            << run.errors.toStdString();
    }
}

// The whole help in one language, each naming every option and exit status.
TEST(RenderLanguageHelpTest, HelpIsWholeInTheUsersLanguage) {
    QTemporaryDir home;
    for (const char* lang : {"ja_JP.UTF-8", "C"}) {
        const bool japanese = QByteArray(lang).startsWith("ja");
        const RenderRun run = test::RunRender(
            {QStringLiteral("--help")}, LocaleEnvironment(QString::fromUtf8(lang), home.path()),
            {}, RunTimeoutMs);
        ASSERT_FALSE(run.crashed);
        ASSERT_EQ(run.exitCode, 0);
        // Help that was asked for belongs on standard output, so nothing may appear on standard
        // error.
        EXPECT_TRUE(run.errors.isEmpty()) << run.errors.toStdString();
        const QString help = QString::fromUtf8(run.out);
        // The last three entries are the exit statuses. The space after each digit keeps a number
        // such as 1200 from matching.
        for (const char* option : {"--format png|svg|pdf", "--dpi D", "--transparent", "--help",
                                   "--version", "0 ", "1 ", "2 "})
            EXPECT_TRUE(help.contains(QLatin1String(option))) << lang << ": " << option;
        if (japanese) {
            EXPECT_TRUE(help.startsWith(QStringLiteral("使い方: "))) << help.toStdString();
            // Option names are dropped by EnglishWordsIn and format names are in its lists, so any
            // word it reports is untranslated text.
            EXPECT_EQ(EnglishWordsIn(help), QStringList()) << help.toStdString();
        } else {
            EXPECT_TRUE(help.startsWith(QStringLiteral("usage: "))) << help.toStdString();
            // The name --output-folder gives each copy is Japanese in either language.
            EXPECT_EQ(JapaneseIn(QString(help).remove(QStringLiteral("_押印.pdf"))), QString())
                << help.toStdString();
        }
    }
}

} // namespace
} // namespace sealora
