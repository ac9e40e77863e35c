// The program folder on Linux and the letter case of settings files copied
// from Windows.

#include "program_folder.h"
#include "seal_settings.h"
#include "settings_file.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "settings_test_support.h"

namespace sealora {
namespace {

using testing::FakeHost;
using testing::FolderEntries;
using testing::ReadBytes;
using testing::WriteBytes;

// ---- SettingsFileIn ------------------------------------------------------

struct LookupCase {
    // Becomes the last part of the test's name through the generator at the end of the suite, so
    // it must be unique within the suite and hold only ASCII letters, digits and underscores.
    const char* name;
    // Names here may differ in letter case alone, so the cases need a temporary folder on a
    // case-sensitive file system; elsewhere two of them would be one file.
    QStringList files;   // present in the folder
    QStringList folders; // sub-folders present
    const char* wanted;
    // Either the spelling found on disk or, where no single file matches, the wanted name
    // unchanged.
    const char* expected; // the file name the lookup answers
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LookupCase; without it a failing case is shown as raw bytes.
void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsFileLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(SettingsFileLookupTest, FindsTheFileAsWindowsWould) {
    const LookupCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QString& file : c.files)
        WriteBytes(dir.filePath(file), "[Par]\r\n");
    // mkdir fails on a name that exists already, so a case must not list the same name among both
    // files and folders.
    for (const QString& folder : c.folders)
        ASSERT_TRUE(QDir(dir.path()).mkdir(folder));
    // The cases hold UTF-8, and one of them uses letters outside ASCII, so the conversion has to
    // name the encoding.
    const QString wanted = QString::fromUtf8(c.wanted);
    const QString expected = QString::fromUtf8(c.expected);
    // With and without the trailing separator ProgramFolder carries.
    EXPECT_EQ(SettingsFileIn(dir.path() + u'/', wanted), dir.path() + u'/' + expected);
    // Here the lookup must add the separator itself: both forms of the folder have to give the
    // same path, with exactly one slash before the name.
    EXPECT_EQ(SettingsFileIn(dir.path(), wanted), dir.path() + u'/' + expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFileLookupTest,
    ::testing::Values(
        LookupCase{"ExactNameWins", {"STAMP.INI", "stamp.ini"}, {}, "STAMP.INI", "STAMP.INI"},
        LookupCase{"NothingThereGivesTheName", {"other.ini"}, {}, "STAMP.INI", "STAMP.INI"},
        LookupCase{"LowerCaseCopyKeepsItsName", {"stamp.ini"}, {}, "STAMP.INI", "stamp.ini"},
        LookupCase{"MixedCaseCopyKeepsItsName", {"Stamp.Ini", "x.STP"}, {}, "STAMP.INI",
                   "Stamp.Ini"},
        LookupCase{"TwoCandidatesAreAmbiguous", {"stamp.ini", "Stamp.Ini"}, {}, "STAMP.INI",
                   "STAMP.INI"},
        LookupCase{"TheBackupToo", {"temp.ini", "stamp.ini"}, {}, "TEMP.INI", "temp.ini"},
        LookupCase{"FoldersDoNotCount", {}, {"stamp.ini"}, "STAMP.INI", "STAMP.INI"},
        LookupCase{"PrefixIsNoMatch", {"stamp.ini.bak", "xstamp.ini"}, {}, "STAMP.INI",
                   "STAMP.INI"},
        // Only ASCII letters fold: a dotless ı or a full-width letter is
        // another name on Windows as well.
        LookupCase{"NonAsciiIsNoMatch", {"stamp.ını", "ｓtamp.ini"}, {}, "STAMP.INI",
                   "STAMP.INI"}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

// The routines that use ProgramFolder read and write a copied stamp.ini in
// place; no second STAMP.INI appears beside it.
TEST(SettingsFileLookup, ProgramWideRoutinesWriteTheCopiedFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString copied = dir.filePath(QStringLiteral("Stamp.Ini"));
    WriteBytes(copied, "[Postion]\r\nFPos_Left=321\r\nFPos_Top=45\r\n");
    // ProgramFolder is shared by the whole process, so it is put back for the tests that follow.
    // Between here and the restore only EXPECT checks are used: a failing ASSERT would return
    // early and leave it pointing at a deleted folder.
    const QString savedFolder = program::ProgramFolder;
    program::ProgramFolder = dir.path() + u'/';

    FakeHost host;
    LoadSettings(host);
    EXPECT_EQ(host.left, 321);
    EXPECT_EQ(host.top, 45);
    // A value other than the loaded 321, so that finding it in the file afterwards proves the save
    // wrote there.
    host.left = 7;
    SaveWindowPosition(host);

    program::ProgramFolder = savedFolder;
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{QStringLiteral("Stamp.Ini")});
    EXPECT_TRUE(ReadBytes(copied).contains("FPos_Left=7\r\n")) << ReadBytes(copied).toStdString();
}

// ---- ResolveProgramFolder ------------------------------------------------

class ProgramFolderTest : public ::testing::Test {
protected:
    // The environment is handed over as a plain structure, which lets each test decide what the
    // resolver sees without touching the real home. The config home stays unset until a test fills
    // it in.
    void SetUp() override {
        ASSERT_TRUE(base_.isValid());
        exe_ = Make(QStringLiteral("bin"));
        home_ = Make(QStringLiteral("home"));
        env_.executableFolder = exe_;
        env_.home = home_;
    }
    // Also makes missing parents and accepts a folder that exists. EXPECT is used because ASSERT
    // does not compile in a function that returns a value.
    QString Make(const QString& name) {
        const QString path = base_.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }

    QTemporaryDir base_;
    QString exe_;
    QString home_;
    FolderEnvironment env_;
};

// Both lower choices are set up as well, a settings file beside the executable and a config home,
// so the option has real rivals to beat. The answer comes back without the trailing slash it was
// given.
TEST_F(ProgramFolderTest, FolderOptionWinsOverEverything) {
    WriteBytes(exe_ + QStringLiteral("/STAMP.INI"), "");
    env_.xdgConfigHome = Make(QStringLiteral("xdg"));
    const QString chosen = Make(QStringLiteral("chosen"));
    const FolderChoice choice = ResolveProgramFolder(chosen + u'/', env_);
    EXPECT_EQ(choice.folder, chosen);
    EXPECT_TRUE(choice.error.isEmpty());
    // Losing candidates must not be created as a side effect.
    EXPECT_FALSE(QFileInfo::exists(base_.filePath(QStringLiteral("xdg/sealora"))));
}

TEST_F(ProgramFolderTest, RelativeFolderOptionIsTakenFromTheWorkingDirectory) {
    const QString chosen = Make(QStringLiteral("rel/seals"));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(base_.filePath(QStringLiteral("rel"))));
    const FolderChoice choice = ResolveProgramFolder(QStringLiteral("./seals"), env_);
    // The working directory belongs to the process, so it is restored before any check. The answer
    // must be absolute to go on naming the same folder after such a change.
    QDir::setCurrent(before);
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QFileInfo(choice.folder).canonicalFilePath(), QFileInfo(chosen).canonicalFilePath());
    EXPECT_TRUE(QDir::isAbsolutePath(choice.folder));
}

TEST_F(ProgramFolderTest, MissingFolderOptionIsRefusedAndNotCreated) {
    const QString missing = base_.filePath(QStringLiteral("missing"));
    const FolderChoice choice = ResolveProgramFolder(missing, env_);
    EXPECT_TRUE(choice.folder.isEmpty());
    EXPECT_TRUE(choice.error.contains(missing)) << choice.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(ProgramFolderTest, FolderOptionNamingAFileIsRefused) {
    const QString file = base_.filePath(QStringLiteral("a-file"));
    WriteBytes(file, "");
    EXPECT_TRUE(ResolveProgramFolder(file, env_).folder.isEmpty());
}

struct PortableCase {
    const char* name;
    const char* fileBesideExecutable; // nullptr: none
    bool portable;
};

void PrintTo(const PortableCase& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the one from ProgramFolderTest.
class PortableFolderTest : public ProgramFolderTest,
                           public ::testing::WithParamInterface<PortableCase> {};

TEST_P(PortableFolderTest, ExecutableFolderOnlyWithItsSettingsFile) {
    const PortableCase& c = GetParam();
    if (c.fileBesideExecutable)
        WriteBytes(exe_ + u'/' + QString::fromUtf8(c.fileBesideExecutable), "[Par]\r\n");
    const FolderChoice choice = ResolveProgramFolder(QString(), env_);
    EXPECT_EQ(choice.folder, c.portable ? exe_ : home_ + QStringLiteral("/.config/sealora"));
}

// Only the main settings file, in whatever letter case, makes the executable's folder the program
// folder. A lone TEMP.INI or STP file leaves the choice at .config/sealora under the home.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortableFolderTest,
    ::testing::Values(PortableCase{"StampIni", "STAMP.INI", true},
                      PortableCase{"CopiedFromWindows", "stamp.ini", true},
                      PortableCase{"NoSettings", nullptr, false},
                      PortableCase{"OnlyABackup", "TEMP.INI", false},
                      PortableCase{"OnlyANamedCopy", "seal.STP", false}),
    [](const ::testing::TestParamInfo<PortableCase>& info) { return std::string(info.param.name); });

// A start that ends before a window can open leaves nothing: the choice
// makes no folder, and the making comes apart from it.
TEST_F(ProgramFolderTest, ChoosingMakesNothingUntilTheFolderIsMade) {
    const QString config = home_ + QStringLiteral("/.config");
    const FolderChoice choice = ChooseProgramFolder(QString(), env_);
    EXPECT_EQ(choice.folder, config + QStringLiteral("/sealora"));
    EXPECT_TRUE(choice.error.isEmpty());
    // Checks the parent rather than sealora itself, so a .config made too early is noticed too.
    EXPECT_FALSE(QFileInfo::exists(config));

    // An empty string means success; otherwise the result is the error text.
    EXPECT_EQ(MakeProgramFolder(choice.folder), QString());
    EXPECT_TRUE(QFileInfo(choice.folder).isDir());
    // Made already: nothing to say the second time.
    EXPECT_EQ(MakeProgramFolder(choice.folder), QString());
}

TEST_F(ProgramFolderTest, ExecutableFolderThatIsAFolderOfTheSameNameDoesNotCount) {
    ASSERT_TRUE(QDir(exe_).mkdir(QStringLiteral("STAMP.INI")));
    EXPECT_EQ(ResolveProgramFolder(QString(), env_).folder, home_ + QStringLiteral("/.config/sealora"));
}

struct XdgCase {
    const char* name;
    // The temporary path is not known when the cases are built, so the test puts it in place of
    // "@" at run time.
    const char* xdgConfigHome; // "@" stands for the test's own absolute folder
    const char* expected;      // relative to the test's base folder
};

void PrintTo(const XdgCase& c, std::ostream* os) {
    *os << c.name;
}

class XdgFolderTest : public ProgramFolderTest, public ::testing::WithParamInterface<XdgCase> {};

TEST_P(XdgFolderTest, ConfigFolderIsCreatedWithTheUsersPermissions) {
    const XdgCase& c = GetParam();
    env_.xdgConfigHome = QString::fromUtf8(c.xdgConfigHome)
                             .replace(QLatin1Char('@'), base_.path() + QStringLiteral("/xdg"));
    // With this mask a folder asked for with 0777 ends up as 0777 & ~027 = 0750, which differs
    // from both 0755 and a fixed 0700. The mask is process-wide and is therefore restored straight
    // after the call.
    const mode_t mask = ::umask(027);
    const FolderChoice choice = ResolveProgramFolder(QString(), env_);
    ::umask(mask);
    const QString expected = base_.filePath(QString::fromUtf8(c.expected));
    EXPECT_EQ(choice.folder, expected);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(expected).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0750u);
    // Nothing but the folder: the settings file comes with the first start.
    EXPECT_TRUE(FolderEntries(expected).isEmpty());
}

// In the first case none of xdg, deep and config exists yet, so the missing parents have to be
// made along with the last folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, XdgFolderTest,
    ::testing::Values(XdgCase{"Set", "@/deep/config", "xdg/deep/config/sealora"},
                      XdgCase{"Unset", "", "home/.config/sealora"},
                      // The XDG base directories ignore a relative path.
                      XdgCase{"Relative", "relative/config", "home/.config/sealora"}),
    [](const ::testing::TestParamInfo<XdgCase>& info) { return std::string(info.param.name); });

TEST_F(ProgramFolderTest, ExistingConfigFolderIsUsedAsItIs) {
    const QString folder = Make(QStringLiteral("home/.config/sealora"));
    WriteBytes(folder + QStringLiteral("/STAMP.INI"), "[Par]\r\nkept=1\r\n");
    EXPECT_EQ(ResolveProgramFolder(QString(), env_).folder, folder);
    EXPECT_EQ(ReadBytes(folder + QStringLiteral("/STAMP.INI")), QByteArray("[Par]\r\nkept=1\r\n"));
}

// A file in the way stops even root, whom a read-only folder would not.
TEST_F(ProgramFolderTest, ConfigFolderThatCannotBeMadeIsAnError) {
    // A file where the folder should go.
    WriteBytes(home_ + QStringLiteral("/.config"), "");
    const FolderChoice choice = ResolveProgramFolder(QString(), env_);
    EXPECT_TRUE(choice.folder.isEmpty());
    EXPECT_FALSE(choice.error.isEmpty());
}

TEST_F(ProgramFolderTest, NoHomeAndNoConfigHomeIsAnError) {
    // The config home is unset and nothing lies beside the executable, so clearing the home takes
    // away the last candidate.
    env_.home.clear();
    const FolderChoice choice = ResolveProgramFolder(QString(), env_);
    EXPECT_TRUE(choice.folder.isEmpty());
    EXPECT_FALSE(choice.error.isEmpty());
}

} // namespace
} // namespace sealora
