/*
 * Checks how the settings INI is loaded, saved and copied, working on real files in a temporary
 * folder with a fake host in place of the window and message box. A shared fixture owns the
 * folder, the host and one set of records. Its load step first fills those records with marker
 * values, then runs the loader and turns a settings error into a string, so an empty string means
 * success. Tests then compare fields, the host's call log or the raw bytes of the file. Later
 * tests go through the program-wide records, which they put back at the end because other tests in
 * the process share them.
 */
#include "code_page.h"
#include "colour_text.h"
#include "ini_file.h"
#include "settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "settings_test_support.h"

#ifndef SEALORA_SETTINGS_TEST_DATA
#error "SEALORA_SETTINGS_TEST_DATA must name the test data folder"
#endif

namespace sealora {
namespace {

using testing::FakeHost;
using testing::FolderEntries;
using testing::ReadBytes;
using testing::WriteBytes;

// What a cell holds when its key is missing from the file. It is not the same as an empty cell,
// which comes from a key that is present with no text.
const QString kIdeographicSpace = QStringLiteral("\u3000");
// These 34 characters are dealt out one to a cell. On a grid of 6 by 6 they end at cell (6, 4),
// and GoldenCurrentSeal sets the last two cells itself.
const QString kCellTexts =
    QStringLiteral("株式会社見本商事印鑑之印東京都港区赤坂一丁目二番三号代表取締役山田太");

// A text that the code page cannot hold fails the test through EXPECT and gives empty bytes.
// ASSERT cannot be used here because it returns without a value, which a function returning
// QByteArray does not allow.
QByteArray Cp932(const QString& text) {
    const std::optional<QByteArray> bytes = codepage::EncodeCp932(text);
    EXPECT_TRUE(bytes.has_value()) << text.toStdString();
    return bytes.value_or(QByteArray());
}

// A seal and options with a value in every field that differs from both the
// defaults and the other fixtures, so that a value in the wrong field shows.
SealSettings PreviousSeal() {
    SealSettings s;
    s.FrameLeft = 901;
    s.FrameTop = 902;
    s.FrameRight = 903;
    s.FrameBottom = 904;
    s.GridSize = QStringLiteral("prev");
    s.Chamfer = 905;
    s.PenColor = 0x00010203;
    s.PenWidth = 906;
    s.LineKind = 907;
    s.LineGap = 908;
    s.FontName = QStringLiteral("PrevFont");
    s.FontStyle = 2;
    s.FontSize = 909;
    s.FontColor = 0x00040506;
    s.Pitch = 910;
    s.AutoPitch = QStringLiteral("prev");
    for (int c = 1; c <= GridMax; ++c)
        for (int r = 1; r <= GridMax; ++r) {
            // Column and row both go into the value, so a transposed index shows: cell (1, 2)
            // holds "p12" and its offset is {912, -912}, while cell (2, 1) holds "p21" and {921,
            // -921}.
            s.cell(c, r) = QStringLiteral("p%1%2").arg(c).arg(r);
            s.offset(c, r) = {900 + 10 * c + r, -900 - 10 * c - r};
        }
    return s;
}

// The window values here differ from those the tests give to the fake host, so a save that took
// the position from the options instead of the host would show.
ProgramOptions PreviousOptions() {
    ProgramOptions o;
    o.WindowLeft = 801;
    o.WindowTop = 802;
    o.WindowWidth = 803;
    o.WindowHeight = 804;
    o.StoredPassword = QStringLiteral("previous");
    o.StartupPasswordCheck = 805;
    o.ShowGuideMessage = 806;
    return o;
}

// The fixture of the new-file golden test: what the designer hands over.
SealSettings GoldenWorkingSeal() {
    SealSettings s;
    s.FrameLeft = 3;
    s.FrameTop = 4;
    s.FrameRight = 120;
    s.FrameBottom = 121;
    s.GridSize = QStringLiteral("4");
    s.Chamfer = 5;
    s.PenColor = 0x00804000;
    s.PenWidth = 2;
    s.LineKind = 1;
    s.LineGap = 6;
    s.FontName = QStringLiteral("ＭＳ 明朝");
    s.FontStyle = 17;
    s.FontSize = 24;
    s.FontColor = 0x00FF0000;
    s.Pitch = 99;
    s.AutoPitch = QStringLiteral("N");
    for (int c = 1; c <= GridMax; ++c)
        for (int r = 1; r <= GridMax; ++r) {
            s.cell(c, r) = QStringLiteral("W"); // the designer's boxes, not these, hold the cells
            // The column gives the tens and x and y have opposite signs: (2, 3) gets {23, -23}.
            // Swapped indexes or swapped coordinates therefore change the saved file.
            s.offset(c, r) = {10 * c + r, -(10 * c + r)};
        }
    return s;
}

// A save takes the cell texts from this record and the other seal fields from the working one. All
// but the cells stay at the PreviousSeal markers, so a field read from the wrong record turns up
// in the file as an odd value.
SealSettings GoldenCurrentSeal() {
    SealSettings s = PreviousSeal();
    qsizetype i = 0;
    // The column is the outer loop, so the text runs down the rows of column 1 first. Changing the
    // loop order changes the expected golden file.
    for (int c = 1; c <= GridMax; ++c)
        for (int r = 1; r <= GridMax; ++r)
            s.cell(c, r) = kCellTexts.mid(i++, 1);
    // The last two cells cover both kinds of blank: a stored ideographic space and an empty text.
    s.cell(6, 5) = kIdeographicSpace;
    s.cell(6, 6) = QString();
    return s;
}

// The password text is a marker: a save that wrote it would break the comparison with the golden
// file.
ProgramOptions GoldenOptions() {
    ProgramOptions o = PreviousOptions();
    o.StartupPasswordCheck = 1;
    o.ShowGuideMessage = 0;
    o.StoredPassword = QStringLiteral("must-not-be-written");
    return o;
}

// googletest builds a new fixture object for each test, so each one starts with its own folder,
// without a STAMP.INI, and with a fresh host.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with an
        // unusable path.
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("STAMP.INI"));
    }

    void WriteFile(const QString& text) { WriteBytes(path_, Cp932(text)); }

    // Loads into the "previous" records; returns the error message, if any.
    QString Load() {
        // Marker values go in before the load, so a field the loader forgets keeps its marker and
        // fails the comparison. This also means that each call discards whatever a test had put
        // into seal_ and options_.
        seal_ = PreviousSeal();
        options_ = PreviousOptions();
        try {
            LoadSettings(path_, seal_, options_, host_);
        } catch (const SettingsError& e) {
            // The records keep what the loader stored before it threw. The bad-colour tests depend
            // on this, as they check all the fields after a load that reported an error.
            return e.message();
        }
        return {};
    }

    // Removes the folder and its contents when the fixture is destroyed.
    QTemporaryDir dir_;
    QString path_;
    // Logs the geometry calls and messages it receives, and supplies the window position and size
    // that a save writes.
    FakeHost host_;
    SealSettings seal_;
    ProgramOptions options_;
};

