// The ledger's [Par] key 押印記録: read like the other integer keys, written
// by its switch alone, kept (never added) by a designer save, so that a file
// that never had it saves byte for byte as before.
#include "code_page.h"
#include "settings_file.h"
#include "settings_keys.h"
#include "settings_test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sealora {
namespace {

using testing::FakeHost;
using testing::ReadBytes;

QByteArray Cp932(const char* utf8) {
    return codepage::EncodeCp932(QString::fromUtf8(utf8)).value();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file as an older version left it: every key a designer save writes,
// none of the newer ones.
const char OldFile[] =
    "[Postion]\r\nFPos_Left=60\r\nFPos_Top=100\r\nKFX=1\r\nKFY=1\r\nKTX=40\r\nKTY=40\r\n"
    "[Par]\r\nﾍﾟﾝｶﾗｰ=clRed\r\nﾍﾟﾝｻｲｽﾞ=1\r\n線種=0\r\n線幅=0\r\n面取=0\r\nﾋﾟｯﾁ=0\r\n"
    "ﾋﾟｯﾁ自動=Y\r\n起動時PAS確認=0\r\nｶﾞｲﾄﾞMSG=1\r\n"
    "[書式]\r\nFont=ＭＳ Ｐゴシック\r\nFontStyle=0\r\nFontSize=9\r\nFontColor=clRed\r\n";

struct Loaded {
    SealSettings seal = DefaultSeal();
    ProgramOptions options = DefaultOptions();
};

Loaded Load(const QString& path) {
    Loaded out;
    FakeHost host;
    LoadSettings(path, out.seal, out.options, host);
    return out;
}

// The designer's OK over a loaded file, with the window where the file put it.
void DesignerSave(const QString& path, const Loaded& loaded) {
    FakeHost host;
    host.left = loaded.options.WindowLeft;
    host.top = loaded.options.WindowTop;
    SaveSettings(path, loaded.seal, loaded.seal, loaded.options, host);
}

class SealLedgerKeyTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("STAMP.INI"));
};

TEST_F(SealLedgerKeyTest, AnOldFileLoadsWithTheLedgerOffAndSavesByteForByte) {
    WriteBytes(path, Cp932(OldFile));
    const QByteArray before = ReadBytes(path);
    const Loaded loaded = Load(path);
    EXPECT_EQ(loaded.options.SealLedger, 0);
    DesignerSave(path, loaded);
    // The designer adds the cell and offset keys, as it did before the
    // ledger; [Par] stays line for line and nothing names the ledger.
    const QByteArray after = ReadBytes(path);
    const auto par = [](const QByteArray& file) {
        const qsizetype from = file.indexOf("[Par]");
        return file.mid(from, file.indexOf(Cp932("[書式]")) - from);
    };
    EXPECT_EQ(par(after), par(before));
    EXPECT_FALSE(after.contains(Cp932("押印記録")));
    // A file as this version writes it loads and saves byte for byte.
    DesignerSave(path, Load(path));
    EXPECT_EQ(ReadBytes(path), after);
}

TEST_F(SealLedgerKeyTest, TheSwitchWritesTheKeyAndItRoundTrips) {
    WriteBytes(path, Cp932(OldFile));
    Loaded loaded = Load(path);
    loaded.options.SealLedger = 1;
    SaveSealLedger(path, loaded.options);
    EXPECT_EQ(ReadBytes(path), Cp932(OldFile).replace(Cp932("ｶﾞｲﾄﾞMSG=1\r\n"),
                                                      Cp932("ｶﾞｲﾄﾞMSG=1\r\n押印記録=1\r\n")));
    loaded = Load(path);
    EXPECT_EQ(loaded.options.SealLedger, 1);

    // Switched off, the key stays as 0, and a designer save keeps it.
    loaded.options.SealLedger = 0;
    SaveSealLedger(path, loaded.options);
    loaded = Load(path);
    EXPECT_EQ(loaded.options.SealLedger, 0);
    loaded.options.SealLedger = 1;
    DesignerSave(path, loaded);
    EXPECT_EQ(Load(path).options.SealLedger, 1);
    EXPECT_TRUE(ReadBytes(path).contains(Cp932("押印記録=1\r\n")));
}

} // namespace
} // namespace sealora
