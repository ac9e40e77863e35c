// SHA-256 against the published vectors, and the text the seal digest is
// taken over.
#include "digest.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sealora::ledger {
namespace {

TEST(DigestTest, Sha256MatchesThePublishedVectors) {
    // FIPS 180-2, appendix B.1 and B.2.
    EXPECT_EQ(Sha256Hex("abc"),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // At 56 bytes the message leaves no room in its 64-byte block for the padding byte and the
    // 8-byte length, so the padding runs into a second block.
    EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              QStringLiteral("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"));
    // With no input, the one block hashed is all padding.
    EXPECT_EQ(Sha256Hex(""),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

// The digest of a file must equal that of the same bytes held in memory. A file that cannot be
// opened gives an empty result, with the errno value passed out through the pointer.
TEST(DigestTest, AFileIsDigestedWholeAndAMissingOneGivesItsError) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.pdf"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray bytes(200000, 'x'); // more than one piece
    f.write(bytes);
    f.close();
    EXPECT_EQ(FileSha256Hex(path), Sha256Hex(bytes));
    int error = 0;
    EXPECT_FALSE(FileSha256Hex(dir.filePath(QStringLiteral("none")), &error));
    EXPECT_EQ(error, ENOENT);
}

// Mixes lines that shape a seal with lines that must stay out of its digest: FPos_Left, 最終ﾌｫﾙﾀﾞ
// and 押印記録 appear in none of the texts expected below.
const char Settings[] =
    "\xEF\xBB\xBF[Postion]\r\nFPos_Left=60\r\nKFX=1\r\nP11x=2\r\n"
    "[Par]\r\nﾍﾟﾝｶﾗｰ=clRed\r\n最終ﾌｫﾙﾀﾞ=/home/a\r\n押印記録=1\r\n面取=0\r\n"
    "[書式]\r\nFont=IPAGothic\r\n[文字]\r\n11=株\r\n"
    "[丸印]\r\n中央文字=山田\r\n[日付印]\r\n上段文字=総務部\r\n[元号]\r\n新元=2031-03-01,N\r\n";

TEST(DigestTest, EachKindIsDigestedOverTheLinesThatDrawIt) {
    const IniDocument doc = IniDocument::FromBytes(QByteArray(Settings));
    // The text keeps the file's order and section headers but ends its lines in LF, although the
    // file has CR LF.
    EXPECT_EQ(SealSettingsText(doc, SealKind::Square),
              QStringLiteral("[Postion]\nKFX=1\nP11x=2\n[Par]\nﾍﾟﾝｶﾗｰ=clRed\n面取=0\n"
                             "[書式]\nFont=IPAGothic\n[文字]\n11=株\n"));
    EXPECT_EQ(SealSettingsText(doc, SealKind::Round), QStringLiteral("[丸印]\n中央文字=山田\n"));
    // The date seal also takes in the era table, so a change to an era changes its digest.
    EXPECT_EQ(SealSettingsText(doc, SealKind::Date),
              QStringLiteral("[日付印]\n上段文字=総務部\n[元号]\n新元=2031-03-01,N\n"));
    // The window's place and the folders change nothing; a character does.
    QByteArray moved(Settings);
    // Both replaced values belong to lines outside the text, so the digest has to stay the same.
    moved.replace("FPos_Left=60", "FPos_Left=900").replace("/home/a", "/srv/b");
    EXPECT_EQ(SealSettingsDigest(IniDocument::FromBytes(moved), SealKind::Square),
              SealSettingsDigest(doc, SealKind::Square));
    QByteArray changed(Settings);
    changed.replace("11=株", "11=社");
    EXPECT_NE(SealSettingsDigest(IniDocument::FromBytes(changed), SealKind::Square),
              SealSettingsDigest(doc, SealKind::Square));
}

} // namespace
} // namespace sealora::ledger