// ---------------------------------------------------------------------------
// Loading

TEST_F(SettingsFileTest, MissingFileGivesEveryDefaultAndIsCreatedEmpty) {
    ASSERT_EQ(Load(), QString());

    // The defaults go to the host as well as into the options, in the order left, top, width,
    // height.
    EXPECT_EQ(host_.calls,
              (std::vector<std::string>{"left=60", "top=100", "width=158", "height=158"}));
    EXPECT_EQ(options_.WindowLeft, 60);
    EXPECT_EQ(options_.WindowTop, 100);
    EXPECT_EQ(options_.WindowWidth, 158);
    EXPECT_EQ(options_.WindowHeight, 158);
    EXPECT_EQ(options_.StoredPassword, InitialPassword());
    EXPECT_EQ(options_.StartupPasswordCheck, 0);
    EXPECT_EQ(options_.ShowGuideMessage, 1);

    EXPECT_EQ(seal_.FrameLeft, 1);
    EXPECT_EQ(seal_.FrameTop, 1);
    EXPECT_EQ(seal_.FrameRight, 10);
    EXPECT_EQ(seal_.FrameBottom, 10);
    EXPECT_EQ(seal_.GridSize, QStringLiteral("6"));
    EXPECT_EQ(seal_.Chamfer, 0);
    // Red sits in the low byte of a colour value and blue in the third, so the default red is
    // 0x000000FF, while clBlue is 0x00FF0000.
    EXPECT_EQ(seal_.PenColor, 0x000000FFu);
    EXPECT_EQ(seal_.PenWidth, 1);
    EXPECT_EQ(seal_.LineKind, 0);
    EXPECT_EQ(seal_.LineGap, 0);
    EXPECT_EQ(seal_.FontName, QStringLiteral("ＭＳ Ｐゴシック"));
    EXPECT_EQ(seal_.FontStyle, 0);
    EXPECT_EQ(seal_.FontSize, 9);
    EXPECT_EQ(seal_.FontColor, 0x000000FFu);
    EXPECT_EQ(seal_.Pitch, 0);
    EXPECT_EQ(seal_.AutoPitch, QStringLiteral("Y"));
    for (int c = 1; c <= GridMax; ++c)
        for (int r = 1; r <= GridMax; ++r) {
            EXPECT_EQ(seal_.cell(c, r), kIdeographicSpace) << c << r;
            EXPECT_EQ(seal_.offset(c, r), (CellOffsetXY{0, 0})) << c << r;
        }

    // The load creates the missing file but writes no defaults into it.
    ASSERT_TRUE(QFileInfo::exists(path_));
    EXPECT_EQ(QFileInfo(path_).size(), 0);
}

// A file of no bytes gives the defaults just as a missing one does, and the load must not fill it
// in.
TEST_F(SettingsFileTest, EmptyFileIsLeftAlone) {
    WriteBytes(path_, QByteArray());
    ASSERT_EQ(Load(), QString());
    EXPECT_EQ(ReadBytes(path_), QByteArray());
    EXPECT_EQ(seal_.FrameRight, 10);
}

// The keys stand in the file in reverse, with KTX ahead of them, so the expected call order can
// come only from the loader and not from the order of the lines.
TEST_F(SettingsFileTest, WindowGeometryGoesToTheHostFirstOneValueAtATime) {
    WriteFile(QStringLiteral(
        "[Postion]\r\nKTX=20\r\nFPos_Height=4\r\nFPos_Width=3\r\nFPos_Top=2\r\nFPos_Left=1\r\n"));
    // Load assigns into seal_ rather than replacing the object, so this pointer stays valid. The
    // host notes FrameRight at each call: 903 is the PreviousSeal marker, and the 20 from KTX may
    // appear only after the fourth call.
    host_.watched = &seal_;
    ASSERT_EQ(Load(), QString());
    EXPECT_EQ(host_.calls, (std::vector<std::string>{"left=1", "top=2", "width=3", "height=4"}));
    // Each geometry change still sees the frame from before the load.
    EXPECT_EQ(host_.frameRightSeen, (std::vector<int>{903, 903, 903, 903}));
    EXPECT_EQ(seal_.FrameRight, 20);
}

struct FrameLeftCase {
    const char* text;
    int expected;
};

// googletest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of its
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const FrameLeftCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

// Deriving from both bases gives the TEST_P bodies the folder, host and Load of the fixture
// together with GetParam.
class FrameLeftFormTest : public SettingsFileTest,
                          public ::testing::WithParamInterface<FrameLeftCase> {};

TEST_P(FrameLeftFormTest, ReadsTheIntegerFormOrTheDefault) {
    WriteFile(QStringLiteral("[Postion]\r\nKFX=") + QString::fromUtf8(GetParam().text) +
              QStringLiteral("\r\n"));
    ASSERT_EQ(Load(), QString());
    EXPECT_EQ(seal_.FrameLeft, GetParam().expected);
}

