/*
 * Checks how single values are read from and written to an INI file on disk, down to the exact
 * bytes left behind. A typical test puts bytes into STAMP.INI in a temporary folder of its own,
 * makes an IniFile for that path, calls it, and compares the value it returns or the complete
 * file. Tables of cases feed the parameterised tests, and single tests cover longer sequences in
 * which one IniFile writes and then reads back. The file is compared straight after a write, with
 * no closing or flushing step, so a write must have reached the disk when it returns. Expected
 * bytes are spelled out in code page 932 or built with a byte-order mark in front, as the encoding
 * is part of what is checked.
 */
#include "code_page.h"
#include "ini_document.h"
#include "ini_file.h"
#include "settings_host.h"

#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "settings_test_support.h"

namespace sealora {
namespace {

using testing::FolderEntries;
using testing::ReadBytes;
using testing::Utf16LeWithMark;
using testing::WriteBytes;

// Takes the length from the string and so keeps NUL bytes. The case "NulEndsValue" has 16 bytes
// with a NUL as the twelfth; made from a plain char pointer, the array would end after "ab".
QByteArray Bytes(const std::string& s) {
    return QByteArray(s.data(), qsizetype(s.size()));
}
// Names and expected values in the tables are UTF-8, while the file bytes beside them are often
// code page 932. Only the former may go through here; file bytes go through Bytes unchanged.
QString Utf8(const char* s) {
    return QString::fromUtf8(s);
}

// gtest makes a new fixture object for each test, so each one starts with an empty folder and can
// use the same file name without meeting another test's file.
class IniFileFixture : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so no test goes on with a path
    // into a folder that could not be made.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    // Gives a path only. Nothing is created, so a test that does not call WriteBytes first starts
    // with a missing file.
    QString Path(const QString& name = QStringLiteral("STAMP.INI")) const {
        return dir_.filePath(name);
    }

