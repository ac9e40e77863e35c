// The 丸印 and 日付印 settings: the era table and its [元号] extension, the
// date texts of every form, and the kinds' keys, which a file that never
// used them never gains.
#include "code_page.h"
#include "era_table.h"
#include "ini_document.h"
#include "seal_kinds.h"
#include "settings_file.h"
#include "settings_keys.h"
#include "settings_test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sealora {
namespace {

using testing::FakeHost;
using testing::ReadBytes;
using testing::WriteBytes;

// Turns dates into seal text and passes round and date seal settings through real files, comparing
// fields and stored bytes. The date cases share one parameterised test, whose eras come from
// BuiltInEras or, through ErasOf, from a settings file's text. The file tests each write a file
// into a fresh temporary folder, load it with LoadSealKinds, save it with SaveSealKinds and look
// at what changed. Cp932 converts the UTF-8 literals into the encoding the files use, so its input
// has to be text that CP932 can hold.
QByteArray Cp932(const char* utf8) {
    return codepage::EncodeCp932(QString::fromUtf8(utf8)).value();
}

// Takes the same route as a file's bytes: parse, read the section's entries up to MaxEraEntries,
// then build the table. The result holds the built-in eras as well as those in the text, so dates
// before an added era still resolve.
std::vector<Era> ErasOf(const char* fileUtf8) {
    return EraTable(IniDocument::FromBytes(Cp932(fileUtf8)).Entries(keys::SectionEras, MaxEraEntries));
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores. The strings are read without a null check; an unused one is "", not nullptr.
struct DateCase {
    const char* name;
    const char* date;    // ISO
    DateForm form;
    const char* pattern; // for DateForm::Pattern
    const char* eras;    // a settings file's [元号] section, or ""
    const char* expected;
};

class SealDateTextTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(SealDateTextTest, WritesTheDateAsTheFormAsks) {
    const DateCase& c = GetParam();
    const QDate date = QDate::fromString(QString::fromLatin1(c.date), Qt::ISODate);
    // Stops on a mistyped date in the table, which would otherwise show up as a puzzling text
    // mismatch.
    ASSERT_TRUE(date.isValid());
    // The first character is tested, not the pointer: "" selects the built-in table without any
    // parsing.
    const std::vector<Era> eras = *c.eras ? ErasOf(c.eras) : BuiltInEras();
    EXPECT_EQ(FormatSealDate(date, c.form, QString::fromUtf8(c.pattern), eras).toStdString(),
              std::string(c.expected));
}

// An entry is name=first day,Latin letter. In the kanji form this era gives 新 plus 元 for year one,
// so the expected 新元.3.1 only looks like the full name.
const char NewEra[] = "[元号]\r\n新元=2031-03-01,N\r\n";

// An era year is the calendar year minus the era's first year plus one: 2026 - 2019 + 1 = 8. It
// therefore advances on 1 January, not on the anniversary: 1989-01-08 is 平元 and 1990-01-01 already
// 平2. A date before the first era falls back to the full calendar year. An entry with a known name
// moves that era's start, so with 令和 starting on 2 May, 1 May 2019 is still H31. In patterns, E
// writes the bare year or 元, ee pads to two digits, quoted text is literal and '' gives one
// apostrophe.
INSTANTIATE_TEST_SUITE_P(
    Forms, SealDateTextTest,
    ::testing::Values(
        DateCase{"plain", "2026-12-16", DateForm::EraYear, "", "", "8.12.16"},
        DateCase{"latin", "2026-12-16", DateForm::EraLatin, "", "", "R8.12.16"},
        DateCase{"kanji", "2026-12-16", DateForm::EraKanji, "", "", "令8.12.16"},
        DateCase{"short", "2026-12-16", DateForm::ShortYear, "", "", "'26.12.16"},
        DateCase{"full", "2026-12-16", DateForm::FullYear, "", "", "2026.12.16"},
        DateCase{"heisei_last", "2019-04-30", DateForm::EraLatin, "", "", "H31.4.30"},
        DateCase{"reiwa_first", "2019-05-01", DateForm::EraLatin, "", "", "R1.5.1"},
        DateCase{"reiwa_first_gan", "2019-05-01", DateForm::EraKanji, "", "", "令元.5.1"},
        DateCase{"heisei_last_kanji", "2019-04-30", DateForm::EraKanji, "", "", "平31.4.30"},
        DateCase{"showa_last", "1989-01-07", DateForm::EraLatin, "", "", "S64.1.7"},
        DateCase{"heisei_first", "1989-01-08", DateForm::EraKanji, "", "", "平元.1.8"},
        DateCase{"heisei_second_year", "1990-01-01", DateForm::EraKanji, "", "", "平2.1.1"},
        DateCase{"showa_first", "1926-12-25", DateForm::EraYear, "", "", "1.12.25"},
        DateCase{"before_eras", "1926-12-24", DateForm::EraLatin, "", "", "1926.12.24"},
        DateCase{"short_leading_zero", "2005-03-04", DateForm::ShortYear, "", "", "'05.3.4"},
        DateCase{"extension_before", "2031-02-28", DateForm::EraLatin, "", NewEra, "R13.2.28"},
        DateCase{"extension_first", "2031-03-01", DateForm::EraLatin, "", NewEra, "N1.3.1"},
        DateCase{"extension_gan", "2031-03-01", DateForm::EraKanji, "", NewEra, "新元.3.1"},
        DateCase{"extension_without_table", "2031-03-01", DateForm::EraLatin, "", "", "R13.3.1"},
        DateCase{"extension_moves_known_era", "2019-05-01", DateForm::EraLatin, "",
                 "[元号]\r\n令和=2019-05-02\r\n", "H31.5.1"},
        DateCase{"extension_bad_date_ignored", "2031-03-01", DateForm::EraLatin, "",
                 "[元号]\r\n新元=2031-13-01,N\r\n", "R13.3.1"},
        DateCase{"pattern_fields", "2026-01-05", DateForm::Pattern, "ggg E年 MM月dd日", "",
                 "令和 8年 01月05日"},
        DateCase{"pattern_gan", "2019-06-30", DateForm::Pattern, "gggE年", "", "令和元年"},
        DateCase{"pattern_quoted", "2026-12-16", DateForm::Pattern, "'yyyy:' yyyy ''", "",
                 "yyyy: 2026 '"},
        DateCase{"pattern_padded_era_year", "2026-12-16", DateForm::Pattern, "gee.M.d", "",
                 "R08.12.16"}),
    [](const auto& info) { return std::string(info.param.name); });

// The table runs from oldest to newest. An era ends the day before the next one starts, and a day
// before the first start belongs to none, which EraOf reports as a null pointer that callers must
// check.
TEST(EraTableTest, BuiltInErasAreInOrderWithTheirFirstDays) {
    const std::vector<Era> eras = BuiltInEras();
    ASSERT_EQ(eras.size(), 3u);
    EXPECT_EQ(eras[0].start, QDate(1926, 12, 25));
    EXPECT_EQ(eras[1].start, QDate(1989, 1, 8));
    EXPECT_EQ(eras[2].start, QDate(2019, 5, 1));
    EXPECT_EQ(EraOf(eras, QDate(1926, 12, 24)), nullptr);
    EXPECT_EQ(EraOf(eras, QDate(2019, 4, 30))->name, QStringLiteral("平成"));
}

// The list goes straight to EraTable, without the limit passed to Entries, so this checks the
// table's own cap. The names all differ, so no entry is lost as a duplicate; the ten beyond the
// limit are dropped, and the built-in eras don't count towards it.
TEST(EraTableTest, TakesNoMoreThanTheLimitOfEntries) {
    std::vector<std::pair<QString, QString>> entries;
    for (int i = 0; i < MaxEraEntries + 10; ++i)
        entries.emplace_back(QStringLiteral("E%1").arg(i), QStringLiteral("2100-01-01"));
    EXPECT_EQ(EraTable(entries).size(), BuiltInEras().size() + MaxEraEntries);
}

// A 角印 file as every earlier version wrote it.
const char OldFile[] =
    "[Postion]\r\nFPos_Left=60\r\nFPos_Top=100\r\nKFX=1\r\nKFY=1\r\nKTX=40\r\nKTY=40\r\n"
    "[Par]\r\nﾍﾟﾝｶﾗｰ=clRed\r\nﾍﾟﾝｻｲｽﾞ=1\r\n線種=0\r\n線幅=0\r\n面取=0\r\nﾋﾟｯﾁ=0\r\n"
    "ﾋﾟｯﾁ自動=Y\r\n起動時PAS確認=0\r\nｶﾞｲﾄﾞMSG=1\r\n"
    "[書式]\r\nFont=ＭＳ Ｐゴシック\r\nFontStyle=0\r\nFontSize=9\r\nFontColor=clRed\r\n"
    "[文字]\r\n11=株\r\n";

class SealKindsFileTest : public ::testing::Test {
protected:
    // Each test gets its own folder, which is deleted with the fixture.
    QTemporaryDir dir;
    QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
};

TEST_F(SealKindsFileTest, AnOldFileGivesTheDefaultsAndRoundTripsByteForByte) {
    const QString path = Path("STAMP.INI");
    WriteBytes(path, Cp932(OldFile));
    SealKinds kinds;
    kinds.Kind = SealKind::Date; // loading must overwrite it
    LoadSealKinds(path, kinds);
    EXPECT_EQ(kinds, DefaultSealKinds());

    // Saving the kinds alone leaves the file as it was.
    SaveSealKinds(path, kinds);
    // Default values for keys the file lacks must not be written, or merely opening and saving
    // would alter an old file.
    EXPECT_EQ(ReadBytes(path), Cp932(OldFile));

    // A file as an older version's designer wrote it goes through the whole
    // save of this one (the 角印's keys, then the kinds) byte for byte.
    SealSettings seal = DefaultSeal();
    ProgramOptions options = DefaultOptions();
    FakeHost host;
    LoadSettings(path, seal, options, host);
    SaveSettings(path, seal, seal, options, host);
    // The first whole save may add 角印 keys that OldFile lacks, so the comparison starts from its
    // output. From there a load and save, with the kinds included, must change nothing.
    const QByteArray older = ReadBytes(path);
    LoadSettings(path, seal, options, host);
    LoadSealKinds(path, kinds);
    SaveSettings(path, seal, seal, options, host);
    SaveSealKinds(path, kinds);
    EXPECT_EQ(ReadBytes(path), older);
}

// Fields of both kinds are changed while others, such as the bottom text, keep their defaults, so
// the test covers written and unwritten keys together. The negative angle checks that a sign
// survives too.
TEST_F(SealKindsFileTest, ChangedSettingsSurviveASaveAndACopy) {
    const QString path = Path("STAMP.INI");
    WriteBytes(path, Cp932(OldFile));
    SealKinds kinds = DefaultSealKinds();
    kinds.Kind = SealKind::Round;
    kinds.Round.DiameterMm = 21;
    kinds.Round.LineKind = 1;
    kinds.Round.Layout = 1;
    kinds.Round.RingText = QStringLiteral("株式会社見本商事");
    kinds.Round.CentreText = QStringLiteral("代表取締役印");
    kinds.Round.CentreColumns = 2;
    kinds.Round.StartAngle = -90;
    kinds.Round.PenColor = clBlue;
    kinds.Date.MiddleBand = 40;
    kinds.Date.TopText = QStringLiteral("経理課");
    kinds.Date.Form = int(DateForm::Pattern);
    kinds.Date.Pattern = QStringLiteral("ggg E.M.d");
    kinds.Date.FixedDate = 1;
    kinds.Date.Date = QDate(2027, 2, 3);
    SaveSealKinds(path, kinds);

    // The 角印's keys are where they were, the kind's key is in [Par].
    const IniDocument doc = IniDocument::FromBytes(ReadBytes(path));
    EXPECT_EQ(doc.Value(keys::SectionPar, keys::KeySealKind), QStringLiteral("1"));
    EXPECT_EQ(doc.Value(keys::SectionDateSeal, keys::KeyDate), QStringLiteral("2027-02-03"));
    EXPECT_FALSE(doc.Value(keys::SectionDateSeal, keys::KeyBottomText)) << "default: not written";
    // Sixty bytes reach from the first section's header to the carriage return after KTX=40, so
    // nothing may be inserted or reordered there.
    EXPECT_TRUE(ReadBytes(path).startsWith(Cp932(OldFile).first(60)));

    const QString copy = Path("総務.STP");
    FakeHost host;
    ASSERT_TRUE(CopySettingsFile(path, copy, FileUse::Output, host));
    SealKinds loaded;
    LoadSealKinds(copy, loaded);
    // Compares the whole structure, so a default whose key was left out must also come back from
    // the copy.
    EXPECT_EQ(loaded, kinds);

    // Back to the defaults: the keys now in the file are kept, with the
    // default values, and load as the defaults.
    SaveSealKinds(path, DefaultSealKinds());
    LoadSealKinds(path, loaded);
    EXPECT_EQ(loaded, DefaultSealKinds());
}

// Bad values load without an exception, unlike bad colours. Sizes go to the nearest limit:
// diameter 100 to the maximum, 3 to the minimum, band height 99 to its maximum. The others don't:
// kind 7 becomes Square, five columns become 1, form -1 becomes the default form, and 30 February
// leaves the date invalid.
TEST_F(SealKindsFileTest, OutOfRangeValuesAreClampedAndTheEraSectionIsRead) {
    const QString path = Path("STAMP.INI");
    WriteBytes(path, Cp932("[Par]\r\n印種類=7\r\n[丸印]\r\n直径=100\r\n中央列数=5\r\n"
                           "[日付印]\r\n直径=3\r\n中段高さ=99\r\n日付書式=-1\r\n日付=2026-02-30\r\n"
                           "[元号]\r\n新元=2031-03-01,N\r\n新元=2040-01-01,X\r\n"));
    SealKinds kinds;
    LoadSealKinds(path, kinds);
    EXPECT_EQ(kinds.Kind, SealKind::Square);
    EXPECT_EQ(kinds.Round.DiameterMm, MaxSealDiameterMm);
    EXPECT_EQ(kinds.Round.CentreColumns, 1);
    EXPECT_EQ(kinds.Date.DiameterMm, MinSealDiameterMm);
    EXPECT_EQ(kinds.Date.MiddleBand, MaxMiddleBand);
    EXPECT_EQ(kinds.Date.Form, DefaultSealKinds().Date.Form);
    EXPECT_FALSE(kinds.Date.Date.isValid());
    // Three built-in eras plus one: the second 新元 line adds nothing.
    ASSERT_EQ(kinds.Eras.size(), 4u);
    // The first of two lines with one name counts, as for any key.
    EXPECT_EQ(kinds.Eras.back(), (Era{QStringLiteral("新元"), QDate(2031, 3, 1), QStringLiteral("N")}));

    // Saving leaves the user's era lines alone.
    const QByteArray before = ReadBytes(path);
    SaveSealKinds(path, kinds);
    // The line ignored on loading must still be in the file after a save.
    EXPECT_TRUE(ReadBytes(path).contains(Cp932("新元=2040-01-01,X")));
    EXPECT_NE(ReadBytes(path), before) << "the clamped values are written back";
}

// As for the 角印: a colour that is no colour gets its default and is named,
// the other keys load, and a save of what was loaded leaves the bad text.
TEST_F(SealKindsFileTest, ABadColourIsNamedLikeThe角印sAndKeptOnSaving) {
    const QString path = Path("STAMP.INI");
    // Two sorts of bad colour: a word that names none, and a key present with an empty value. Each
    // is followed by a good key that must still load.
    const QByteArray before = Cp932("[丸印]\r\nﾍﾟﾝｶﾗｰ=dark\r\n直径=20\r\n[日付印]\r\nFontColor=\r\n"
                                    "中段高さ=40\r\n");
    WriteBytes(path, before);
    SealKinds kinds;
    try {
        LoadSealKinds(path, kinds);
        ADD_FAILURE() << "no error for the bad colours";
    } catch (const DefaultsTaken& taken) {
        // The exception lists every bad key, the round seal's before the date seal's. It reports
        // defaults taken, not a failed load, so kinds is filled in and the checks after the catch
        // can use it.
        ASSERT_EQ(taken.unread().size(), 2u);
        EXPECT_EQ(taken.unread()[0].section, QStringLiteral("丸印"));
        EXPECT_EQ(taken.unread()[0].key, QStringLiteral("ﾍﾟﾝｶﾗｰ"));
        EXPECT_EQ(taken.unread()[1].section, QStringLiteral("日付印"));
        EXPECT_EQ(taken.unread()[1].key, QStringLiteral("FontColor"));
    }
    EXPECT_EQ(kinds.Round.PenColor, clRed);
    EXPECT_EQ(kinds.Round.DiameterMm, 20);
    EXPECT_EQ(kinds.Date.FontColor, clRed);
    EXPECT_EQ(kinds.Date.MiddleBand, 40);

    // Both colours now hold defaults, yet a save must not put clRed over the user's text.
    SaveSealKinds(path, kinds);
    EXPECT_EQ(ReadBytes(path), before);

    // Changing one colour replaces only that key's text; the other bad value, the empty FontColor,
    // stays as it is.
    kinds.Round.PenColor = clBlue;
    SaveSealKinds(path, kinds);
    EXPECT_EQ(ReadBytes(path), Cp932("[丸印]\r\nﾍﾟﾝｶﾗｰ=clBlue\r\n直径=20\r\n[日付印]\r\n"
                                     "FontColor=\r\n中段高さ=40\r\n"));
}

// Today is passed in, so the result doesn't depend on the clock. The stored date counts only if
// FixedDate is set and the date is valid; otherwise today is used, as the last check shows for an
// empty date.
TEST(SealDateTest, AFixedDateReplacesTodayOnlyWhenSwitchedOn) {
    DateSealSettings d;
    d.Date = QDate(2020, 1, 2);
    EXPECT_EQ(SealDate(d, QDate(2026, 12, 16)), QDate(2026, 12, 16));
    d.FixedDate = 1;
    EXPECT_EQ(SealDate(d, QDate(2026, 12, 16)), QDate(2020, 1, 2));
    d.Date = QDate();
    EXPECT_EQ(SealDate(d, QDate(2026, 12, 16)), QDate(2026, 12, 16));
}

} // namespace
} // namespace sealora