// Both hexadecimal prefixes are accepted, and outer spaces and quotes are dropped. "5px", an empty
// text and 2147483648, one more than a 32-bit int can hold, give the default 1. Hexadecimal may
// use all 32 bits, so $FFFFFFFF is not an overflow but becomes -1.
INSTANTIATE_TEST_SUITE_P(All, FrameLeftFormTest,
                         ::testing::Values(FrameLeftCase{"0x10", 16}, FrameLeftCase{"$10", 16},
                                           FrameLeftCase{"+5", 5}, FrameLeftCase{"-5", -5},
                                           FrameLeftCase{" 7 ", 7}, FrameLeftCase{"\"8\"", 8},
                                           FrameLeftCase{"5px", 1}, FrameLeftCase{"", 1},
                                           FrameLeftCase{"2147483648", 1},
                                           FrameLeftCase{"$FFFFFFFF", -1}));

struct PenColourCase {
    const char* text;
    ColorValue expected;
    // The text expected after a save, which may differ from the text that was read.
    const char* written;
};

void PrintTo(const PenColourCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class PenColourTest : public SettingsFileTest,
                      public ::testing::WithParamInterface<PenColourCase> {};

TEST_P(PenColourTest, ReadsNameOrNumberAndWritesTheName) {
    WriteFile(QStringLiteral("[Par]\r\nﾍﾟﾝｶﾗｰ=") + QString::fromUtf8(GetParam().text) +
              QStringLiteral("\r\n"));
    ASSERT_EQ(Load(), QString());
    ASSERT_EQ(seal_.PenColor, GetParam().expected);

    // The value is unchanged, yet the save rewrites its text in the standard form: "CLBLUE" comes
    // back as "clBlue". A text that is no colour at all is treated differently, as the bad-colour
    // tests show.
    SaveSettings(path_, seal_, seal_, options_, host_);
    EXPECT_EQ(IniFile(path_).ReadString(QStringLiteral("Par"), QStringLiteral("ﾍﾟﾝｶﾗｰ"), {}),
              QString::fromUtf8(GetParam().written));
}

// The first four cases are spellings of one value, since 16711680 is 255 * 65536, or 0x00FF0000.
// The last value has no name, so it is written as a number, and its 0x prefix becomes $.
INSTANTIATE_TEST_SUITE_P(All, PenColourTest,
                         ::testing::Values(PenColourCase{"clblue", 0x00FF0000u, "clBlue"},
                                           PenColourCase{"CLBLUE", 0x00FF0000u, "clBlue"},
                                           PenColourCase{"$00FF0000", 0x00FF0000u, "clBlue"},
                                           PenColourCase{"16711680", 0x00FF0000u, "clBlue"},
                                           PenColourCase{"0x00804000", 0x00804000u,
                                                         "$00804000"}));

TEST_F(SettingsFileTest, UnnamedColourIsWrittenAsEightHexDigits) {
    SealSettings s = GoldenWorkingSeal();
    s.PenColor = 0x00804000;
    // The top byte is not zero, which shows that it is kept in the written text and not masked
    // off.
    s.FontColor = 0xFF000019;
    SaveSettings(path_, s, s, GoldenOptions(), host_);
    const IniFile ini(path_);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Par"), QStringLiteral("ﾍﾟﾝｶﾗｰ"), {}),
              QStringLiteral("$00804000"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("書式"), QStringLiteral("FontColor"), {}),
              QStringLiteral("$FF000019"));
}

// Every key of the file with a value unlike the defaults and the previous values.
QString FullFile(const QString& penColour, const QString& fontColour) {
    // The key order and number forms match what a save writes, because
    // SavingWhatWasLoadedLeavesTheFileAsItWas expects the same bytes back. An empty colour
    // argument leaves its key in place without text, which the loader reports, unlike a missing
    // key.
    QString t = QStringLiteral(
        "[Postion]\r\nFPos_Left=11\r\nFPos_Top=12\r\nFPos_Width=13\r\nFPos_Height=14\r\n"
        "KFX=21\r\nKFY=22\r\nKTX=23\r\nKTY=24\r\n行列=3\r\n");
    // Cell (1, 2) gives the lines "P12x=12" and "P12y=-12". QString::arg replaces each occurrence
    // of a marker, so %1 and %2 serve both lines.
    for (int c = 1; c <= GridMax; ++c)
        for (int r = 1; r <= GridMax; ++r)
            t += QStringLiteral("P%1%2x=%3\r\nP%1%2y=%4\r\n")
                     .arg(c)
                     .arg(r)
                     .arg(c * 10 + r)
                     .arg(-(c * 10 + r));
    t += QStringLiteral("[Par]\r\n面取=31\r\nﾍﾟﾝｶﾗｰ=") + penColour +
         QStringLiteral(
             "\r\nﾍﾟﾝｻｲｽﾞ=32\r\n線種=33\r\n線幅=34\r\n$PS=clear\r\nﾋﾟｯﾁ=35\r\nﾋﾟｯﾁ自動=N\r\n"
             "起動時PAS確認=1\r\nｶﾞｲﾄﾞMSG=0\r\n"
             "[書式]\r\nFont=ＭＳ 明朝\r\nFontStyle=3\r\nFontSize=36\r\nFontColor=") +
         fontColour + QStringLiteral("\r\n[文字]\r\n");
    for (int c = 1; c <= GridMax; ++c)
        for (int r = 1; r <= GridMax; ++r)
            t += QStringLiteral("%1%2=c%1%2\r\n").arg(c).arg(r);
    return t;
}