    // Deletes the folder and its contents when the fixture is destroyed, also after a failed test.
    QTemporaryDir dir_;
};

// ---------------------------------------------------------------------------
// Reading

struct ReadCase {
    const char* name;
    // A std::string rather than a char pointer, so a case can hold a NUL when it gives the length,
    // and bytes that are not UTF-8.
    std::string bytes;
    const char* section;
    const char* key;
    std::optional<const char*> expected; // UTF-8; nullopt: the key is missing
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

// The parameter comes from WithParamInterface because TestWithParam is itself derived from Test,
// and together with the fixture that would make two Test bases in one class.
class IniReadTest : public IniFileFixture, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IniReadTest, FindsTheValueAsTheProfileFunctionsDo) {
    const ReadCase& c = GetParam();
    WriteBytes(Path(), Bytes(c.bytes));
    // A text that no case has as its value. With an empty default, a missing key could not be told
    // from a key with an empty value, and both occur in the tables.
    const QString def = QStringLiteral("<default>");
    const QString got = IniFile(Path()).ReadString(Utf8(c.section), Utf8(c.key), def);
    // A missing key is expected to give back exactly the default. An expected "" on the other hand
    // demands an empty string, so falling back to the default there is a failure.
    EXPECT_EQ(got, c.expected ? Utf8(*c.expected) : def);
}

// CR LF, a lone LF and a lone CR each end a line, and the end of the file ends the last one. A key
// belongs to the section line above it: one that comes before the first section cannot be reached,
// and a line without "=" is no key at all, not a key with an empty value.
INSTANTIATE_TEST_SUITE_P(
    Lines, IniReadTest,
    ::testing::Values(
        ReadCase{"CrLf", "[Par]\r\nk=value\r\n", "Par", "k", "value"},
        ReadCase{"LoneLf", "[Par]\nk=value\nz=1\n", "Par", "k", "value"},
        ReadCase{"LoneCr", "[Par]\rk=value\rz=1\r", "Par", "k", "value"},
        ReadCase{"NoFinalTerminator", "[Par]\r\nk=value", "Par", "k", "value"},
        ReadCase{"KeyBeforeAnySection", "k=value\r\n[Par]\r\n", "Par", "k", std::nullopt},
        ReadCase{"KeyInOtherSection", "[Par]\r\nk=1\r\n[Other]\r\nj=2\r\n", "Other", "k",
                 std::nullopt},
        ReadCase{"LineWithoutEqualsIsNoKey", "[Par]\r\nk\r\n", "Par", "k", std::nullopt},
        ReadCase{"MissingSection", "[Par]\r\nk=1\r\n", "Nope", "k", std::nullopt},
        ReadCase{"EmptyFile", "", "Par", "k", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The search stops at the first section of a name even if the key is only in a later one: with j
// in "[Par]" and k in "[par]", asking for k gives the default and not 2. A bracket line that is
// never closed does not end the section it stands in, so the k after "[Oops" is still found in
// Par.
INSTANTIATE_TEST_SUITE_P(
    Names, IniReadTest,
    ::testing::Values(ReadCase{"AsciiCaseIgnored", "[pAR]\r\nKEY=v\r\n", "Par", "key", "v"},
                      ReadCase{"SpacedSectionName", "[ \tPar\t ]\r\nk=v\r\n", "Par", "k", "v"},
                      ReadCase{"IndentedSectionLine", "  [Par]\r\nk=v\r\n", "Par", "k", "v"},
                      // Full-width K (82 6A) and full-width k differ in case only outside ASCII.
                      ReadCase{"FullWidthLettersNotFolded", "[Par]\r\n\x82\x6a=v\r\n", "Par",
                               "\xEF\xBD\x8B", std::nullopt},
                      ReadCase{"FullWidthLettersMatchExactly", "[Par]\r\n\x82\x6a=v\r\n", "Par",
                               "\xEF\xBC\xAB", "v"},
                      ReadCase{"FirstKeyWins", "[Par]\r\nk=1\r\nK=2\r\n", "Par", "k", "1"},
                      ReadCase{"FirstSectionWins", "[Par]\r\nj=1\r\n[Other]\r\n[par]\r\nk=2\r\n",
                               "Par", "k", std::nullopt},
                      ReadCase{"EmptyKeyName", "[Par]\r\n=v\r\n", "Par", "", "v"},
                      ReadCase{"BracketLineWithoutCloseIsNoSection", "[Par]\r\n[Oops\r\nk=v\r\n",
                               "Par", "k", "v"},
                      // The name runs to the last "]" of the line.
                      ReadCase{"SectionUpToTheLastBracket", "[a]b]\r\nk=v\r\n", "a]b", "k", "v"},
                      ReadCase{"NotUpToTheFirstBracket", "[a]b]\r\nk=v\r\n", "a", "k",
                               std::nullopt},
                      ReadCase{"FirstSectionOfTheNameAmongMany",
                               "[a]\r\nk=1\r\n[b]\r\nk=2\r\n[A]\r\nk=3\r\n[B]\r\nj=4\r\n",
                               "B", "k", "2"},
                      ReadCase{"KeyOnlyInTheSecondSectionOfTheName",
                               "[a]\r\nk=1\r\n[b]\r\nk=2\r\n[A]\r\nj=3\r\n", "a", "j",
                               std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Blanks are trimmed first, then one pair of equal quotes is taken off, and what was inside stays
// as it is. So k= "  v  " reads as v with two spaces on each side, and ""v"" reads as "v". A
// single quote mark is not a pair and stays. The ideographic space, bytes 81 40, is not a blank to
// be trimmed.
INSTANTIATE_TEST_SUITE_P(
    Values, IniReadTest,
    ::testing::Values(
        ReadCase{"SpacesAndTabsTrimmed", "[Par]\r\n \t k \t = \t v w \t \r\n", "Par", "k", "v w"},
        ReadCase{"IdeographicSpaceKept", "[Par]\r\nk=\x81\x40\r\n", "Par", "k", "\xE3\x80\x80"},
        ReadCase{"EmptyValue", "[Par]\r\nk=\r\n", "Par", "k", ""},
        ReadCase{"OnlySpaces", "[Par]\r\nk=   \r\n", "Par", "k", ""},
        ReadCase{"EqualsInValue", "[Par]\r\nk=a=b\r\n", "Par", "k", "a=b"},
        ReadCase{"DoubleQuotesStripped", "[Par]\r\nk= \"  v  \" \r\n", "Par", "k", "  v  "},
        ReadCase{"SingleQuotesStripped", "[Par]\r\nk='v'\r\n", "Par", "k", "v"},
        ReadCase{"OnePairOnly", "[Par]\r\nk=\"\"v\"\"\r\n", "Par", "k", "\"v\""},
        ReadCase{"MismatchedQuotesKept", "[Par]\r\nk=\"v'\r\n", "Par", "k", "\"v'"},
        ReadCase{"LoneQuoteKept", "[Par]\r\nk=\"\r\n", "Par", "k", "\""},
        ReadCase{"EmptyQuotes", "[Par]\r\nk=''\r\n", "Par", "k", ""},
        ReadCase{"NulEndsValue", std::string("[Par]\r\nk=ab\0cd\r\n", 16), "Par", "k", "ab"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IniFileFixture, MissingFileReadsDefaults) {
    // Making an IniFile for a path that does not exist is no error, and neither is reading from
    // it.
    const IniFile ini(Path());
    EXPECT_EQ(ini.ReadString(QStringLiteral("Par"), QStringLiteral("k"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Par"), QStringLiteral("k"), 42), 42);
    EXPECT_FALSE(QFileInfo::exists(Path())); // reading never creates the file
}

// The whole value has to be a number: "12px" gives the default 9, not 12, and so do an empty value
// and the missing key e. A leading "$" marks hexadecimal, so $1F is 16 + 15 = 31, and a minus sign
// is accepted.
TEST_F(IniFileFixture, ReadIntegerFallsBackToTheDefaultForNonNumbers) {
    WriteBytes(Path(), "[S]\r\na=$1F\r\nb=12px\r\nc=\r\nd=-7\r\n");
    const IniFile ini(Path());
    const QString s = QStringLiteral("S");
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("a"), 9), 31);
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("b"), 9), 9);
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("c"), 9), 9);
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("d"), 9), -7);
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("e"), 9), 9);
}

// ---------------------------------------------------------------------------
// The 2047-unit cap

struct CapCase {
    const char* name;
    // Lengths here count UTF-16 units, as QString does, not characters.
    QString value;
    QString expected;
};

void PrintTo(const CapCase& c, std::ostream* os) {
    *os << c.name;
}

// One character in two UTF-16 units, so a cut after a fixed number of units can fall in its
// middle.
const QString kSurrogatePair = QStringLiteral("\U00020BB7"); // 𠮷

class ValueCapTest : public IniFileFixture, public ::testing::WithParamInterface<CapCase> {};

TEST_P(ValueCapTest, CutsLongValuesWithoutSplittingACharacter) {
    const CapCase& c = GetParam();
    // UTF-16LE so that the file can hold the surrogate pair as it is.
    WriteBytes(Path(),
               Utf16LeWithMark(QStringLiteral("[S]\r\nk=") + c.value + QStringLiteral("\r\n")));
    EXPECT_EQ(IniFile(Path()).ReadString(QStringLiteral("S"), QStringLiteral("k"), {}), c.expected);
}

// 2045 letters and the pair make exactly 2047 units, so the pair stays and the "b" goes. After
// 2046 letters only the first half of the pair would fit, so the whole pair is left out and the
// result is one unit short of the cap. The quoted value has 2049 units; cutting first would keep
// the opening quote and only 2046 of the letters.
INSTANTIATE_TEST_SUITE_P(
    All, ValueCapTest,
    ::testing::Values(CapCase{"Exactly2047", QString(2047, u'a'), QString(2047, u'a')},
                      CapCase{"Longer", QString(3000, u'a'), QString(2047, u'a')},
                      CapCase{"PairEndsAtTheCap", QString(2045, u'a') + kSurrogatePair + u'b',
                              QString(2045, u'a') + kSurrogatePair},
                      CapCase{"PairAcrossTheCap", QString(2046, u'a') + kSurrogatePair,
                              QString(2046, u'a')},
                      CapCase{"QuotesStrippedBeforeTheCap", u'"' + QString(2047, u'q') + u'"',
                              QString(2047, u'q')}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Writing: exact bytes

struct WriteCase {
    // Also becomes the name of the test, so it must be unique within its suite and made of letters
    // and digits.
    const char* name;
    std::optional<std::string> before; // nullopt: no file
    const char* section;
    const char* key;
    QString value;
    // The complete file, not only the written line, so any change elsewhere makes the case fail.
    std::string after;
};

void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class IniWriteTest : public IniFileFixture, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(IniWriteTest, ChangesOnlyTheKeyAndKeepsEveryOtherByte) {
    const WriteCase& c = GetParam();
    // Without a starting content no file is written at all, which is how a case checks that the
    // write creates it. An empty string is a different start: a file of zero bytes.
    if (c.before)
        WriteBytes(Path(), Bytes(*c.before));
    IniFile(Path()).WriteString(Utf8(c.section), Utf8(c.key), c.value);
    EXPECT_EQ(ReadBytes(Path()), Bytes(c.after));
    // Nothing else may remain beside the file once the write has returned, such as a temporary
    // copy or a lock file.
    EXPECT_EQ(FolderEntries(dir_.path()), QStringList{QStringLiteral("STAMP.INI")});
}

// A replaced line is put together anew from the file's spelling of the key, "=" and the value: "
// K \t= old " becomes "K=new", losing its blanks but not its capital or its line end. If the key
// already reads as the new value, the line is not put together at all, so quotes and blanks around
// it survive.
INSTANTIATE_TEST_SUITE_P(
    InPlace, IniWriteTest,
    ::testing::Values(WriteCase{"KeepsTheFileSpellingOfTheKey",
                                "[S]\r\na=1\r\n  K \t= old \r\nb=2\r\n", "S", "k",
                                QStringLiteral("new"), "[S]\r\na=1\r\nK=new\r\nb=2\r\n"},
                      WriteCase{"KeepsLfTerminator", "[S]\nk=old\nz=1\n", "S", "k",
                                QStringLiteral("new"), "[S]\nk=new\nz=1\n"},
                      WriteCase{"KeepsMissingTerminator", "[S]\r\nk=old", "S", "k",
                                QStringLiteral("new"), "[S]\r\nk=new"},
                      WriteCase{"FirstOfTwoKeys", "[S]\r\nk=1\r\nk=2\r\n", "S", "K",
                                QStringLiteral("3"), "[S]\r\nk=3\r\nk=2\r\n"},
                      WriteCase{"EmptyValue", "[S]\r\nk=old\r\n", "S", "k", QString(),
                                "[S]\r\nk=\r\n"},
                      // The value the key already reads: the line stays as it is.
                      WriteCase{"SameValueKeepsTheLine", "[S]\r\n k = \"v\" \r\n", "S", "K",
                                QStringLiteral("v"), "[S]\r\n k = \"v\" \r\n"},
                      WriteCase{"IntoTheSectionUpToTheLastBracket", "[a]b]\r\nk=1\r\n", "a]b", "k",
                                QStringLiteral("2"), "[a]b]\r\nk=2\r\n"},
                      WriteCase{"OtherLinesByteForByte",
                                "junk before\r\n[S]\r\n  odd\tline  \r\n; "
                                "note=x\r\nk=1\r\n\r\n[T]\nk=1\n\x81\x40\xff\r\n",
                                "S", "k", QStringLiteral("2"),
                                "junk before\r\n[S]\r\n  odd\tline  \r\n; "
                                "note=x\r\nk=2\r\n\r\n[T]\nk=1\n\x81\x40\xff\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A new key goes after the last line of its section that is not blank, so blank lines before the
// next section stay there. A line of spaces counts as blank, a comment does not. In "[S]\r\na=1"
// the last line is first given CR LF, or both keys would share a line. The new line ends with CR
// LF whatever the rest of the file uses.
INSTANTIATE_TEST_SUITE_P(
    Append, IniWriteTest,
    ::testing::Values(
        WriteCase{"AfterLastNonBlankLine", "[S]\r\na=1\r\n\r\n  \r\n[T]\r\nb=2\r\n", "S", "k",
                  QStringLiteral("v"), "[S]\r\na=1\r\nk=v\r\n\r\n  \r\n[T]\r\nb=2\r\n"},
        WriteCase{"AfterACommentLine", "[S]\r\na=1\r\n; note\r\n\r\n[T]\r\n", "S", "k",
                  QStringLiteral("v"), "[S]\r\na=1\r\n; note\r\nk=v\r\n\r\n[T]\r\n"},
        WriteCase{"IntoEmptySection", "[S]\r\n\r\n[T]\r\n", "S", "k", QStringLiteral("v"),
                  "[S]\r\nk=v\r\n\r\n[T]\r\n"},
        WriteCase{"TerminatesTheLastLineFirst", "[S]\r\na=1", "S", "k", QStringLiteral("v"),
                  "[S]\r\na=1\r\nk=v\r\n"},
        WriteCase{"NewLineEndsWithCrLfInALfFile", "[S]\na=1\n", "S", "k", QStringLiteral("v"),
                  "[S]\na=1\nk=v\r\n"},
        // A lone CR becomes CR LF before a new line: no reader that breaks
        // lines at LF sees two keys on one line.
        WriteCase{"AfterALoneCr", "[S]\ra=1\r", "S", "k", QStringLiteral("v"),
                  "[S]\ra=1\r\nk=v\r\n"},
        WriteCase{"AfterALoneCrBeforeTheNextSection", "[S]\ra=1\r[T]\rb=2\r", "S", "k",
                  QStringLiteral("v"), "[S]\ra=1\r\nk=v\r\n[T]\rb=2\r"},
        WriteCase{"IntoFirstOfTwoSections", "[S]\r\na=1\r\n[T]\r\n[s]\r\nk=old\r\n", "S", "k",
                  QStringLiteral("v"), "[S]\r\na=1\r\nk=v\r\n[T]\r\n[s]\r\nk=old\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A new section goes to the very end, after trailing blank lines, unlike a new key, which goes
// before them. The last line is ended first if it is open: "b=2" becomes "b=2\r\n", and a lone CR
// becomes CR LF. Names are encoded like values, so the four bytes in the last case's brackets are
// the two characters of the section name in code page 932.
INSTANTIATE_TEST_SUITE_P(
    NewSection, IniWriteTest,
    ::testing::Values(WriteCase{"MissingFileCreated", std::nullopt, "S", "k", QStringLiteral("v"),
                                "[S]\r\nk=v\r\n"},
                      WriteCase{"EmptyFile", "", "S", "k", QStringLiteral("v"), "[S]\r\nk=v\r\n"},
                      WriteCase{"AtTheEnd", "[T]\r\nb=2\r\n", "S", "k", QStringLiteral("v"),
                                "[T]\r\nb=2\r\n[S]\r\nk=v\r\n"},
                      WriteCase{"AfterUnterminatedLastLine", "[T]\r\nb=2", "S", "k",
                                QStringLiteral("v"), "[T]\r\nb=2\r\n[S]\r\nk=v\r\n"},
                      WriteCase{"AfterTrailingBlankLines", "[T]\r\nb=2\r\n\r\n", "S", "k",
                                QStringLiteral("v"), "[T]\r\nb=2\r\n\r\n[S]\r\nk=v\r\n"},
                      WriteCase{"AfterALoneCr", "[T]\rb=2\r", "S", "k", QStringLiteral("v"),
                                "[T]\rb=2\r\n[S]\r\nk=v\r\n"},
                      WriteCase{"NameWithABracket", std::nullopt, "a]b", "k", QStringLiteral("v"),
                                "[a]b]\r\nk=v\r\n"},
                      WriteCase{"JapaneseNamesInCodePage932", "[T]\r\n", "\xE6\x96\x87\xE5\xAD\x97",
                                "11", QStringLiteral("印"),
                                "[T]\r\n[\x95\xb6\x8e\x9a]\r\n11=\x88\xf3\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A value ends at its first CR, LF or NUL, so typed text can never add a key
// or a section to the file.
INSTANTIATE_TEST_SUITE_P(
    LineBreaksInValues, IniWriteTest,
    ::testing::Values(WriteCase{"CrLfAndSection", "[Par]\r\nk=old\r\n", "Par", "k",
                                QStringLiteral("a\r\n[Par]\r\n$PS=x"), "[Par]\r\nk=a\r\n"},
                      WriteCase{"LoneLf", "[Par]\r\nk=old\r\n", "Par", "k",
                                QStringLiteral("a\n$PS=x"), "[Par]\r\nk=a\r\n"},
                      WriteCase{"LoneCr", "[Par]\r\n", "Par", "k", QStringLiteral("\r$PS=x"),
                                "[Par]\r\nk=\r\n"},
                      WriteCase{"Nul", "[Par]\r\n", "Par", "k", QString::fromUtf16(u"a\0$PS=x", 7),
                                "[Par]\r\nk=a\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Starts from a missing file, so everything found afterwards comes from this one write. Only "x"
// may be stored: had the rest been written, $PS would read "hacked" and the section Other would
// exist with k=1.
TEST_F(IniFileFixture, InjectedLinesCannotBeReadBack) {
    const IniFile ini(Path());
    ini.WriteString(QStringLiteral("Par"), QStringLiteral("11"),
                    QStringLiteral("x\r\n$PS=hacked\r\n[Other]\r\nk=1"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Par"), QStringLiteral("$PS"), QStringLiteral("none")),
              QStringLiteral("none"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Other"), QStringLiteral("k"), QStringLiteral("none")),
              QStringLiteral("none"));
    // The part before the line break is kept; the value is cut, not refused.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Par"), QStringLiteral("11"), {}), QStringLiteral("x"));
}

// Three writes through one object, each of which has to find what the one before left: the first
// makes the file and the section, the next two add their lines below. INT_MIN is the edge case,
// since its digits cannot be had by negating it within an int.
TEST_F(IniFileFixture, WriteIntegerWritesPlainDecimal) {
    const IniFile ini(Path());
    ini.WriteInteger(QStringLiteral("S"), QStringLiteral("a"), -42);
    ini.WriteInteger(QStringLiteral("S"), QStringLiteral("b"), 0);
    ini.WriteInteger(QStringLiteral("S"), QStringLiteral("c"), INT_MIN);
    EXPECT_EQ(ReadBytes(Path()), QByteArray("[S]\r\na=-42\r\nb=0\r\nc=-2147483648\r\n"));
}

// ---------------------------------------------------------------------------
// Encodings

struct Cp932Case {
    const char* name;
    std::string bytes; // code page 932
    QString text;
};

void PrintTo(const Cp932Case& c, std::ostream* os) {
    *os << c.name;
}

// One table drives decoding and encoding, so a case must hold in both directions: the bytes read
// as the text, and the text is written as the same bytes. Bytes that read as U+FFFD do not fit
// here, as the way back is lost.
class Cp932Test : public IniFileFixture, public ::testing::WithParamInterface<Cp932Case> {};

TEST_P(Cp932Test, ReadsTheWindowsMapping) {
    const Cp932Case& c = GetParam();
    WriteBytes(Path(), Bytes("[S]\r\nk=" + c.bytes + "\r\n"));
    EXPECT_EQ(IniFile(Path()).ReadString(QStringLiteral("S"), QStringLiteral("k"), {}), c.text);
}

// No file exists before the write, so the result also shows that a new file is in code page 932
// without any mark as long as that code page can hold the text.
TEST_P(Cp932Test, WritesTheWindowsMapping) {
    const Cp932Case& c = GetParam();
    IniFile(Path()).WriteString(QStringLiteral("S"), QStringLiteral("k"), c.text);
    EXPECT_EQ(ReadBytes(Path()), Bytes("[S]\r\nk=" + c.bytes + "\r\n"));
}

// Loading decodes line after line into one buffer: what the buffer held
// before, or another string sharing it, must not show through.
TEST_P(Cp932Test, DecodesIntoAReusedBuffer) {
    const Cp932Case& c = GetParam();
    // A view copies nothing. It points into the test parameter, which outlives the test body.
    const QByteArrayView bytes(c.bytes.data(), qsizetype(c.bytes.size()));
    // Far longer than any decoded case, the longest of which has six characters, so characters
    // left over from before would show at the end.
    const QString earlier = QStringLiteral("印").repeated(40);
    // Runs once with a long buffer that has to shrink and once with an empty one that has to grow.
    for (const QString& before : {earlier, QString()}) {
        QString buffer = before;
        // QString copies share their data until one of them is changed. Decoding must detach the
        // buffer first; writing straight into the shared data would change this copy as well.
        const QString sharing = buffer;
        codepage::DecodeCp932Into(bytes, buffer);
        EXPECT_EQ(buffer, c.text);
        // The version that fills a buffer and the one that returns a string must agree.
        EXPECT_EQ(buffer, codepage::DecodeCp932(bytes));
        EXPECT_EQ(sharing, before);
        // Again into the same, now unshared buffer.
        codepage::DecodeCp932Into(bytes, buffer);
        EXPECT_EQ(buffer, c.text);
    }
}

// The second byte of a pair can look like ASCII, as 5C does in 95 5C, so bytes have to be taken in
// pairs from the start of the text. The undefined bytes are no lead bytes: in 88 F3 A0 41 FF 80 88
// F3 the A0 stands alone and the 41 after it is still "A", which gives six characters in all.
INSTANTIATE_TEST_SUITE_P(
    All, Cp932Test,
    ::testing::Values(Cp932Case{"WaveDash", "\x81\x60", QStringLiteral("\uFF5E")},  // not U+301C
                      Cp932Case{"MinusSign", "\x81\x7C", QStringLiteral("\uFF0D")}, // not U+2212
                      Cp932Case{"Kanji", "\x8d\x73\x97\xf1", QStringLiteral("行列")},
                      Cp932Case{"HalfWidthKatakana", "\xcd\xdf\xdd\xb6\xd7\xb0",
                                QStringLiteral("ﾍﾟﾝｶﾗｰ")},
                      Cp932Case{"NecCircledDigit", "\x87\x40", QStringLiteral("①")},
                      Cp932Case{"IdeographicSpace", "\x81\x40", QStringLiteral("\u3000")},
                      Cp932Case{"BackslashAndTilde", "\\~", QStringLiteral("\\~")},
                      Cp932Case{"TrailByteLooksLikeBackslash", "\x95\x5c", QStringLiteral("表")},
                      // The single bytes the code page leaves undefined, as
                      // Windows converts them.
                      Cp932Case{"Undefined80", "\x80", QStringLiteral("\u0080")},
                      Cp932Case{"UndefinedA0", "\xa0", QStringLiteral("\uF8F0")},
                      Cp932Case{"UndefinedFD", "\xfd", QStringLiteral("\uF8F1")},
                      Cp932Case{"UndefinedFE", "\xfe", QStringLiteral("\uF8F2")},
                      Cp932Case{"UndefinedFF", "\xff", QStringLiteral("\uF8F3")},
                      Cp932Case{"UndefinedAmongCharacters", "\x88\xf3\xa0\x41\xff\x80\x88\xf3",
                                QStringLiteral("印\uF8F0A\uF8F3\u0080印")}),
    [](const auto& info) { return std::string(info.param.name); });

// Each of these undefined bytes has a UTF-16 character of its own to go to, so nothing would be
// lost and the file may change its encoding. This is the counterpart to the next test, where the
// bytes have no such character.
TEST_F(IniFileFixture, UndefinedSingleBytesSurviveASwitchToUtf16) {
    WriteBytes(Path(), "[S]\r\nbad=\x80\x41\xa0\xfd\xfe\xff\r\nk=1\r\n");
    const IniFile ini(Path());
    const QString bad = QStringLiteral("\u0080A\uF8F0\uF8F1\uF8F2\uF8F3");
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("bad"), {}), bad);
    // This character does not fit code page 932, so writing it under another key converts the
    // lines that were not touched as well.
    ini.WriteString(QStringLiteral("S"), QStringLiteral("n"), QStringLiteral("𠮷"));
    EXPECT_EQ(ReadBytes(Path()),
              Utf16LeWithMark(QStringLiteral("[S]\r\nbad=") + bad +
                              QStringLiteral("\r\nk=1\r\nn=𠮷\r\n")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("bad"), {}), bad);
}

// Bytes that are no character at all (a lead byte whose second byte cannot
// follow it) read as U+FFFD; UTF-16 cannot keep them, so the file stays in
// code page 932 and a character it cannot hold is written as "?".
TEST_F(IniFileFixture, BytesOnlyTheCodePageKeepsStopTheSwitch) {
    // The broken pair stands in a comment and in a value. 7F cannot follow the lead byte 81, so 81
    // alone reads as U+FFFD and 7F as the character after it.
    const QByteArray kept("; \x81\x7f\r\n[S]\r\nbad=\x81\x7f!\r\n");
    WriteBytes(Path(), kept);
    const IniFile ini(Path());
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("bad"), {}),
              QStringLiteral("\uFFFD\u007F!"));
    // The first character exists in the code page and becomes 88 F3. The other two each become a
    // single "?", though each takes two units in the QString.
    ini.WriteString(QStringLiteral("S"), QStringLiteral("n"), QStringLiteral("印𠮷😀"));
    EXPECT_EQ(ReadBytes(Path()), kept + QByteArray("n=\x88\xf3??\r\n"));
}

// The line being replaced does not count: its old bytes go anyway.
TEST_F(IniFileFixture, ReplacingTheOnlyLineWithBadBytesStillSwitches) {
    WriteBytes(Path(), "[S]\r\nbad=\x81\x7f\r\n");
    // The same bytes as in the test above, but now in the line that is written. A check that
    // looked at the whole file before replacing would find them, stay in code page 932 and write
    // "?".
    IniFile(Path()).WriteString(QStringLiteral("S"), QStringLiteral("bad"), QStringLiteral("𠮷"));
    EXPECT_EQ(ReadBytes(Path()), Utf16LeWithMark(QStringLiteral("[S]\r\nbad=𠮷\r\n")));
}

// A key whose name is no text keeps the bytes of its name; only the value
// changes, and the key is found again under the name a read gives it.
TEST_F(IniFileFixture, KeyNameThatIsNoTextKeepsItsBytes) {
    WriteBytes(Path(), "[S]\r\n\x81\x7fk =old\r\n");
    const IniFile ini(Path());
    // The name as a read decodes it. The write has to find the existing line by it; otherwise it
    // would add a second key.
    const QString name = QStringLiteral("\uFFFD\u007Fk");
    ini.WriteString(QStringLiteral("S"), name, QStringLiteral("印"));
    // Here even the blank before "=" stays, while a key whose name is plain text loses the blanks
    // around it. The name cannot be encoded again from its decoded form, as U+FFFD no longer says
    // which byte it came from.
    EXPECT_EQ(ReadBytes(Path()), QByteArray("[S]\r\n\x81\x7fk =\x88\xf3\r\n"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), name, {}), QStringLiteral("印"));
}

// What a read gives, written back unchanged, changes nothing in the file:
// the designer's OK writes every cell, whatever the user touched.
class UnchangedValueTest : public IniFileFixture,
                           public ::testing::WithParamInterface<std::string> {};

// Reading loses something in these cases, so putting the line together again from the value would
// change the file. The write must compare with what the key reads now and leave the line alone if
// they are equal.
TEST_P(UnchangedValueTest, LeavesTheFileByteForByte) {
    const QByteArray before = Bytes("[S]\r\nk=" + GetParam() + "\r\n");
    WriteBytes(Path(), before);
    const IniFile ini(Path());
    const QString value = ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), {});
    ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), value);
    EXPECT_EQ(ReadBytes(Path()), before);
}

// The second case is a lead byte with only the line end after it. A rewrite would turn " 'q' "
// into "q" and cut the value with the NUL down to "a"; the length 3 is given so that the string
// reaches past that NUL.
INSTANTIATE_TEST_SUITE_P(All, UnchangedValueTest,
                         ::testing::Values(std::string("\x81\x7f"), std::string("\x88"),
                                           std::string("\xa0\x80"), std::string(" 'q' "),
                                           std::string("a\0b", 3)));

// The value added here would fit code page 932, but the file stays UTF-16LE: a write never turns
// it back. Names match without regard to ASCII case here too, and the line that is neither key nor
// section keeps its leading spaces.
TEST_F(IniFileFixture, Utf16FileIsReadAndWrittenBackAsUtf16) {
    const QString before =
        QStringLiteral("[Postion]\r\nKFX=5\r\n  odd line\r\n[文字]\r\n11=𠮷\r\n");
    WriteBytes(Path(), Utf16LeWithMark(before));
    const IniFile ini(Path());
    EXPECT_EQ(ini.ReadString(QStringLiteral("文字"), QStringLiteral("11"), {}),
              QStringLiteral("𠮷"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("postion"), QStringLiteral("kfx"), 0), 5);

    ini.WriteString(QStringLiteral("文字"), QStringLiteral("12"), QStringLiteral("印"));
    ini.WriteInteger(QStringLiteral("Postion"), QStringLiteral("KFX"), 7);
    EXPECT_EQ(ReadBytes(Path()),
              Utf16LeWithMark(QStringLiteral(
                  "[Postion]\r\nKFX=7\r\n  odd line\r\n[文字]\r\n11=𠮷\r\n12=印\r\n")));
}

// A replaced line keeps its LF. The added line gets CR LF, and so does "j=2" before it, which had
// no line end.
TEST_F(IniFileFixture, Utf16FileWithLfLinesKeepsThem) {
    WriteBytes(Path(), Utf16LeWithMark(QStringLiteral("[S]\nk=1\nj=2")));
    IniFile(Path()).WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("3"));
    // A second object for the same path, so it has to start from what the first one wrote to the
    // disk.
    IniFile(Path()).WriteString(QStringLiteral("S"), QStringLiteral("n"), QStringLiteral("4"));
    EXPECT_EQ(ReadBytes(Path()), Utf16LeWithMark(QStringLiteral("[S]\nk=3\nj=2\r\nn=4\r\n")));
}

// A character that code page 932 cannot hold turns the file into UTF-16LE
// rather than being written as "?".
class NonCodePageCharacterTest : public IniFileFixture,
                                 public ::testing::WithParamInterface<QString> {};

// The input mixes line ends and leaves the last line open. After the conversion "KFX=5" still ends
// in LF, and only the open line gains CR LF because a key follows it. The bytes 81 60 become
// U+FF5E, the character they read as before the conversion.
TEST_P(NonCodePageCharacterTest, ConvertsTheFileToUtf16AndKeepsEveryLine) {
    WriteBytes(
        Path(),
        QByteArray(
            "; comment\r\n[Postion]\r\nKFX=5\n[\x95\xb6\x8e\x9a]\r\n11=\x88\xf3\r\n12=\x81\x60"));
    const IniFile ini(Path());
    ini.WriteString(QStringLiteral("文字"), QStringLiteral("13"), GetParam());

    EXPECT_EQ(
        ReadBytes(Path()),
        Utf16LeWithMark(
            QStringLiteral("; comment\r\n[Postion]\r\nKFX=5\n[文字]\r\n11=印\r\n12=\uFF5E\r\n13=") +
            GetParam() + QStringLiteral("\r\n")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("文字"), QStringLiteral("13"), {}), GetParam());
    EXPECT_EQ(ini.ReadString(QStringLiteral("文字"), QStringLiteral("11"), {}),
              QStringLiteral("印"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Postion"), QStringLiteral("KFX"), 0), 5);
}

// Being outside the code page is what counts, not needing a surrogate pair: the last two cases
// take one UTF-16 unit each. U+301C looks like the U+FF5E that 81 60 stands for but is a different
// character, and is kept as such instead of being replaced by its look-alike.
INSTANTIATE_TEST_SUITE_P(All, NonCodePageCharacterTest,
                         ::testing::Values(QStringLiteral("𠮷"), QStringLiteral("😀"),
                                           QStringLiteral("印😀鑑"), QStringLiteral("é"),
                                           QStringLiteral("\u301C")));

// A byte-order mark names the encoding a file is read in and written back in.
struct MarkedEncodingCase {
    const char* name;
    // The bytes in front of the text, which have to agree with the encoding below; nothing in the
    // test checks that they do.
    QByteArray mark;
    QStringConverter::Encoding encoding;
};

void PrintTo(const MarkedEncodingCase& c, std::ostream* os) {
    *os << c.name;
}

class MarkedEncodingTest : public IniFileFixture,
                           public ::testing::WithParamInterface<MarkedEncodingCase> {
protected:
    // QStringEncoder writes no mark unless asked to, so it is added here exactly once. The tail is
    // appended as raw bytes, without encoding, which lets a test end the file in the middle of a
    // UTF-16 unit.
    QByteArray Encoded(const QString& text, const QByteArray& tail = {}) const {
        QStringEncoder encoder(GetParam().encoding);
        return GetParam().mark + QByteArray(encoder(text)) + tail;
    }
};

TEST_P(MarkedEncodingTest, IsReadAndWrittenBackInItsEncoding) {
    // The first section uses CR LF and the second LF, to show that line ends are kept line by line
    // in each encoding.
    WriteBytes(Path(), Encoded(QStringLiteral("[文字]\r\n11=𠮷\r\n  odd\r\n[Postion]\nKFX=5\n")));
    const IniFile ini(Path());
    EXPECT_EQ(ini.ReadString(QStringLiteral("文字"), QStringLiteral("11"), {}),
              QStringLiteral("𠮷"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("postion"), QStringLiteral("kfx"), 0), 5);

    // The new line follows the odd line, which counts as the last line of its section that is not
    // blank, and comes before the next section.
    ini.WriteString(QStringLiteral("文字"), QStringLiteral("12"), QStringLiteral("😀"));
    ini.WriteInteger(QStringLiteral("Postion"), QStringLiteral("KFX"), 7);
    ini.WriteString(QStringLiteral("書式"), QStringLiteral("Font"), QStringLiteral("ＭＳ Ｐゴシック"));
    EXPECT_EQ(ReadBytes(Path()),
              Encoded(QStringLiteral("[文字]\r\n11=𠮷\r\n  odd\r\n12=😀\r\n[Postion]\nKFX=7\n"
                                     "[書式]\r\nFont=ＭＳ Ｐゴシック\r\n")));
}

// UTF-16 only: every byte count is whole in UTF-8.
class OddLastByteTest : public MarkedEncodingTest {};

// A single byte after the last whole unit belongs to no character. The replaced line and the added
// line must both go before it: text written behind it would be shifted by one byte, and a reader
// would take every following unit from the wrong two bytes.
TEST_P(OddLastByteTest, IsKept) {
    WriteBytes(Path(), Encoded(QStringLiteral("[S]\r\nk=1\r\n"), "\x42"));
    const IniFile ini(Path());
    ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("2"));
    // The write before it has already gone through the file once, so the extra byte must survive
    // being read back and written again.
    ini.WriteString(QStringLiteral("S"), QStringLiteral("n"), QStringLiteral("3"));
    EXPECT_EQ(ReadBytes(Path()), Encoded(QStringLiteral("[S]\r\nk=2\r\nn=3\r\n"), "\x42"));
}

// The marks contain no NUL, so they can be made from plain literals without giving a length.
INSTANTIATE_TEST_SUITE_P(
    All, MarkedEncodingTest,
    ::testing::Values(
        MarkedEncodingCase{"Utf16Le", QByteArray("\xFF\xFE"), QStringConverter::Utf16LE},
        MarkedEncodingCase{"Utf16Be", QByteArray("\xFE\xFF"), QStringConverter::Utf16BE},
        MarkedEncodingCase{"Utf8", QByteArray("\xEF\xBB\xBF"), QStringConverter::Utf8}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    All, OddLastByteTest,
    ::testing::Values(
        MarkedEncodingCase{"Utf16Le", QByteArray("\xFF\xFE"), QStringConverter::Utf16LE},
        MarkedEncodingCase{"Utf16Be", QByteArray("\xFE\xFF"), QStringConverter::Utf16BE}),
    [](const auto& info) { return std::string(info.param.name); });

// U+FEFF at the start of a line of a UTF-8 file is part of that line, not
// a second byte-order mark.
TEST_F(IniFileFixture, Utf8LineStartingWithZeroWidthSpaceKeepsIt) {
    const QByteArray before("\xEF\xBB\xBF[S]\r\n\xEF\xBB\xBFk=1\r\n");
    WriteBytes(Path(), before);
    const IniFile ini(Path());
    // The key's name begins with U+FEFF, so a search for plain "k" must not find it. Dropping the
    // character as a repeated mark would make this read 1.
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("none")),
              QStringLiteral("none"));
    // Given with that character, the name matches, and the existing line is changed with its three
    // leading bytes in place. Had it not matched, a second key would stand below.
    ini.WriteString(QStringLiteral("S"), QStringLiteral("\uFEFFk"), QStringLiteral("2"));
    EXPECT_EQ(ReadBytes(Path()), QByteArray("\xEF\xBB\xBF[S]\r\n\xEF\xBB\xBFk=2\r\n"));
}

// The section name alone decides here, since key and value are ASCII. A new file otherwise starts
// in code page 932, so the switch has to look at the names as well as at the value.
TEST_F(IniFileFixture, NewFileWithNonCodePageSectionNameIsUtf16) {
    IniFile(Path()).WriteString(QStringLiteral("😀"), QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(ReadBytes(Path()), Utf16LeWithMark(QStringLiteral("[😀]\r\nk=v\r\n")));
}

// ---------------------------------------------------------------------------
// How the file is replaced

TEST_F(IniFileFixture, WriteKeepsThePermissions) {
    WriteBytes(Path(), "[S]\r\nk=1\r\n");
    // Differs from what a new file gets under common masks and from a private temporary file's
    // 0600, so a write that forgets to carry the mode over is likely to show.
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(Path(), mode));
    IniFile(Path()).WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("2"));
    EXPECT_EQ(ReadBytes(Path()), QByteArray("[S]\r\nk=2\r\n"));
    // The mask leaves out Qt's "User" bits (0x0700), which describe what the current user may do
    // and are set in addition to the owner's. With them the comparison would fail even when the
    // mode is right.
    EXPECT_EQ(QFile::permissions(Path()) & 0x7077, mode);
}

TEST_F(IniFileFixture, NewFileGetsTheUsualPermissions) {
    // The mask applies to the whole process. It is put back right after the write and before any
    // assertion can leave the test, so the tests that follow do not run with it. 0666 without the
    // bits of 027 is 0640.
    const mode_t mask = umask(027);
    IniFile(Path()).WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("1"));
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(Path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u); // 0666 less the mask, not a temporary file's 0600
}

// Replacing the file by a rename onto the given path would put a plain file where the link was and
// leave the target with its old value. The link therefore has to be followed first, and both ends
// are checked.
TEST_F(IniFileFixture, WriteThroughALinkReplacesTheTargetAndKeepsTheLink) {
    const QString target = Path(QStringLiteral("real.ini"));
    WriteBytes(target, "[S]\r\nk=1\r\n");
    ASSERT_TRUE(QFile::link(target, Path()));
    IniFile(Path()).WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("2"));
    EXPECT_TRUE(QFileInfo(Path()).isSymLink());
    EXPECT_EQ(ReadBytes(target), QByteArray("[S]\r\nk=2\r\n"));
}

TEST_F(IniFileFixture, WriteIntoAMissingFolderIsRefused) {
    const QString path = Path(QStringLiteral("missing/STAMP.INI"));
    try {
        IniFile(path).WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
        // Reached only if no exception was thrown. FAIL returns from the test and does not throw a
        // SettingsError, so it cannot be mistaken for the expected one.
        FAIL() << "the write did not fail";
    } catch (const SettingsError& e) {
        // The message names the full path as it was given, and error() keeps the system's number,
        // so a caller can tell the cause without reading the text.
        EXPECT_EQ(e.message(),
                  path + QStringLiteral(" に書き込めません（フォルダまたはファイルがありません）"));
        EXPECT_EQ(e.error(), ENOENT);
    }
    // The missing folder is not created on the way, and no temporary file is left in the folder
    // above it.
    EXPECT_TRUE(FolderEntries(dir_.path()).isEmpty());
}

// The path exists but is a folder, so neither writing nor replacing it is possible. It must still
// be there afterwards with nothing beside it, also no half-finished new file.
TEST_F(IniFileFixture, WriteOverAFolderIsRefused) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("STAMP.INI")));
    EXPECT_THROW(
        IniFile(Path()).WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")),
        SettingsError);
    EXPECT_TRUE(QFileInfo(Path()).isDir());
    EXPECT_EQ(FolderEntries(dir_.path()), QStringList{QStringLiteral("STAMP.INI")});
}

} // namespace
} // namespace sealora
