// The sections a load never reads are held as the bytes they were read as:
// a save that changes the program's keys gives them back byte for byte,
// wherever they stand, whatever their lines hold, in both encodings, and
// their keys can still be looked up after the writes.

#include "code_page.h"
#include "ini_document.h"
#include "seal_settings.h"
#include "settings_file.h"
#include "settings_test_support.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

namespace sealora {
namespace {

enum class Enc { Cp932, Utf16Le };

QByteArray Encoded(Enc enc, const QString& text) {
    return enc == Enc::Cp932 ? *codepage::EncodeCp932(text) : codepage::EncodeUtf16Le(text);
}

struct Lookup {
    const char* section;
    QString key;
    std::optional<QString> value;
};

struct UnreadCase {
    const char* name;
    Enc enc;
    // Unread lines before the program's sections, between "Postion" and
    // "Par", between "書式" and "文字", and after the last; each chunk in the
    // file's encoding, bytes no text gives included.
    QByteArray before, betweenPostionAndPar, betweenFormatAndCells, after;
    std::vector<Lookup> lookups; // in the saved document and its bytes read anew
};

void PrintTo(const UnreadCase& c, std::ostream* os) {
    *os << c.name;
}

QByteArray Cp(const QString& text) {
    return Encoded(Enc::Cp932, text);
}

QByteArray Le(const QString& text) {
    return Encoded(Enc::Utf16Le, text);
}

// Code unit bytes of UTF-16LE for text that QString cannot carry whole.
QByteArray LeUnits(std::initializer_list<char16_t> units) {
    QByteArray out;
    for (const char16_t u : units) {
        out += char(u & 0xFF);
        out += char(u >> 8);
    }
    return out;
}

constexpr char OddStart[] = "[x]\r\n\x80\xA0\xFD=\x81\r\n\x81\r\na\0b=c\r\n";

class UnreadSectionsTest : public ::testing::TestWithParam<UnreadCase> {};

TEST_P(UnreadSectionsTest, ASaveWritesThemBackByteForByte) {
    const UnreadCase& c = GetParam();
    testing::FakeHost host;
    host.left = 60;
    host.top = 100;
    SealSettings seal = DefaultSeal();
    seal.cell(1, 1) = QStringLiteral("山");
    ProgramOptions options = DefaultOptions();
    // The program's four sections, every key in them, as a save writes them.
    IniDocument fresh;
    SaveSettings(fresh, seal, seal, options, host);
    const QString head = codepage::DecodeCp932(fresh.ToBytes());
    const qsizetype par = head.indexOf(QStringLiteral("[Par]"));
    const qsizetype cells = head.indexOf(QStringLiteral("[文字]"));
    ASSERT_GT(par, 0);
    ASSERT_GT(cells, par);

    const QByteArray mark = c.enc == Enc::Utf16Le ? QByteArray("\xFF\xFE", 2) : QByteArray();
    const auto file = [&](const QString& program) {
        return mark + c.before + Encoded(c.enc, program.first(par)) + c.betweenPostionAndPar +
               Encoded(c.enc, program.sliced(par, cells - par)) + c.betweenFormatAndCells +
               Encoded(c.enc, program.sliced(cells)) + c.after;
    };
    IniDocument doc = IniDocument::FromBytes(file(head));
    ASSERT_EQ(doc.ToBytes(), file(head));

    SealSettings loaded;
    ProgramOptions loadedOptions;
    LoadSettings(doc, loaded, loadedOptions, host);
    // The first section of each name is the one read; the later ones are not.
    EXPECT_EQ(loaded, seal);

    loaded.FrameLeft = 5;
    loaded.cell(1, 1) = QStringLiteral("印");
    SaveSettings(doc, loaded, loaded, loadedOptions, host);
    QString changed = head;
    changed.replace(QStringLiteral("\r\nKFX=1\r\n"), QStringLiteral("\r\nKFX=5\r\n"));
    changed.replace(QStringLiteral("\r\n11=山\r\n"), QStringLiteral("\r\n11=印\r\n"));
    ASSERT_NE(changed, head);
    EXPECT_EQ(doc.ToBytes(), file(changed));

    const IniDocument reread = IniDocument::FromBytes(doc.ToBytes());
    for (const Lookup& l : c.lookups) {
        const QString section = QString::fromUtf8(l.section);
        EXPECT_EQ(doc.Value(section, l.key), l.value) << l.section << " " << l.key.toStdString();
        EXPECT_EQ(reread.Value(section, l.key), l.value) << l.section << " " << l.key.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, UnreadSectionsTest,
    ::testing::Values(
        UnreadCase{"PlainSectionsAround",
                   Enc::Cp932,
                   Cp(QStringLiteral("; 先頭の注記\r\n[前]\r\nk=v\r\n\r\n")),
                   Cp(QStringLiteral("[間]\r\n名前 = 株式会社\r\n")),
                   Cp(QStringLiteral("[Extra]\r\nKey1 = \"引用\"\r\n\r\n")),
                   Cp(QStringLiteral("[後]\r\n終=わり\r\n")),
                   {{"前", QStringLiteral("k"), QStringLiteral("v")},
                    {"間", QStringLiteral("名前"), QStringLiteral("株式会社")},
                    {"extra", QStringLiteral("KEY1"), QStringLiteral("引用")},
                    {"後", QStringLiteral("終"), QStringLiteral("わり")},
                    {"後", QStringLiteral("無い"), std::nullopt}}},
        UnreadCase{"OddLines",
                   Enc::Cp932,
                   // Bytes code page 932 leaves undefined, a lead byte at
                   // the end of a line, a NUL, a lone CR, a bare LF.
                   QByteArray(OddStart, sizeof OddStart - 1),
                   QByteArray("  \t \r\n[unclosed\r\na]b=c\rno equals\n"),
                   QByteArray("[[y]]\r\n=empty name\r\n  [ z ]  \r\nk=1\r\n"),
                   // The file ends without a line break.
                   QByteArray("[w]\r\nlast=\xFD"),
                   {{"[y]", QStringLiteral("k"), std::nullopt},
                    {"z", QStringLiteral("k"), QStringLiteral("1")},
                    {"x", QStringLiteral("a"), std::nullopt},
                    {"unclosed", QStringLiteral("a]b"), std::nullopt}}},
        UnreadCase{
            "DuplicateSections",
            Enc::Cp932,
            Cp(QStringLiteral("[dup]\r\nk=first\r\n[dup]\r\nk=second\r\nj=only\r\n")),
            // Each after the first of its name.
            Cp(QStringLiteral("[postion]\r\nKFX=9\r\n")),
            Cp(QStringLiteral("[書式]\r\nFont=偽\r\n[Par]\r\n面取=7\r\n[DUP]\r\nk=third\r\n")),
            Cp(QStringLiteral("[文字]\r\n11=偽\r\n")),
            {{"dup", QStringLiteral("k"), QStringLiteral("first")},
             {"dup", QStringLiteral("j"), std::nullopt},
             {"Postion", QStringLiteral("KFX"), QStringLiteral("5")},
             {"文字", QStringLiteral("11"), QStringLiteral("印")}}},
        UnreadCase{"Utf16Le",
                   Enc::Utf16Le,
                   Le(QStringLiteral("[前]\r\n𠮷=吉\r\n")),
                   // A lone surrogate, a lone CR, a NUL.
                   LeUnits({u'[', u'u', u']', u'\r', u'\n', u'a', 0xD800, u'=', u'b', u'\r', u'c',
                            0, u'=', u'd', u'\r', u'\n'}),
                   Le(QStringLiteral("[Par]\r\n面取=7\r\n[前]\r\n𠮷=偽\r\n")),
                   // An odd last byte.
                   Le(QStringLiteral("[後]\r\nk=v")) + QByteArray("\x41", 1),
                   {{"前", QStringLiteral("𠮷"), QStringLiteral("吉")},
                    {"後", QStringLiteral("k"), QStringLiteral("v")},
                    {"Par", QStringLiteral("面取"), QStringLiteral("0")}}}),
    [](const ::testing::TestParamInfo<UnreadCase>& info) { return info.param.name; });

} // namespace
} // namespace sealora