TEST_F(SettingsFileTest, FullFileLoadsEveryField) {
    // Black is 0, so a colour that was read as 0 is told apart from the red default and from the
    // marker.
    WriteFile(FullFile(QStringLiteral("clBlue"), QStringLiteral("clBlack")));
    ASSERT_EQ(Load(), QString());
    EXPECT_EQ(options_.StoredPassword, QStringLiteral("clear"));
    EXPECT_EQ(options_.StartupPasswordCheck, 1);
    EXPECT_EQ(options_.ShowGuideMessage, 0);
    EXPECT_EQ(seal_.GridSize, QStringLiteral("3"));
    EXPECT_EQ(seal_.PenColor, 0x00FF0000u);
    EXPECT_EQ(seal_.PenWidth, 32);
    EXPECT_EQ(seal_.LineKind, 33);
    EXPECT_EQ(seal_.LineGap, 34);
    EXPECT_EQ(seal_.FontName, QStringLiteral("ＭＳ 明朝"));
    EXPECT_EQ(seal_.FontStyle, 3);
    EXPECT_EQ(seal_.FontSize, 36);
    EXPECT_EQ(seal_.FontColor, 0x00000000u);
    EXPECT_EQ(seal_.Pitch, 35);
    EXPECT_EQ(seal_.AutoPitch, QStringLiteral("N"));
    for (int c = 1; c <= GridMax; ++c)
        for (int r = 1; r <= GridMax; ++r) {
            EXPECT_EQ(seal_.offset(c, r), (CellOffsetXY{c * 10 + r, -(c * 10 + r)})) << c << r;
            EXPECT_EQ(seal_.cell(c, r), QStringLiteral("c%1%2").arg(c).arg(r));
        }
}

// Colour values that are no colour: each gets its default and is named with
// its key, and every other key of the file is loaded all the same.
struct BadColourCase {
    const char* name;
    const char* pen;
    const char* font;
    // The whole string that Load returns, with a carriage return between its lines.
    const char* message;
    // What the field holds after the load: the parsed colour when the text was good, and red when
    // it was not.
    ColorValue penLoaded;
    ColorValue fontLoaded;
};

void PrintTo(const BadColourCase& c, std::ostream* os) {
    *os << c.name;
}

class BadColourLoadTest : public SettingsFileTest,
                          public ::testing::WithParamInterface<BadColourCase> {};

// The loader has to go on past a bad colour and raise the error only when the rest is stored. The
// seal offsets, cells, options and host calls are therefore checked after the message.
TEST_P(BadColourLoadTest, LoadsEveryOtherKeyAndNamesTheBadOnes) {
    const BadColourCase& c = GetParam();
    WriteFile(FullFile(QString::fromUtf8(c.pen), QString::fromUtf8(c.font)));
    EXPECT_EQ(Load(), QString::fromUtf8(c.message));

    EXPECT_EQ(seal_.PenColor, c.penLoaded);
    EXPECT_EQ(seal_.FontColor, c.fontLoaded);
    EXPECT_EQ(host_.calls,
              (std::vector<std::string>{"left=11", "top=12", "width=13", "height=14"}));
    EXPECT_EQ(options_.StoredPassword, QStringLiteral("clear"));
    EXPECT_EQ(options_.StartupPasswordCheck, 1);
    EXPECT_EQ(options_.ShowGuideMessage, 0);
    EXPECT_EQ(seal_.FrameLeft, 21);
    EXPECT_EQ(seal_.GridSize, QStringLiteral("3"));
    EXPECT_EQ(seal_.Chamfer, 31);
    EXPECT_EQ(seal_.PenWidth, 32);
    EXPECT_EQ(seal_.LineKind, 33);
    EXPECT_EQ(seal_.LineGap, 34);
    EXPECT_EQ(seal_.FontName, QStringLiteral("ＭＳ 明朝"));
    EXPECT_EQ(seal_.FontStyle, 3);
    EXPECT_EQ(seal_.FontSize, 36);
    EXPECT_EQ(seal_.Pitch, 35);
    EXPECT_EQ(seal_.AutoPitch, QStringLiteral("N"));
    // Named c2 because c already refers to the test parameter.
    for (int c2 = 1; c2 <= GridMax; ++c2)
        for (int r = 1; r <= GridMax; ++r) {
            EXPECT_EQ(seal_.offset(c2, r), (CellOffsetXY{c2 * 10 + r, -(c2 * 10 + r)}));
            EXPECT_EQ(seal_.cell(c2, r), QStringLiteral("c%1%2").arg(c2).arg(r));
        }
}

// The designer's OK with nothing changed writes back what it loaded: a
// colour it could not read stays as the file holds it, and no other key
// changes, so the file stays byte for byte as it was.
TEST_P(BadColourLoadTest, SavingWhatWasLoadedLeavesTheFileAsItWas) {
    const BadColourCase& c = GetParam();
    WriteFile(FullFile(QString::fromUtf8(c.pen), QString::fromUtf8(c.font)));
    const QByteArray before = ReadBytes(path_);
    // The returned message is dropped on purpose, since the test before this one checks it. What
    // matters here is the state that the load leaves in seal_, options_ and host_.
    Load();
    // The window position written comes from host_, so equal bytes also need the host to hold the
    // left and top that the load gave it.
    SaveSettings(path_, seal_, seal_, options_, host_);
    EXPECT_EQ(ReadBytes(path_), before);
}

// Each complaint quotes the bad text and then names its section and key on a second line. With two
// bad colours the complaints are joined by another carriage return. An empty text counts as bad,
// and "#000000" is not an accepted form either.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadColourLoadTest,
    ::testing::Values(BadColourCase{"Pen", "dark", "clBlack",
                                    "'dark' は整数ではありません\r（[Par] の ﾍﾟﾝｶﾗｰ）", clRed,
                                    clBlack},
                      BadColourCase{"Font", "clBlue", "#000000",
                                    "'#000000' は整数ではありません\r（[書式] の FontColor）",
                                    clBlue, clRed},
                      // Both, the font's empty: one message names the two in file order.
                      BadColourCase{"PenAndEmptyFont", "dark", "",
                                    "'dark' は整数ではありません\r（[Par] の ﾍﾟﾝｶﾗｰ）\r"
                                    "'' は整数ではありません\r（[書式] の FontColor）",
                                    clRed, clRed}),
    [](const auto& info) { return std::string(info.param.name); });

