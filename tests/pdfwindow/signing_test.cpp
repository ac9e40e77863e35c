// The signing choices as STAMP.INI keeps them, the worker's sign, token
// and signature messages, and where a signature's widget shows on the
// page as it is seen.

#include "signing.h"

#include "ini_document.h"
#include "settings_keys.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace sealora;
using namespace sealora::pdfwindow;

namespace {

QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An old settings file in code page 932, as the original program writes it:
// [Par] with 面取 (96 ca 8e e6 in Shift_JIS) and CRLF lines.
const QByteArray OldIni("[Postion]\r\nFPos_Left=40\r\n[Par]\r\n\x96\xca\x8e\xe6=6\r\n");

} // namespace

// A file that never signed reads the defaults and keeps every byte; the
// first signature adds the [電子署名] section in the file's own code page,
// and the same choice again leaves the file alone.
TEST(SignChoiceTest, KeysAreWrittenOnlyOnceUsedAndReadBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath(QStringLiteral("STAMP.INI"));
    ASSERT_TRUE(Write(ini, OldIni));
    const SignChoice none = ReadSignChoice(ini);
    EXPECT_TRUE(none.key.isEmpty());
    EXPECT_EQ(none.level, SignLevel::SignatureOnly);
    EXPECT_EQ(Bytes(ini), OldIni);

    SignChoice used;
    used.key = QStringLiteral("/home/見本/社印.p12");
    used.reason = QStringLiteral("請求書発行");
    used.location = QStringLiteral("東京");
    used.level = SignLevel::LongTerm;
    used.tsaUrl = QStringLiteral("https://tsa.example.jp/\nX=1");
    ASSERT_TRUE(StoreSignChoice(ini, used));
    const QByteArray written = Bytes(ini);
    EXPECT_TRUE(written.startsWith(OldIni)) << written.toStdString();
    // 電子署名 in code page 932.
    EXPECT_TRUE(written.contains("[\x93\x64\x8e\x71\x8f\x90\x96\xbc]")) << written.toStdString();
    const std::optional<IniDocument> doc = IniDocument::Read(ini);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->encoding(), IniDocument::Encoding::Cp932);

    const SignChoice read = ReadSignChoice(ini);
    EXPECT_EQ(read.key, used.key);
    EXPECT_EQ(read.reason, used.reason);
    EXPECT_EQ(read.level, SignLevel::LongTerm);
    // A line break typed into the URL cannot add a key of its own.
    EXPECT_EQ(read.tsaUrl, QStringLiteral("https://tsa.example.jp/ X=1"));
    // The place and the certification are asked each time.
    EXPECT_TRUE(read.location.isEmpty());
    EXPECT_FALSE(read.certify);

    ASSERT_TRUE(StoreSignChoice(ini, read));
    EXPECT_EQ(Bytes(ini), written);
}

TEST(SignChoiceTest, ALevelOutOfRangeReadsAsSignatureOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath(QStringLiteral("STAMP.INI"));
    for (const char* level : {"3", "-1", "x", ""}) {
        IniDocument doc = IniDocument::ReadForWriting(ini);
        doc.SetValue(keys::SectionSignature, keys::KeySignLevel, QString::fromLatin1(level));
        doc.Commit(ini);
        EXPECT_EQ(ReadSignChoice(ini).level, SignLevel::SignatureOnly) << level;
    }
}

TEST(SignChoiceTest, ProblemsOfAChoice) {
    struct Case {
        const char* name;
        QString key;
        SignLevel level;
        QString url;
        bool ok;
    };
    const QString file = QStringLiteral("/tmp/a.p12");
    const Case cases[] = {
        {"no key", {}, SignLevel::SignatureOnly, {}, false},
        {"file alone", file, SignLevel::SignatureOnly, {}, true},
        {"timestamp without url", file, SignLevel::Timestamped, {}, false},
        {"timestamp over ftp", file, SignLevel::Timestamped, QStringLiteral("ftp://t/"), false},
        {"timestamp over https", file, SignLevel::Timestamped, QStringLiteral("https://t/"), true},
        {"ltv over http", QStringLiteral("pkcs11:id=%01"), SignLevel::LongTerm,
         QStringLiteral(" HTTP://t/ "), true},
    };
    for (const Case& c : cases) {
        SignChoice choice;
        choice.key = c.key;
        choice.level = c.level;
        choice.tsaUrl = c.url;
        EXPECT_EQ(ChoiceProblem(choice).isEmpty(), c.ok) << c.name;
    }
}

