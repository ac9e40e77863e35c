// The seal list's rules without a window: which files it lists and in what
// order, where its folder is, how a load keeps it, and how a listed file is
// read without being touched.
#include "code_page.h"
#include "seal_list.h"
#include "settings_keys.h"
#include "settings_test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sealora {
namespace {

using testing::ReadBytes;

// Exercises the seal list's functions on small files in temporary folders, with the documents and
// home folders passed in, so the user's own folders play no part. The list's folder is a key in
// the settings file: SealListFolder returns the stored one or falls back to the default,
// StoreSealListFolder writes it, and KeepSealListFolder restores it after a load has replaced that
// file. ReadListedSeal then reads one listed file, reporting trouble in its result.
QByteArray Cp932(const char* utf8) {
    return codepage::EncodeCp932(QString::fromUtf8(utf8)).value();
}

// The file is closed when f goes out of scope, so the bytes are on disk on return. A failed ASSERT
// leaves only this helper, not the calling test.
void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The extension matches in any case and only the last one is cut, so x.y.Stp becomes x.y. A bare
// STP, a hidden file and a .bak file stay out. Numbers compare by value: 10 comes after 2 and 02b,
// and names without a number come last.
TEST(SealListEntries, ListsStpFilesInNumberOrder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"10 社印.STP", "2 認印.stp", "02b.STP", "1.STP", "a.txt", "STP",
                             ".hidden.STP", "b.STP.bak", "x.y.Stp"})
        Write(dir.filePath(QString::fromUtf8(name)), "[Par]\r\n");
    // A folder with a matching name must not be listed as a seal.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.STP")));

    QStringList names;
    for (const SealListEntry& entry : SealListEntries(dir.path())) {
        names << entry.name;
        EXPECT_EQ(entry.path, QDir(dir.path()).filePath(QFileInfo(entry.path).fileName()));
    }
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("1"), QString::fromUtf8("2 認印"), QStringLiteral("02b"),
                           QString::fromUtf8("10 社印"), QStringLiteral("x.y")}));
}

TEST(SealListEntries, AMissingFolderListsNothing) {
    QTemporaryDir dir;
    EXPECT_TRUE(SealListEntries(dir.filePath(QStringLiteral("none"))).empty());
    // QDir takes an empty path for the current folder, so this case must not list whatever lies
    // there.
    EXPECT_TRUE(SealListEntries(QString()).empty());
}

TEST(SealListFolder, DefaultIsInTheDocumentsElseInHome) {
    EXPECT_EQ(DefaultSealListFolder({QStringLiteral("/h/書類"), QStringLiteral("/h")}),
              QString::fromUtf8("/h/書類/印影"));
    EXPECT_EQ(DefaultSealListFolder({QString(), QStringLiteral("/h")}),
              QString::fromUtf8("/h/印影"));
}

TEST(SealListFolder, StoredOnlyWhenChosenAndReadBack) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("STAMP.INI"));
    const QByteArray before = Cp932("[Par]\r\nｶﾞｲﾄﾞMSG=1\r\n");
    Write(ini, before);
    const DialogFolderEnvironment env{QStringLiteral("/d"), QStringLiteral("/h")};
    EXPECT_FALSE(StoredSealListFolder(ini));
    EXPECT_EQ(SealListFolder(ini, env), QString::fromUtf8("/d/印影"));
    // Asking for the folder must not write the default into the file.
    EXPECT_EQ(ReadBytes(ini), before);

    StoreSealListFolder(ini, QString::fromUtf8("/d/会社の印"));
    EXPECT_EQ(ReadBytes(ini), Cp932("[Par]\r\nｶﾞｲﾄﾞMSG=1\r\n印影ﾌｫﾙﾀﾞ=/d/会社の印\r\n"));
    EXPECT_EQ(SealListFolder(ini, env), QString::fromUtf8("/d/会社の印"));
}

// The first path fails because CP932 has no Hangul, the second, plain ASCII of 3001 characters,
// because of its length. Both must be refused before anything is written.
TEST(SealListFolder, ANameTheCodePageCannotHoldIsRefusedAndTheFileKept) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("STAMP.INI"));
    const QByteArray before = Cp932("[Par]\r\n面取=2\r\n");
    Write(ini, before);
    EXPECT_THROW(StoreSealListFolder(ini, QString::fromUtf8("/d/한국")), SettingsError);
    EXPECT_THROW(StoreSealListFolder(ini, QStringLiteral("/") + QString(3000, u'a')),
                 SettingsError);
    EXPECT_EQ(ReadBytes(ini), before);
}