// A colour the user changes is written, in the text form, over the bad text;
// one left at the default keeps it.
TEST_F(SettingsFileTest, AChangedColourIsWrittenOverTheBadText) {
    WriteFile(FullFile(QStringLiteral("dark"), QStringLiteral("")));
    Load();
    // Only the pen colour differs from what was loaded. The font colour still has the red that
    // stood in for its unreadable text, so that text must stay.
    SealSettings working = seal_;
    working.PenColor = clBlue;
    SaveSettings(path_, working, seal_, options_, host_);
    EXPECT_EQ(IniFile(path_).ReadString(QStringLiteral("Par"), QStringLiteral("ﾍﾟﾝｶﾗｰ"), {}),
              QStringLiteral("clBlue"));
    // The fallback "absent" separates two outcomes that an empty fallback would blur: the key is
    // still there with no text, or the key has been removed.
    EXPECT_EQ(IniFile(path_).ReadString(QStringLiteral("書式"), QStringLiteral("FontColor"),
                                        QStringLiteral("absent")),
              QString());
}

// A missing key takes the default silently, whereas a key with an empty text takes the same
// default and is reported.
TEST_F(SettingsFileTest, AMissingColourIsRedWithoutAWord) {
    WriteFile(QStringLiteral("[Par]\r\nﾍﾟﾝｶﾗｰ=clBlue\r\n[書式]\r\nFontSize=12\r\n"));
    ASSERT_EQ(Load(), QString());
    EXPECT_EQ(seal_.FontColor, 0x000000FFu);
}

struct FontStyleCase {
    const char* text;
    int loaded;
};

