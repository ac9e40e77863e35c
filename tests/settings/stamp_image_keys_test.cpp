// The two [Par] keys of the stamp's image (透過押印, 押印解像度): read like
// the other integer keys, written by SaveSettings, and absent from files
// that never held them unless they leave their defaults.
#include "code_page.h"
#include "settings_file.h"
#include "settings_keys.h"
#include "settings_test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>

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

// An older settings file: every key SaveSettings writes today, in its order,
// but neither of the two new ones.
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

struct KeyCase {
    const char* name;
    const char* lines; // added to [Par]
    int transparent;
    int resolution;
};

class StampKeysReadTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(StampKeysReadTest, ReadLikeTheOtherIntegerKeys) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("STAMP.INI"));
    QByteArray file = Cp932(OldFile);
    file.replace(Cp932("ｶﾞｲﾄﾞMSG=1\r\n"), Cp932("ｶﾞｲﾄﾞMSG=1\r\n") + Cp932(GetParam().lines));
    WriteBytes(path, file);
    const Loaded loaded = Load(path);
    EXPECT_EQ(loaded.options.TransparentStamp, GetParam().transparent);
    EXPECT_EQ(loaded.options.StampResolution, GetParam().resolution);
}

INSTANTIATE_TEST_SUITE_P(
    Values, StampKeysReadTest,
    ::testing::Values(KeyCase{"absent", "", 0, 96},
                      KeyCase{"on", "透過押印=1\r\n押印解像度=300\r\n", 1, 300},
                      KeyCase{"off", "透過押印=0\r\n押印解像度=96\r\n", 0, 96},
                      KeyCase{"hex_and_sign", "透過押印=0x1\r\n押印解像度=+300\r\n", 1, 300},
                      KeyCase{"not_numbers", "透過押印=yes\r\n押印解像度=300dpi\r\n", 0, 96},
                      KeyCase{"other_values_kept", "透過押印=7\r\n押印解像度=600\r\n", 7, 600}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

class StampKeysSaveTest : public ::testing::Test {
protected:
    QString Save(const QByteArray& before, int transparent, int resolution) {
        const QString path = dir_.filePath(QStringLiteral("STAMP.INI"));
        WriteBytes(path, before);
        Loaded loaded = Load(path);
        loaded.options.TransparentStamp = transparent;
        loaded.options.StampResolution = resolution;
        FakeHost host;
        host.left = 60;
        host.top = 100;
        SaveSettings(path, loaded.seal, loaded.seal, loaded.options, host);
        return path;
    }
    QTemporaryDir dir_;
};

TEST_F(StampKeysSaveTest, AnOldFileSavedWithTheDefaultsDoesNotGetThem) {
    // What a save writes today, with the defaults: the same bytes as a save
    // of a build without the two keys (cell and offset keys added, nothing
    // else).
    const QString path = Save(Cp932(OldFile), 0, 96);
    const QByteArray after = ReadBytes(path);
    EXPECT_FALSE(after.contains(Cp932("透過押印")));
    EXPECT_FALSE(after.contains(Cp932("押印解像度")));
    // The [Par] section is as it was, line for line.
    auto par = [](const QByteArray& file) {
        const qsizetype from = file.indexOf("[Par]");
        return file.mid(from, file.indexOf(Cp932("[書式]")) - from);
    };
    EXPECT_EQ(par(after), par(Cp932(OldFile)));
    // Saving again changes nothing.
    const QByteArray again = ReadBytes(Save(after, 0, 96));
    EXPECT_EQ(again, after);
}

TEST_F(StampKeysSaveTest, ChangedValuesAreWrittenAtTheEndOfPar) {
    const QString path = Save(Cp932(OldFile), 1, 300);
    const QByteArray after = ReadBytes(path);
    EXPECT_TRUE(after.contains(Cp932("ｶﾞｲﾄﾞMSG=1\r\n透過押印=1\r\n押印解像度=300\r\n[書式]")))
        << after.toStdString();
    const Loaded back = Load(path);
    EXPECT_EQ(back.options.TransparentStamp, 1);
    EXPECT_EQ(back.options.StampResolution, 300);

    // Back to the defaults: a file that holds the keys keeps them, with the
    // default values, and nothing else moves.
    const QByteArray reset = ReadBytes(Save(after, 0, 96));
    QByteArray expected = after;
    expected.replace(Cp932("透過押印=1"), Cp932("透過押印=0"));
    expected.replace(Cp932("押印解像度=300"), Cp932("押印解像度=96"));
    EXPECT_EQ(reset, expected);
}

TEST_F(StampKeysSaveTest, OnlyTheChangedKeyIsAdded) {
    const QByteArray after = ReadBytes(Save(Cp932(OldFile), 0, 300));
    EXPECT_FALSE(after.contains(Cp932("透過押印")));
    EXPECT_TRUE(after.contains(Cp932("ｶﾞｲﾄﾞMSG=1\r\n押印解像度=300\r\n")));
}

} // namespace
} // namespace sealora