struct KeepCase {
    const char* name;
    // Null becomes nullopt, meaning the user never chose a folder, which is distinct from an empty
    // value.
    const char* before; // the key before the load; nullptr: none
    const char* loaded; // the file the load copied in
    const char* after;
};

class KeepSealListFolderTest : public ::testing::TestWithParam<KeepCase> {};

TEST_P(KeepSealListFolderTest, PutsTheFolderBackAsItWas) {
    const KeepCase& c = GetParam();
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("STAMP.INI"));
    // The loaded file is already in place as the settings file when the folder is put back.
    Write(ini, Cp932(c.loaded));
    KeepSealListFolder(ini, c.before ? std::optional<QString>(QString::fromUtf8(c.before))
                                     : std::nullopt);
    EXPECT_EQ(ReadBytes(ini), Cp932(c.after));
}

// A missing key is added at the end of [Par], an existing one is changed where it stands. If the
// user had none but the loaded file brings /x, the key stays with an empty value, so the foreign
// folder isn't taken over.
INSTANTIATE_TEST_SUITE_P(
    Loads, KeepSealListFolderTest,
    ::testing::Values(
        KeepCase{"NeitherHoldsIt", nullptr, "[Par]\r\n面取=2\r\n", "[Par]\r\n面取=2\r\n"},
        KeepCase{"TheLoadedFileLacksIt", "/d/印", "[Par]\r\n面取=2\r\n",
                 "[Par]\r\n面取=2\r\n印影ﾌｫﾙﾀﾞ=/d/印\r\n"},
        KeepCase{"TheLoadedFileNamesAnother", "/d/印", "[Par]\r\n印影ﾌｫﾙﾀﾞ=/x\r\n面取=2\r\n",
                 "[Par]\r\n印影ﾌｫﾙﾀﾞ=/d/印\r\n面取=2\r\n"},
        KeepCase{"TheLoadedFileBringsOneToAUserOfTheDefault", nullptr, "[Par]\r\n印影ﾌｫﾙﾀﾞ=/x\r\n",
                 "[Par]\r\n印影ﾌｫﾙﾀﾞ=\r\n"},
        KeepCase{"TheSameFolder", "/d/印", "[Par]\r\n印影ﾌｫﾙﾀﾞ=/d/印\r\n",
                 "[Par]\r\n印影ﾌｫﾙﾀﾞ=/d/印\r\n"}),
    [](const ::testing::TestParamInfo<KeepCase>& info) { return info.param.name; });

TEST(ReadListedSeal, ReadsTheSealWithoutTouchingAnyFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("社印.STP"));
    // Combines a bad colour, the password flag and a round seal: none of them may keep the file
    // from being read.
    const QByteArray bytes =
        Cp932("[Postion]\r\nKTX=60\r\n[Par]\r\nﾍﾟﾝｶﾗｰ=dark\r\n起動時PAS確認=1\r\n印種類=1\r\n"
              "[丸印]\r\n中央文字=認\r\n[文字]\r\n11=社\r\n");
    Write(path, bytes);

    const ListedSeal listed = ReadListedSeal(path);

    EXPECT_TRUE(listed.readable);
    EXPECT_TRUE(listed.guarded);
    EXPECT_EQ(listed.seal.FrameRight, 60);
    EXPECT_EQ(listed.seal.PenColor, DefaultSeal().PenColor); // "dark" is no colour
    EXPECT_EQ(listed.seal.cell(1, 1), QString::fromUtf8("社"));
    EXPECT_EQ(listed.kinds.Kind, SealKind::Round);
    EXPECT_EQ(listed.kinds.Round.CentreText, QString::fromUtf8("認"));
    EXPECT_EQ(ReadBytes(path), bytes);
    // Hidden entries are included so that a leftover temporary or lock file would show up too.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QString::fromUtf8("社印.STP")});
}

// Neither case may throw; the caller gets readable false and a text to show.
TEST(ReadListedSeal, AFileThatIsGoneOrNoFileIsUnreadableWithAReason) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.STP")));
    for (const QString& path :
         {dir.filePath(QStringLiteral("gone.STP")), dir.filePath(QStringLiteral("folder.STP"))}) {
        const ListedSeal listed = ReadListedSeal(path);
        EXPECT_FALSE(listed.readable) << path.toStdString();
        EXPECT_FALSE(listed.problem.isEmpty()) << path.toStdString();
    }
    // A failed read must not create the missing file.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("gone.STP"))));
}

} // namespace
} // namespace sealora
