/*
 * Converts colour values to and from the text a settings file holds, which is either a name from
 * one constant table or a number. Reading tries the names first and then the integer parser, and a
 * wrapper turns a failed read into a thrown SettingsError. Writing looks the value up in the same
 * table and falls back to a dollar sign with eight hex digits, a form the integer parser reads
 * back to the same bits.
 */
#include "colour_text.h"

#include "file_error.h"
#include "ini_document.h"
#include "settings_host.h"

#include <array>
#include <cstdint>
#include <limits>

namespace sealora {

namespace {

// Plain colours keep red in the lowest byte and blue in the third, so clRed is 0x000000FF and
// clBlue is 0x00FF0000.
struct NamedColor {
    const char16_t* name;
    ColorValue value;
};

// Every named value has exactly one name, so the table works both ways.
// Names match with ASCII letters in either case only: Unicode case folding
// would let look-alikes such as the Kelvin sign pass for "k".
constexpr std::array<NamedColor, 52> NamedColors{{
    {u"clBlack", 0x00000000},
    {u"clRed", 0x000000FF},
    {u"clMaroon", 0x00000080},
    {u"clLime", 0x0000FF00},
    {u"clGreen", 0x00008000},
    {u"clYellow", 0x0000FFFF},
    {u"clOlive", 0x00008080},
    {u"clBlue", 0x00FF0000},
    {u"clNavy", 0x00800000},
    {u"clFuchsia", 0x00FF00FF},
    {u"clPurple", 0x00800080},
    {u"clAqua", 0x00FFFF00},
    {u"clTeal", 0x00808000},
    {u"clWhite", 0x00FFFFFF},
    {u"clGray", 0x00808080},
    {u"clMoneyGreen", 0x00C0DCC0},
    {u"clSilver", 0x00C0C0C0},
    {u"clSkyBlue", 0x00F0CAA6},
    {u"clMedGray", 0x00A4A0A0},
    {u"clCream", 0x00F0FBFF},
    {u"clNone", 0x1FFFFFFF},
    {u"clDefault", 0x20000000},
    {u"clScrollBar", SystemColorBase + 0},
    {u"clBackground", SystemColorBase + 1},
    {u"clActiveCaption", SystemColorBase + 2},
    {u"clInactiveCaption", SystemColorBase + 3},
    {u"clMenu", SystemColorBase + 4},
    {u"clWindow", SystemColorBase + 5},
    {u"clWindowFrame", SystemColorBase + 6},
    {u"clMenuText", SystemColorBase + 7},
    {u"clWindowText", SystemColorBase + 8},
    {u"clCaptionText", SystemColorBase + 9},
    {u"clActiveBorder", SystemColorBase + 10},
    {u"clInactiveBorder", SystemColorBase + 11},
    {u"clAppWorkSpace", SystemColorBase + 12},
    {u"clHighlight", SystemColorBase + 13},
    {u"clHighlightText", SystemColorBase + 14},
    {u"clBtnFace", SystemColorBase + 15},
    {u"clBtnShadow", SystemColorBase + 16},
    {u"clGrayText", SystemColorBase + 17},
    {u"clBtnText", SystemColorBase + 18},
    {u"clInactiveCaptionText", SystemColorBase + 19},
    {u"clBtnHighlight", SystemColorBase + 20},
    {u"cl3DDkShadow", SystemColorBase + 21},
    {u"cl3DLight", SystemColorBase + 22},
    {u"clInfoText", SystemColorBase + 23},
    {u"clInfoBk", SystemColorBase + 24},
    {u"clHotLight", SystemColorBase + 26},
    {u"clGradientActiveCaption", SystemColorBase + 27},
    {u"clGradientInactiveCaption", SystemColorBase + 28},
    {u"clMenuHighlight", SystemColorBase + 29},
    {u"clMenuBar", SystemColorBase + 30},
}};

// Gives 0 to 15, or -1 for a character that is no hex digit; callers must test the sign before
// using the result as bits.
int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

} // namespace

// Takes the whole text or nothing: a space, a stray character or empty text gives nullopt. A sign
// and a hex prefix exclude each other, so both "-$10" and "$-10" are refused.
std::optional<int> ParseIniInteger(const QString& text) {
    QStringView t(text);
    qsizetype prefix = 0;
    if (t.startsWith(u'$') || t.startsWith(u'x') || t.startsWith(u'X'))
        prefix = 1;
    else if (t.startsWith(u"0x") || t.startsWith(u"0X"))
        prefix = 2;
    if (prefix > 0) {
        const QStringView digits = t.sliced(prefix);
        // Eight digits fill the 32-bit pattern and a ninth would shift the first out. Leading
        // zeros count too, so "$000000001" is refused.
        if (digits.isEmpty() || digits.size() > 8)
            return std::nullopt;
        std::uint32_t pattern = 0;
        for (QChar c : digits) {
            const int d = HexDigit(c.unicode());
            if (d < 0)
                return std::nullopt;
            pattern = (pattern << 4) | std::uint32_t(d);
        }
        // The digits are a bit pattern, not a magnitude: "$FF0000FF" gives -16776961, and
        // ParseColor's cast goes back from there.
        return static_cast<int>(pattern);
    }

    bool negative = false;
    if (t.startsWith(u'+') || t.startsWith(u'-')) {
        negative = t.front() == u'-';
        t = t.sliced(1);
    }
    if (t.isEmpty())
        return std::nullopt;
    // Magnitude up to 2^31, which only a negative number may reach.
    std::int64_t magnitude = 0;
    for (QChar c : t) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            return std::nullopt;
        magnitude = magnitude * 10 + (u - u'0');
        // Testing after each digit keeps the magnitude at or below 2^31 before the next
        // multiplication, so digits of any length cannot overflow 64 bits.
        if (magnitude > std::int64_t(1) << 31)
            return std::nullopt;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    // "-2147483648" passes here while "2147483648" is refused.
    if (value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

// An empty result means the value has no name, which ColorToString relies on.
QString ColorName(ColorValue value) {
    for (const NamedColor& c : NamedColors)
        if (c.value == value)
            return QString::fromUtf16(c.name);
    return {};
}

std::optional<ColorValue> ParseColor(const QString& text) {
    for (const NamedColor& c : NamedColors)
        if (SameIniName(text, QStringView(c.name)))
            return c.value;
    if (const std::optional<int> n = ParseIniInteger(text))
        return static_cast<ColorValue>(*n);
    return std::nullopt;
}

ColorValue StringToColor(const QString& text) {
    if (const std::optional<ColorValue> value = ParseColor(text))
        return *value;
    // The text comes from a file: it is echoed escaped and cut, so that a
    // terminal sequence or a value of thousands of characters stays inert.
    throw SettingsError(u'\'' + QuotedForMessage(text) + QStringLiteral("' は整数ではありません"));
}

// The spelling read is not kept: "255" parses to 0x000000FF and is written as "clRed".
QString ColorToString(ColorValue value) {
    const QString name = ColorName(value);
    if (!name.isEmpty())
        return name;
    return u'$' + QString::number(value, 16).toUpper().rightJustified(8, u'0');
}

} // namespace sealora