void PrintTo(const FontStyleCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class FontStyleTest : public SettingsFileTest,
                      public ::testing::WithParamInterface<FontStyleCase> {};

// Only the low byte is kept: 273 is 256 + 17 and loads as 17, and -1 has all its low bits set and
// loads as 255. The save writes the reduced value in decimal, so "$FF" becomes "255". A text that
// is no integer gives 0 without an error.
TEST_P(FontStyleTest, TakesTheLowEightBitsAndWritesThemBackAsStored) {
    WriteFile(QStringLiteral("[書式]\r\nFontStyle=") + QString::fromUtf8(GetParam().text) +
              QStringLiteral("\r\n"));
    ASSERT_EQ(Load(), QString());
    EXPECT_EQ(seal_.FontStyle, GetParam().loaded);

    SaveSettings(path_, seal_, seal_, options_, host_);
    EXPECT_EQ(IniFile(path_).ReadString(QStringLiteral("書式"), QStringLiteral("FontStyle"), {}),
              QString::number(GetParam().loaded));
}

INSTANTIATE_TEST_SUITE_P(All, FontStyleTest,
                         ::testing::Values(FontStyleCase{"17", 17}, FontStyleCase{"273", 17},
                                           FontStyleCase{"$FF", 255}, FontStyleCase{"-1", 255},
                                           FontStyleCase{"bold", 0}));

struct CellCase {
    const char* name;
    const char* line; // UTF-8; nullptr: no key "11"
    QString expected;
};

void PrintTo(const CellCase& c, std::ostream* os) {
    *os << c.name;
}

class CellTextTest : public SettingsFileTest, public ::testing::WithParamInterface<CellCase> {};

TEST_P(CellTextTest, ReadsTheTextAsTheFileHoldsIt) {
    // Key 12 keeps the section present even when key 11 is left out, and shows that the
    // neighbouring cell is not disturbed.
    QString text = QStringLiteral("[文字]\r\n12=x\r\n");
    if (GetParam().line)
        text += QString::fromUtf8(GetParam().line) + QStringLiteral("\r\n");
    WriteFile(text);
    ASSERT_EQ(Load(), QString());
    EXPECT_EQ(seal_.cell(1, 1), GetParam().expected);
    EXPECT_EQ(seal_.cell(1, 2), QStringLiteral("x"));
}

// ASCII spaces and tabs around a value are dropped, but ideographic spaces count as text and stay.
// Quotes protect the spaces inside them and are removed themselves. A cell may hold several
// characters.
INSTANTIATE_TEST_SUITE_P(
    All, CellTextTest,
    ::testing::Values(CellCase{"Missing", nullptr, kIdeographicSpace},
                      CellCase{"Empty", "11=", QString()},
                      CellCase{"AsciiSpacesTrimmed", "11=  印 \t", QStringLiteral("印")},
                      CellCase{"IdeographicSpacesKept", "11=\xE3\x80\x80印\xE3\x80\x80",
                               QStringLiteral("\u3000印\u3000")},
                      CellCase{"Quoted", "11=' 印 '", QStringLiteral(" 印 ")},
                      CellCase{"Several", "11=株式会社", QStringLiteral("株式会社")}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Saving

TEST_F(SettingsFileTest, SaveIntoANewFileMatchesTheGoldenFile) {
    // These values differ from the window fields in GoldenOptions, so the position in the golden
    // file has to come from the host.
    host_.left = 123;
    host_.top = -45;
    host_.width = 300;
    host_.height = 280;
    SaveSettings(path_, GoldenWorkingSeal(), GoldenCurrentSeal(), GoldenOptions(), host_);

    // The folder macro has to expand to a string literal, because it is joined to the file name at
    // compile time.
    const QByteArray golden =
        ReadBytes(QStringLiteral(SEALORA_SETTINGS_TEST_DATA "/save_settings_new_file.ini"));
    // An empty golden file would match an empty result and prove nothing, so the test stops here.
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(ReadBytes(path_), golden);
    // The save must leave no helper file beside the settings file.
    EXPECT_EQ(FolderEntries(dir_.path()), QStringList{QStringLiteral("STAMP.INI")});
}

// A full save replaces the left and top position but leaves a size and a password that are already
// in the file. Unknown keys, comments and sections stay too, including the spaces around 640.
TEST_F(SettingsFileTest, SaveLeavesWindowSizePasswordAndForeignLinesAsTheyAre) {
    const QString before = QStringLiteral(
        "; written by hand\r\n"
        "[Postion]\r\nFPos_Left=1\r\nFPos_Width= 640 \r\nFPos_Height=480\r\nmine=keep me\r\n\r\n"
        "[Par]\r\n$PS=pbkdf2-sha256$100000$00$00\r\n"
        "[Other]\r\nx=y\r\n");
    WriteFile(before);
    host_.left = 7;
    host_.top = 8;
    // The host's size differs from the 640 and 480 in the file, so writing it by mistake would
    // show.
    host_.width = 999;
    host_.height = 998;
    SaveSettings(path_, GoldenWorkingSeal(), GoldenCurrentSeal(), GoldenOptions(), host_);

    const QString after = codepage::DecodeCp932(ReadBytes(path_));
    // FPos_Left changes on its own line. The missing keys go in after the last key of the section,
    // ahead of the blank line that used to follow it.
    EXPECT_TRUE(after.startsWith(QStringLiteral(
        "; written by hand\r\n[Postion]\r\nFPos_Left=7\r\nFPos_Width= 640 \r\nFPos_Height=480\r\n"
        "mine=keep me\r\nFPos_Top=8\r\nKFX=3\r\n")))
        << after.left(200).toStdString();
    EXPECT_TRUE(
        after.contains(QStringLiteral("\r\n[Par]\r\n$PS=pbkdf2-sha256$100000$00$00\r\nﾍﾟﾝｶﾗｰ=")));
    // A section the file does not have yet is added after the last existing one.
    EXPECT_TRUE(after.contains(QStringLiteral("\r\n[Other]\r\nx=y\r\n[書式]\r\n")));
    EXPECT_EQ(after.count(QStringLiteral("FPos_")), 4);
    EXPECT_EQ(after.count(QStringLiteral("$PS=")), 1);
}

// The two characters set below force the file into UTF-16 with a byte order mark, so this covers
// the round trip in that encoding. The golden test covers a file without them.
TEST_F(SettingsFileTest, SaveThenLoadGivesTheSameSealAndOptions) {
    SealSettings working = GoldenWorkingSeal();
    SealSettings current = GoldenCurrentSeal();
    // Characters that code page 932 cannot hold survive as UTF-16.
    current.cell(2, 3) = QStringLiteral("𠮷");
    current.cell(4, 4) = QStringLiteral("😀印");
    working.GridSize = QStringLiteral(" 6");
    working.FontName = QStringLiteral("IPAGothic");
    host_.left = -10;
    host_.top = 20;
    SaveSettings(path_, working, current, GoldenOptions(), host_);
    EXPECT_TRUE(ReadBytes(path_).startsWith("\xFF\xFE"));

    ASSERT_EQ(Load(), QString());
    // The expected record mirrors how a save picks its sources: all seal fields from the working
    // record, with the cell texts of the current one laid over them.
    SealSettings expected = working;
    expected.CellText = current.CellText;
    expected.GridSize = QStringLiteral("6"); // leading spaces do not survive the file
    EXPECT_EQ(seal_, expected);
    EXPECT_EQ(options_.WindowLeft, -10);
    EXPECT_EQ(options_.WindowTop, 20);
    EXPECT_EQ(options_.StartupPasswordCheck, 1);
    EXPECT_EQ(options_.ShowGuideMessage, 0);
    EXPECT_EQ(options_.StoredPassword, InitialPassword()); // never written by a save
}

// The designer's OK writes every cell back: cells the user did not touch
// keep their bytes, and the file keeps its encoding.
TEST_F(SettingsFileTest, SavingWhatWasLoadedKeepsBytesOnlyTheCodePageHolds) {
    // Written as raw bytes because Cp932 could not be relied on to produce them from text. Byte A0
    // loads as U+F8F0 and has to be written back as A0, without switching the file to UTF-16.
    const QByteArray cells("[\x95\xb6\x8e\x9a]\r\n11=\xa0\r\n12=\x81\x7f\r\n13=\x88\xf3\x80\r\n");
    WriteBytes(path_, QByteArray("[Par]\r\nFont=x\r\n") + cells);
    ASSERT_EQ(Load(), QString());
    EXPECT_EQ(seal_.cell(1, 1), QStringLiteral("\uF8F0"));
    SaveSettings(path_, seal_, seal_, options_, host_);
    EXPECT_TRUE(ReadBytes(path_).contains(cells)) << ReadBytes(path_).toStdString();

    // A character new to the file still switches it when nothing is lost.
    const QByteArray holdable("[\x95\xb6\x8e\x9a]\r\n11=\xa0\r\n");
    // Here the added character does not fit the code page, so the file changes to UTF-16. The
    // private-use character that stood for A0 is then stored as itself and loads again unchanged.
    WriteBytes(path_, holdable);
    ASSERT_EQ(Load(), QString());
    SealSettings current = seal_;
    current.cell(1, 2) = QStringLiteral("𠮷");
    SaveSettings(path_, seal_, current, options_, host_);
    ASSERT_EQ(Load(), QString());
    EXPECT_EQ(seal_.cell(1, 1), QStringLiteral("\uF8F0"));
    EXPECT_EQ(seal_.cell(1, 2), QStringLiteral("𠮷"));
    EXPECT_TRUE(ReadBytes(path_).startsWith("\xFF\xFE"));
}

// Unlike a full save, this one writes the width and height even where the file already has them,
// and it touches nothing but the four position keys.
TEST_F(SettingsFileTest, SaveWindowPositionWritesTheFourKeysInOrder) {
    host_.left = 1;
    host_.top = -2;
    host_.width = 300;
    host_.height = 400;
    SaveWindowPosition(path_, host_);
    EXPECT_EQ(
        ReadBytes(path_),
        QByteArray(
            "[Postion]\r\nFPos_Left=1\r\nFPos_Top=-2\r\nFPos_Width=300\r\nFPos_Height=400\r\n"));

    // The host still holds the values from above. FPos_Height is updated where it stands, the
    // other three are added at the end of the section in their usual order, and the unreadable
    // colour is carried over as it is.
    WriteFile(QStringLiteral("[Postion]\r\nFPos_Height=1\r\nKFX=5\r\n[Par]\r\nﾍﾟﾝｶﾗｰ=dark\r\n"));
    SaveWindowPosition(path_, host_);
    EXPECT_EQ(ReadBytes(path_),
              Cp932(QStringLiteral(
                  "[Postion]\r\nFPos_Height=400\r\nKFX=5\r\nFPos_Left=1\r\nFPos_Top=-2\r\n"
                  "FPos_Width=300\r\n[Par]\r\nﾍﾟﾝｶﾗｰ=dark\r\n")));
}

// The program-wide records outlive the test, so they are copied here and put back at the end. The
// checks use EXPECT, which does not return on failure, so the restoring lines are still reached.
TEST_F(SettingsFileTest, ProgramWideFormsUseStampIniInTheProgramFolder) {
    const SealSettings savedCurrent = program::CurrentSeal;
    const SealSettings savedWorking = program::WorkingSeal;
    const ProgramOptions savedOptions = program::ProgramOptions;
    const QString savedFolder = program::ProgramFolder;

    // The folder is stored with its closing slash, and SettingsFilePath has to produce the same
    // path as the fixture.
    program::ProgramFolder = dir_.path() + u'/';
    EXPECT_EQ(SettingsFilePath(), path_);
    program::WorkingSeal = GoldenWorkingSeal();
    program::CurrentSeal = GoldenCurrentSeal();
    program::ProgramOptions = GoldenOptions();
    host_.left = 123;
    host_.top = -45;
    // The short form uses WorkingSeal, CurrentSeal and the program's options. With the same
    // fixtures it must give the same bytes as the call that passes them explicitly.
    SaveSettings(host_);
    EXPECT_EQ(ReadBytes(path_),
              ReadBytes(QStringLiteral(SEALORA_SETTINGS_TEST_DATA "/save_settings_new_file.ini")));

    // The width changes after the full save, so the 640 loaded below can only have come through
    // SaveWindowPosition.
    host_.width = 640;
    SaveWindowPosition(host_);
    // Markers replace the saved seal, so the 120 and the first cell text checked below must have
    // been read from the file.
    program::CurrentSeal = PreviousSeal();
    LoadSettings(host_);
    EXPECT_EQ(program::CurrentSeal.FrameRight, 120);
    EXPECT_EQ(program::CurrentSeal.cell(1, 1), QStringLiteral("株"));
    EXPECT_EQ(program::ProgramOptions.WindowWidth, 640);

    program::CurrentSeal = savedCurrent;
    program::WorkingSeal = savedWorking;
    program::ProgramOptions = savedOptions;
    program::ProgramFolder = savedFolder;
}

// The program's own load fills the seal and the seal kinds from one file,
// and names the colours it could not read in one message.
TEST_F(SettingsFileTest, ProgramWideLoadFillsTheSealAndTheKinds) {
    const SealSettings savedCurrent = program::CurrentSeal;
    const ProgramOptions savedOptions = program::ProgramOptions;
    const SealKinds savedKinds = program::Kinds;
    const QString savedFolder = program::ProgramFolder;
    program::ProgramFolder = dir_.path() + u'/';

    // 印種類 chooses the kind, and 1 stands for Round. The details of that kind are in a section of
    // their own.
    WriteFile(QStringLiteral("[Postion]\r\nKFX=5\r\n[Par]\r\n印種類=1\r\n"
                             "[丸印]\r\n直径=20\r\n中央文字=佐藤\r\n"));
    program::Kinds = DefaultSealKinds();
    LoadSettings(host_);
    EXPECT_EQ(program::CurrentSeal.FrameLeft, 5);
    EXPECT_EQ(program::Kinds.Kind, SealKind::Round);
    EXPECT_EQ(program::Kinds.Round.DiameterMm, 20);
    EXPECT_EQ(program::Kinds.Round.CentreText, QStringLiteral("佐藤"));

    // A missing file loads the defaults and is left behind, empty.
    ASSERT_TRUE(QFile::remove(path_));
    // The kinds still hold the round seal from the first load, so this also shows that a load
    // resets them instead of leaving old values behind.
    LoadSettings(host_);
    EXPECT_EQ(program::CurrentSeal, DefaultSeal());
    EXPECT_EQ(program::Kinds, DefaultSealKinds());
    EXPECT_EQ(ReadBytes(path_), QByteArray());

    // A bad colour is named, but the kinds load all the same.
    WriteFile(QStringLiteral("[Par]\r\nﾍﾟﾝｶﾗｰ=dark\r\n印種類=2\r\n[丸印]\r\nﾍﾟﾝｶﾗｰ=pale\r\n"
                             "直径=20\r\n"));
    // The pen colour key occurs in both sections with a bad text, so the message needs the section
    // name to tell the two apart. ADD_FAILURE catches a load that ends without an error.
    try {
        LoadSettings(host_);
        ADD_FAILURE() << "no error for the bad colours";
    } catch (const DefaultsTaken& taken) {
        EXPECT_EQ(taken.message(),
                  QStringLiteral("'dark' は整数ではありません\r（[Par] の ﾍﾟﾝｶﾗｰ）\r"
                                 "'pale' は整数ではありません\r（[丸印] の ﾍﾟﾝｶﾗｰ）"));
    }
    // The round section is loaded although the chosen kind is Date, and a colour it could not read
    // falls back to red.
    EXPECT_EQ(program::Kinds.Kind, SealKind::Date);
    EXPECT_EQ(program::Kinds.Round.DiameterMm, 20);
    EXPECT_EQ(program::Kinds.Round.PenColor, clRed);

    program::CurrentSeal = savedCurrent;
    program::ProgramOptions = savedOptions;
    program::Kinds = savedKinds;
    program::ProgramFolder = savedFolder;
}

// ---------------------------------------------------------------------------
// Copying

TEST_F(SettingsFileTest, CopyReplacesTheDestinationWithTheExactBytes) {
    const QString source = dir_.filePath(QStringLiteral("a.STP"));
    // The data contains zero bytes, so its length comes from sizeof, less one for the closing
    // terminator. The space before "binary" is needed: without it the b would be read as part of
    // the \x01 escape.
    static const char raw[] = "\xFF\xFE[\0S\0]\0\r\0\n\0\x00\x01 binary";
    const QByteArray bytes(raw, sizeof raw - 1);
    WriteBytes(source, bytes);
    // The old content is longer than the new, so a copy that wrote over it without cutting the
    // file would leave a tail.
    WriteBytes(path_, "old content that is longer than the new one ..........................");

    EXPECT_TRUE(CopySettingsFile(source, path_, FileUse::Settings, host_));
    EXPECT_EQ(ReadBytes(path_), bytes);
    EXPECT_EQ(ReadBytes(source), bytes);
    EXPECT_TRUE(host_.messages.isEmpty());

    // The second copy goes to a file that does not exist yet. The folder listing then shows that
    // neither copy left a helper file behind.
    const QString fresh = dir_.filePath(QStringLiteral("TEMP.INI"));
    EXPECT_TRUE(CopySettingsFile(source, fresh, FileUse::Settings, host_));
    EXPECT_EQ(ReadBytes(fresh), bytes);
    EXPECT_EQ(FolderEntries(dir_.path()),
              (QStringList{QStringLiteral("STAMP.INI"), QStringLiteral("TEMP.INI"),
                           QStringLiteral("a.STP")}));
}

struct CopyFailureCase {
    const char* name;
    const char* source;      // relative to the test folder
    const char* destination; // relative to the test folder
};

void PrintTo(const CopyFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class CopyFailureTest : public SettingsFileTest,
                        public ::testing::WithParamInterface<CopyFailureCase> {};

TEST_P(CopyFailureTest, ShowsTheMessageAndLeavesTheDestinationAlone) {
    // The folder: STAMP.INI, sub/ (empty), link.INI -> STAMP.INI, hard.INI = STAMP.INI.
    const QByteArray content("[Par]\r\nk=1\r\n");
    WriteBytes(path_, content);
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("sub")));
    // The symbolic link and the hard link give STAMP.INI two more names. Copying a file onto
    // itself through one of them could empty it before it is read.
    ASSERT_TRUE(QFile::link(path_, dir_.filePath(QStringLiteral("link.INI"))));
    ASSERT_EQ(::link(QFile::encodeName(path_).constData(),
                     QFile::encodeName(dir_.filePath(QStringLiteral("hard.INI"))).constData()),
              0);
    // Taken after the set-up, so a difference later can come only from the copy.
    const QStringList entriesBefore = FolderEntries(dir_.path());

    // Joined by hand so that the spelling under test reaches the copy as it is: "/STAMP.INI" gives
    // a doubled slash and "./STAMP.INI" keeps its dot.
    const QString source = dir_.path() + u'/' + QString::fromUtf8(GetParam().source);
    const QString destination = dir_.path() + u'/' + QString::fromUtf8(GetParam().destination);
    EXPECT_FALSE(CopySettingsFile(source, destination, FileUse::Settings, host_));
    EXPECT_EQ(host_.messages, QStringList{QStringLiteral("API FileCopy Error")});

    EXPECT_EQ(ReadBytes(path_), content);
    EXPECT_EQ(FolderEntries(dir_.path()), entriesBefore);
    EXPECT_TRUE(FolderEntries(dir_.filePath(QStringLiteral("sub"))).isEmpty());
    // A refused copy must not have replaced the link with a regular file.
    EXPECT_TRUE(QFileInfo(dir_.filePath(QStringLiteral("link.INI"))).isSymLink());
}

// A named copy to load may be anything the file dialog lets through: a FIFO
// nobody writes to must not block, and a huge file must not take the memory.
TEST_F(SettingsFileTest, CopyRefusesAFifoAndAFileOverTheSizeLimit) {
    const QByteArray content("[Par]\r\nk=1\r\n");
    WriteBytes(path_, content);
    const QString fifo = dir_.filePath(QStringLiteral("pipe.STP"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QFile big(dir_.filePath(QStringLiteral("big.STP")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte over the limit is the smallest size that has to be refused.
    ASSERT_TRUE(big.resize(IniDocument::MaxFileSize + 1)); // sparse
    big.close();

    for (const QString& source : {fifo, big.fileName()}) {
        // The host collects messages, so they are cleared to let each source be checked for
        // exactly one.
        host_.messages.clear();
        EXPECT_FALSE(CopySettingsFile(source, path_, FileUse::Settings, host_))
            << source.toStdString();
        EXPECT_EQ(host_.messages, QStringList{QStringLiteral("API FileCopy Error")});
        EXPECT_EQ(ReadBytes(path_), content);
    }
}

// The first four cases have a source or destination that cannot be used, and the rest name one
// file in two ways. The hard link is the hardest to notice, because both names are real paths and
// resolving links does not make them equal.
INSTANTIATE_TEST_SUITE_P(
    All, CopyFailureTest,
    ::testing::Values(CopyFailureCase{"MissingSource", "none.STP", "STAMP.INI"},
                      CopyFailureCase{"SourceIsAFolder", "sub", "STAMP.INI"},
                      CopyFailureCase{"MissingDestinationFolder", "STAMP.INI", "none/STAMP.INI"},
                      CopyFailureCase{"DestinationIsAFolder", "STAMP.INI", "sub"},
                      CopyFailureCase{"SameFile", "STAMP.INI", "STAMP.INI"},
                      CopyFailureCase{"SameFileOtherSpelling", "STAMP.INI", "sub/../STAMP.INI"},
                      CopyFailureCase{"SameFileDotSegment", "./STAMP.INI", "STAMP.INI"},
                      CopyFailureCase{"SameFileDoubledSlash", "STAMP.INI", "/STAMP.INI"},
                      CopyFailureCase{"SameFileThroughLink", "STAMP.INI", "link.INI"},
                      CopyFailureCase{"SameFileFromLink", "link.INI", "STAMP.INI"},
                      CopyFailureCase{"SameFileHardLink", "hard.INI", "STAMP.INI"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace sealora
