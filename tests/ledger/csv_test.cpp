// The CSV the ledger window exports, byte for byte, and its filter.
#include "ledger_csv.h"

#include <gtest/gtest.h>

namespace sealora::ledger {
namespace {

// Sets only the time, kind and user, so each test adds the fields it is about. The ISO text has to
// carry its offset: 14:05:09+09:00 is then expected as 14:05:09 in the CSV, whatever zone the
// machine is in.
Entry At(const char* iso, const char* kind) {
    Entry e;
    e.time = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    e.kind = QString::fromUtf8(kind);
    e.user = QStringLiteral("yamada");
    return e;
}

// A quote inside a field is doubled, and a comma or line feed stays as it is because the field is
// quoted. Records end in CR LF, the last one too.
TEST(LedgerCsvTest, ExcelReadsItAsUtf8WithQuotedFields) {
    Entry pdf = At("2027-01-04T14:05:09+09:00", "角印");
    pdf.action = Action::Pdf;
    pdf.file = QStringLiteral("/home/yamada/契約書_押印.pdf");
    pdf.reason = QStringLiteral("契約 \"A社\", 2通\n控え");
    EXPECT_EQ(ToCsv({pdf}),
              QByteArray("\xEF\xBB\xBF"
                         "\"日時\",\"種類\",\"操作\",\"ファイル\",\"理由\",\"利用者\"\r\n"
                         "\"2027-01-04 14:05:09\",\"角印\",\"PDFに押印\","
                         "\"/home/yamada/契約書_押印.pdf\",\"契約 \"\"A社\"\", 2通\n控え\","
                         "\"yamada\"\r\n"));
}

// A leading =, @ or - gets an apostrophe in front, inside the quotes.
TEST(LedgerCsvTest, AFieldExcelWouldRunAsAFormulaIsWrittenAsText) {
    Entry e = At("2027-01-04T14:05:09+09:00", "丸印");
    e.reason = QStringLiteral("=HYPERLINK(\"http://example.com\")");
    e.action = Action::Image;
    e.file = QStringLiteral("@SUM(1).png");
    e.user = QStringLiteral("-yamada");
    const QByteArray csv = ToCsv({e});
    EXPECT_TRUE(csv.endsWith(",\"画像として保存\",\"'@SUM(1).png\","
                             "\"'=HYPERLINK(\"\"http://example.com\"\")\",\"'-yamada\"\r\n"))
        << csv.constData();
}

TEST(LedgerCsvTest, TheFilterTakesADayRangeAndAKind) {
    const Entry early = At("2027-01-01T23:59:00+09:00", "角印");
    const Entry late = At("2027-01-05T00:00:00+09:00", "日付印");
    // Both days count: midnight on the 5th is accepted, 23:59 on the 1st is not. An empty kind
    // accepts both kinds, as null dates accept both days below.
    const Filter range{QDate(2027, 1, 2), QDate(2027, 1, 5), QString()};
    EXPECT_FALSE(range.accepts(early));
    EXPECT_TRUE(range.accepts(late));
    const Filter kind{QDate(), QDate(), QStringLiteral("角印")};
    EXPECT_TRUE(kind.accepts(early));
    EXPECT_FALSE(kind.accepts(late));
}

} // namespace
} // namespace sealora::ledger
