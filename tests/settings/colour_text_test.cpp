/*
 * Pins the conversions between settings text and numbers: text to integer, text to colour value,
 * and colour value back to text. Each group has a table of cases that a parameterised test runs
 * through, and the table of named colours also feeds a check that no two names share a value. The
 * two parsers report bad input differently, and the tests rely on it: the integer parser gives an
 * empty optional, while the colour parser throws a SettingsError whose message is compared
 * exactly. Colours that have no name fall back to the integer form, so the integer rules also
 * decide which colour texts are accepted.
 */
#include "colour_text.h"
#include "settings_host.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <set>
#include <string>

#include "settings_test_support.h"

namespace sealora {
namespace {

// ---------------------------------------------------------------------------
// Integer text form

struct IntegerCase {
    const char* text;
    // std::nullopt marks a text that must be rejected, so one comparison serves both the accepted
    // and the rejected table.
    std::optional<int> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. The quotes make the empty text and the texts with blanks visible in a failure.
void PrintTo(const IntegerCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class IntegerFormTest : public ::testing::TestWithParam<IntegerCase> {};

// Both sides are compared as optionals, so a rejected text can't pass for a parsed 0.
TEST_P(IntegerFormTest, ParsesExactlyTheIntegerForms) {
    const IntegerCase& c = GetParam();
    EXPECT_EQ(ParseIniInteger(QString::fromUtf8(c.text)), c.expected);
}

// Hexadecimal is read as a 32-bit pattern, not as a magnitude: $FFFFFFFF is -1 and 0x80000000 is
// INT_MIN, though both exceed INT_MAX as plain numbers. A leading zero does not mean octal, and
// eight digits are fine even when most are zeros.
INSTANTIATE_TEST_SUITE_P(
    Accepted, IntegerFormTest,
    ::testing::Values(IntegerCase{"0", 0}, IntegerCase{"5", 5}, IntegerCase{"+5", 5},
                      IntegerCase{"-5", -5}, IntegerCase{"-0", 0}, IntegerCase{"007", 7},
                      IntegerCase{"2147483647", INT_MAX}, IntegerCase{"-2147483648", INT_MIN},
                      IntegerCase{"0x10", 16}, IntegerCase{"0X10", 16}, IntegerCase{"$10", 16},
                      IntegerCase{"x10", 16}, IntegerCase{"X1f", 31}, IntegerCase{"$aBc", 0xABC},
                      IntegerCase{"$FFFFFFFF", -1}, IntegerCase{"0x80000000", INT_MIN},
                      IntegerCase{"$7FFFFFFF", INT_MAX}, IntegerCase{"$00000010", 16}));

// The decimal limits are tested one step outside the range: 2147483648 is INT_MAX + 1 and
// -2147483649 is INT_MIN - 1. Hexadecimal stops at eight digits, so the nine of $123456789 fail. A
// sign can't be combined with a hexadecimal prefix, on either side of it. The last two entries are
// digits to Unicode, so a parser built on a Unicode digit test would wrongly take them.
INSTANTIATE_TEST_SUITE_P(
    Rejected, IntegerFormTest,
    ::testing::Values(IntegerCase{"", std::nullopt}, IntegerCase{"5px", std::nullopt},
                      IntegerCase{"px5", std::nullopt}, IntegerCase{" 5", std::nullopt},
                      IntegerCase{"5 ", std::nullopt}, IntegerCase{"+", std::nullopt},
                      IntegerCase{"-", std::nullopt}, IntegerCase{"+-5", std::nullopt},
                      IntegerCase{"2147483648", std::nullopt},
                      IntegerCase{"-2147483649", std::nullopt},
                      IntegerCase{"99999999999999999999", std::nullopt},
                      IntegerCase{"$", std::nullopt}, IntegerCase{"0x", std::nullopt},
                      IntegerCase{"$123456789", std::nullopt}, IntegerCase{"$FG", std::nullopt},
                      IntegerCase{"-$10", std::nullopt}, IntegerCase{"$-10", std::nullopt},
                      IntegerCase{"0x+1", std::nullopt}, IntegerCase{"1e3", std::nullopt},
                      IntegerCase{"1.0", std::nullopt},
                      IntegerCase{"\xEF\xBC\x91\xEF\xBC\x92", std::nullopt}, // full-width 12
                      IntegerCase{"\xD9\xA3", std::nullopt}));               // Arabic-Indic 3

// ---------------------------------------------------------------------------
// Colour names

struct NamedColourCase {
    const char* name;
    ColorValue value;
};

void PrintTo(const NamedColourCase& c, std::ostream* os) {
    *os << c.name;
}

// Plain colours hold red in the lowest byte, then green, then blue: clSkyBlue, 0x00F0CAA6, is red
// A6, green CA, blue F0. Entries with FF in the top byte carry an index in the low byte instead.
// The indexes run from 00 to 1E with 19 left out, and UnnamedColourTest depends on that gap. The
// spelling matters too, since it is the exact text expected when a colour is written.
const NamedColourCase kNamedColours[] = {
    {"clBlack", 0x00000000u},
    {"clRed", 0x000000FFu},
    {"clMaroon", 0x00000080u},
    {"clLime", 0x0000FF00u},
    {"clGreen", 0x00008000u},
    {"clYellow", 0x0000FFFFu},
    {"clOlive", 0x00008080u},
    {"clBlue", 0x00FF0000u},
    {"clNavy", 0x00800000u},
    {"clFuchsia", 0x00FF00FFu},
    {"clPurple", 0x00800080u},
    {"clAqua", 0x00FFFF00u},
    {"clTeal", 0x00808000u},
    {"clWhite", 0x00FFFFFFu},
    {"clGray", 0x00808080u},
    {"clMoneyGreen", 0x00C0DCC0u},
    {"clSilver", 0x00C0C0C0u},
    {"clSkyBlue", 0x00F0CAA6u},
    {"clMedGray", 0x00A4A0A0u},
    {"clCream", 0x00F0FBFFu},
    {"clNone", 0x1FFFFFFFu},
    {"clDefault", 0x20000000u},
    {"clScrollBar", 0xFF000000u},
    {"clBackground", 0xFF000001u},
    {"clActiveCaption", 0xFF000002u},
    {"clInactiveCaption", 0xFF000003u},
    {"clMenu", 0xFF000004u},
    {"clWindow", 0xFF000005u},
    {"clWindowFrame", 0xFF000006u},
    {"clMenuText", 0xFF000007u},
    {"clWindowText", 0xFF000008u},
    {"clCaptionText", 0xFF000009u},
    {"clActiveBorder", 0xFF00000Au},
    {"clInactiveBorder", 0xFF00000Bu},
    {"clAppWorkSpace", 0xFF00000Cu},
    {"clHighlight", 0xFF00000Du},
    {"clHighlightText", 0xFF00000Eu},
    {"clBtnFace", 0xFF00000Fu},
    {"clBtnShadow", 0xFF000010u},
    {"clGrayText", 0xFF000011u},
    {"clBtnText", 0xFF000012u},
    {"clInactiveCaptionText", 0xFF000013u},
    {"clBtnHighlight", 0xFF000014u},
    {"cl3DDkShadow", 0xFF000015u},
    {"cl3DLight", 0xFF000016u},
    {"clInfoText", 0xFF000017u},
    {"clInfoBk", 0xFF000018u},
    {"clHotLight", 0xFF00001Au},
    {"clGradientActiveCaption", 0xFF00001Bu},
    {"clGradientInactiveCaption", 0xFF00001Cu},
    {"clMenuHighlight", 0xFF00001Du},
    {"clMenuBar", 0xFF00001Eu},
};

class NamedColourTest : public ::testing::TestWithParam<NamedColourCase> {};

// Three spellings are read for each name, for example clRed, clred and CLRED, and all must give
// the same value.
TEST_P(NamedColourTest, ReadsInAnyLetterCase) {
    const NamedColourCase& c = GetParam();
    const QString name = QString::fromLatin1(c.name);
    EXPECT_EQ(StringToColor(name), c.value);
    EXPECT_EQ(StringToColor(name.toLower()), c.value);
    EXPECT_EQ(StringToColor(name.toUpper()), c.value);
}

// QString equality is case-sensitive, so this fixes the one spelling that is written, however
// loosely names are read.
TEST_P(NamedColourTest, IsWrittenAsItsName) {
    const NamedColourCase& c = GetParam();
    EXPECT_EQ(ColorToString(c.value), QString::fromLatin1(c.name));
    EXPECT_EQ(ColorName(c.value), QString::fromLatin1(c.name));
}

INSTANTIATE_TEST_SUITE_P(All, NamedColourTest, ::testing::ValuesIn(kNamedColours));

// The set drops duplicates, so two names with one value would make it smaller than the table, and
// writing that value could then return only one of them. The fixed count catches a row lost or
// added by accident.
TEST(NamedColours, EveryValueHasOneName) {
    std::set<ColorValue> values;
    for (const NamedColourCase& c : kNamedColours)
        values.insert(c.value);
    EXPECT_EQ(values.size(), std::size(kNamedColours));
    EXPECT_EQ(std::size(kNamedColours), 52u);
}

// ---------------------------------------------------------------------------
// Colours in integer form

struct ColourTextCase {
    const char* text;
    ColorValue value;
};

void PrintTo(const ColourTextCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class ColourIntegerFormTest : public ::testing::TestWithParam<ColourTextCase> {};

// The parsed integer is taken over bit for bit: -1 becomes 0xFFFFFFFF, and 16711680 is the same
// colour as $00FF0000.
TEST_P(ColourIntegerFormTest, ReadsAsThe32BitPattern) {
    EXPECT_EQ(StringToColor(QString::fromUtf8(GetParam().text)), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(All, ColourIntegerFormTest,
                         ::testing::Values(ColourTextCase{"$00FF0000", 0x00FF0000u},
                                           ColourTextCase{"16711680", 0x00FF0000u},
                                           ColourTextCase{"0x00804000", 0x00804000u},
                                           ColourTextCase{"$ff000019", 0xFF000019u},
                                           ColourTextCase{"-1", 0xFFFFFFFFu},
                                           ColourTextCase{"+255", 0x000000FFu}));

class UnnamedColourTest : public ::testing::TestWithParam<ColourTextCase> {};

// ColorName gives an empty string where ColorToString falls back to digits, so a caller can tell
// the two apart. The last check closes the round trip: what is written reads back as the same
// value.
TEST_P(UnnamedColourTest, IsWrittenAsDollarAndEightUpperCaseHexDigits) {
    const ColourTextCase& c = GetParam();
    EXPECT_EQ(ColorToString(c.value), QString::fromLatin1(c.text));
    EXPECT_TRUE(ColorName(c.value).isEmpty());
    EXPECT_EQ(StringToColor(QString::fromLatin1(c.text)), c.value);
}

// $00000001 shows the padding with zeros, and $ABCDEF12 shows the upper case and that an
// unfamiliar top byte is kept.
INSTANTIATE_TEST_SUITE_P(
    All, UnnamedColourTest,
    ::testing::Values(ColourTextCase{"$00804000", 0x00804000u},
                      ColourTextCase{"$00000001", 0x00000001u},
                      ColourTextCase{"$ABCDEF12", 0xABCDEF12u},
                      ColourTextCase{"$FF000019", 0xFF000019u}, // the one index without a name
                      ColourTextCase{"$FFFFFFFF", 0xFFFFFFFFu}));

// ---------------------------------------------------------------------------
// Texts that are no colour

class BadColourTest : public ::testing::TestWithParam<const char*> {};

// An exception of another type is not caught here and fails the test by itself.
TEST_P(BadColourTest, ThrowsWithTheTextInTheMessage) {
    const QString text = QString::fromUtf8(GetParam());
    try {
        StringToColor(text);
        FAIL() << "no error for " << GetParam();
    } catch (const SettingsError& e) {
        EXPECT_EQ(e.message(), u'\'' + text + QStringLiteral("' は整数ではありません"));
    }
}

// The Kelvin sign lower-cases to a plain k in Unicode, so a Unicode-wide case-insensitive
// comparison would take that entry for clBlack. The last entry holds placeholders, which must
// appear in the message as they are and not be filled in.
INSTANTIATE_TEST_SUITE_P(
    All, BadColourTest,
    ::testing::Values(
        "dark", "", "clRedd", "cl Red", " clRed", "#FF0000", "$1234567890",
        "\xEF\xBD\x83\xEF\xBD\x8C\xEF\xBC\xB2\xEF\xBD\x85\xEF\xBD\x84", // full-width clRed
        "clBlac\xE2\x84\xAA",                                           // Kelvin sign for k
        "%1 %s"));

// Texts from a hostile file: the message shows them escaped and cut, never
// raw, and stays one short line however long the value.
struct EchoCase {
    // Doubles as the suffix of the test's name, where GoogleTest allows only letters, digits and
    // underscores.
    const char* name;
    QString text;
    QString shown;
};

void PrintTo(const EchoCase& c, std::ostream* os) {
    *os << c.name;
}

class BadColourEchoTest : public ::testing::TestWithParam<EchoCase> {};

// A cut value shows 64 characters and the ellipsis. With the quotes and the fixed sentence that
// makes 78 characters, well below the limit of 120.
TEST_P(BadColourEchoTest, MessageIsShortAndInert) {
    try {
        StringToColor(GetParam().text);
        FAIL() << "no error";
    } catch (const SettingsError& e) {
        EXPECT_EQ(e.message(), u'\'' + GetParam().shown + QStringLiteral("' は整数ではありません"));
        // This catches line breaks and escape characters. U+009B lies above the limit, so only the
        // exact comparison before it covers that one.
        for (const QChar c : e.message())
            EXPECT_GE(c.unicode(), 0x20) << "control character in the message";
        EXPECT_LT(e.message().size(), 120);
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, BadColourEchoTest,
    ::testing::Values(
        EchoCase{"ClearScreen", QStringLiteral("a\x1b[2Jb"), QStringLiteral("a\\x1b[2Jb")},
        EchoCase{"TitleAndBell", QStringLiteral("\x1b]0;pwned\x07"),
                 QStringLiteral("\\x1b]0;pwned\\x07")},
        EchoCase{"LineBreaks", QStringLiteral("red\r\nOK"), QStringLiteral("red\\x0d\\x0aOK")},
        EchoCase{"C1Control", QStringLiteral("a\u009b31mb"), QStringLiteral("a\\x9b31mb")},
        // The longest value a file gives.
        EchoCase{"LongestValue", QString(2047, u'z'), QString(64, u'z') + u'…'},
        EchoCase{"LongWithEscapeAtTheEnd", QString(2046, u'y') + QChar(0x1b),
                 QString(64, u'y') + u'…'}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace sealora
