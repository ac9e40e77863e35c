// SaveGuideMessage: the guide switch reaches the file at once, as ｶﾞｲﾄﾞMSG
// alone, and the next load reads it back.
#include "code_page.h"
#include "settings_file.h"
#include "settings_test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sealora {
namespace {

using testing::FakeHost;
using testing::ReadBytes;

// Case texts are UTF-8 literals, while the file on disk is written and compared as CP932 bytes.
QByteArray Cp932(const char* utf8) {
    return codepage::EncodeCp932(QString::fromUtf8(utf8)).value();
}

struct GuideSaveCase {
    const char* name;
    const char* before; // the file's text; nullptr: no file
    // Both the value saved and the value the reload must give back.
    int flag;
    const char* after;
};

class GuideFlagSaveTest : public ::testing::TestWithParam<GuideSaveCase> {};

TEST_P(GuideFlagSaveTest, WritesTheOneKeyAndLeavesEveryOtherLine) {
    const GuideSaveCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("STAMP.INI"));
    if (c.before) {
        // The block closes f, which flushes the old text to disk before the save reads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Cp932(c.before));
    }
    // Other options stay at their defaults, so a save that wrote more than the one key would break
    // the byte comparison.
    ProgramOptions options = DefaultOptions();
    options.ShowGuideMessage = c.flag;

    SaveGuideMessage(path, options);

    EXPECT_EQ(ReadBytes(path), Cp932(c.after));
    SealSettings seal = DefaultSeal();
    ProgramOptions back = DefaultOptions();
    // 42 matches no case's flag, so a load that skips the key can't pass by leaving the field as
    // it was.
    back.ShowGuideMessage = 42;
    FakeHost host;
    LoadSettings(path, seal, back, host);
    EXPECT_EQ(back.ShowGuideMessage, c.flag);
}

// The guide key sits mid-section with lines on both sides, so moving it to the end of [Par] would
// show.
const char Full[] = "[Postion]\r\nFPos_Left=60\r\nKTX=40\r\n[Par]\r\nﾍﾟﾝｶﾗｰ=clBlue\r\n"
                    "$PS=secret\r\nｶﾞｲﾄﾞMSG=1\r\n透過押印=1\r\n[書式]\r\nFontSize=12\r\n";

// A missing key goes in after the last line of [Par], here 面取=2, and before [書式]; with no file,
// the [Par] header is created too.
INSTANTIATE_TEST_SUITE_P(
    Files, GuideFlagSaveTest,
    ::testing::Values(
        GuideSaveCase{"TurnedOffInPlace", Full, 0,
                      "[Postion]\r\nFPos_Left=60\r\nKTX=40\r\n[Par]\r\nﾍﾟﾝｶﾗｰ=clBlue\r\n"
                      "$PS=secret\r\nｶﾞｲﾄﾞMSG=0\r\n透過押印=1\r\n[書式]\r\nFontSize=12\r\n"},
        GuideSaveCase{"AddedAtTheEndOfPar",
                      "[Postion]\r\nKTX=40\r\n[Par]\r\n面取=2\r\n[書式]\r\nFontSize=12\r\n", 0,
                      "[Postion]\r\nKTX=40\r\n[Par]\r\n面取=2\r\nｶﾞｲﾄﾞMSG=0\r\n[書式]\r\n"
                      "FontSize=12\r\n"},
        GuideSaveCase{"BackOnFromAHandEditedValue", "[Par]\r\nｶﾞｲﾄﾞMSG=7\r\n", 1,
                      "[Par]\r\nｶﾞｲﾄﾞMSG=1\r\n"},
        GuideSaveCase{"NoFileYet", nullptr, 0, "[Par]\r\nｶﾞｲﾄﾞMSG=0\r\n"}),
    [](const ::testing::TestParamInfo<GuideSaveCase>& info) { return info.param.name; });

} // namespace
} // namespace sealora