TEST(SignMessagesTest, EachComesBackWholeAndAnythingShortIsRefused) {
    SignJob job;
    job.choice.key = QStringLiteral("pkcs11:token=A;id=%01;type=cert");
    job.choice.reason = QStringLiteral("受領");
    job.choice.location = QStringLiteral("大阪");
    job.choice.level = SignLevel::Timestamped;
    job.choice.tsaUrl = QStringLiteral("https://tsa.example.jp/");
    job.choice.certify = true;
    job.seal = {QByteArray("%PDF-1.4 seal"), 21, 24};
    job.position = {{12.5, true}, {30, false}};
    job.page = 3;
    const QByteArray jobBytes = EncodeSignJob(job);
    const std::optional<SignJob> back = DecodeSignJob(jobBytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->choice.key, job.choice.key);
    EXPECT_EQ(back->choice.reason, job.choice.reason);
    EXPECT_EQ(back->choice.location, job.choice.location);
    EXPECT_EQ(back->choice.level, job.choice.level);
    EXPECT_TRUE(back->choice.certify);
    EXPECT_EQ(back->seal.pdf, job.seal.pdf);
    EXPECT_EQ(back->seal.heightMm, 24);
    EXPECT_EQ(back->position.x.mm, 12.5);
    EXPECT_TRUE(back->position.x.fromFarEdge);
    EXPECT_EQ(back->page, 3);

    TokenEntry token{QStringLiteral("pkcs11:id=%02"),
                     QStringLiteral("山田 太郎"),
                     QStringLiteral("見本商事"),
                     QDateTime(QDate(2028, 3, 31), QTime(0, 0), Qt::UTC),
                     QStringLiteral("カード"),
                     true,
                     false,
                     false};
    const QByteArray tokenBytes = EncodeTokens({token});
    const auto tokens = DecodeTokens(tokenBytes);
    ASSERT_TRUE(tokens && tokens->size() == 1);
    EXPECT_EQ(tokens->front().commonName, token.commonName);
    EXPECT_EQ(tokens->front().notAfter, token.notAfter);
    EXPECT_TRUE(tokens->front().pinCountLow);

    SignatureRow row;
    row.signer = QStringLiteral("見本商事 電子社印");
    row.valid = true;
    row.page = 2;
    row.rect = {400, 700, 460, 760};
    const QByteArray rowBytes = EncodeSignatureRows({row});
    const auto rows = DecodeSignatureRows(rowBytes);
    ASSERT_TRUE(rows && rows->size() == 1);
    EXPECT_EQ(rows->front().signer, row.signer);
    EXPECT_EQ(rows->front().page, 2);
    EXPECT_EQ(rows->front().rect.top, 760);

    // Cut short, one byte more, or another mode's message.
    for (const QByteArray& bytes : {jobBytes, tokenBytes, rowBytes}) {
        for (const QByteArray& broken : {bytes.left(bytes.size() - 1), bytes + 'x', QByteArray()}) {
            EXPECT_FALSE(DecodeSignJob(broken));
            EXPECT_FALSE(DecodeTokens(broken));
            EXPECT_FALSE(DecodeSignatureRows(broken));
        }
    }
    EXPECT_FALSE(DecodeTokens(jobBytes));
    EXPECT_FALSE(DecodeSignJob(rowBytes));
}

// A widget's /Rect on the page as it is seen: upright, turned a quarter,
// and with a crop box that does not start at the origin.
TEST(SeenRectTest, TheWidgetIsWhereThePageShowsIt) {
    constexpr double Mm = 72 / 25.4;
    struct Case {
        const char* name;
        pdf::PageView view;
        pdf::PdfBox rect;
        QRectF seen;
    };
    const pdf::PdfBox a4{0, 0, 210 * Mm, 297 * Mm};
    const Case cases[] = {
        {"upright", {a4, 0, 1}, {180 * Mm, 267 * Mm, 195 * Mm, 282 * Mm}, {180, 15, 15, 15}},
        {"cropped",
         {{10 * Mm, 20 * Mm, 210 * Mm, 297 * Mm}, 0, 1},
         {180 * Mm, 267 * Mm, 195 * Mm, 282 * Mm},
         {170, 15, 15, 15}},
        // Turned clockwise: the page's bottom-left corner shows top-left.
        {"rotated", {a4, 90, 1}, {0, 0, 20 * Mm, 10 * Mm}, {0, 0, 10, 20}},
    };
    for (const Case& c : cases) {
        const QRectF got = SeenRectMm(c.view, c.rect);
        EXPECT_NEAR(got.x(), c.seen.x(), 1e-6) << c.name;
        EXPECT_NEAR(got.y(), c.seen.y(), 1e-6) << c.name;
        EXPECT_NEAR(got.width(), c.seen.width(), 1e-6) << c.name;
        EXPECT_NEAR(got.height(), c.seen.height(), 1e-6) << c.name;
    }
}
