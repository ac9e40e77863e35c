// How a save replaces the file: what it tidies up beside it, and what a save
// killed at any moment leaves behind.

#include "ini_file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include <unistd.h>

#include "settings_test_support.h"

#ifndef SEALORA_WRITE_PROBE
#error "SEALORA_WRITE_PROBE must name the write probe program"
#endif

namespace sealora {
namespace {

using testing::FolderEntries;
using testing::ReadBytes;
using testing::WriteBytes;

class SavePathTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString Path(const QString& name = QStringLiteral("STAMP.INI")) const {
        return dir_.filePath(name);
    }
    void Save(const QString& value) {
        IniFile(Path()).WriteString(QStringLiteral("Par"), QStringLiteral("k"), value);
    }

    QTemporaryDir dir_;
};

// What QSaveFile leaves when a save is killed between linking its temporary
// into the folder and renaming it: "STAMP.INI." and six ASCII letters.
TEST_F(SavePathTest, SuccessfulSaveRemovesOnlyItsOwnLeftovers) {
    WriteBytes(Path(), "[Par]\r\nk=1\r\n");
    WriteBytes(Path(QStringLiteral("TEMP.INI")), "[Par]\r\nk=1\r\n");
    const QStringList leftovers{QStringLiteral("STAMP.INI.ZvXpwe"),
                                QStringLiteral("STAMP.INI.aBcdef"),
                                QStringLiteral("STAMP.INI.QWERTy")};
    const QStringList others{
        QStringLiteral("STAMP.INI.backup"),  // one case only: a user's own copy
        QStringLiteral("STAMP.INI.BACKUP"),
        QStringLiteral("STAMP.INI.ZvXpw"),   // five letters
        QStringLiteral("STAMP.INI.ZvXpwel"), // seven
        QStringLiteral("STAMP.INI.ZvXpw1"),  // a digit
        QStringLiteral("STAMP.INI.ZvX-we"),
        QStringLiteral("STAMP.INI.ZvXpwé"),
        QStringLiteral("stamp.ini.ZvXpwe"),  // another file's name
        QStringLiteral("STAMP.INIxZvXpwe"),
        QStringLiteral("TEMP.INI.ZvXpwe"),
        QStringLiteral("XSTAMP.INI.ZvXpwe"),
        QStringLiteral("STAMP.INI.Linked"),  // a second name of another file
        QStringLiteral("STAMP.INI.Folder"),  // no file
        QStringLiteral("STAMP.INI.Symbol"),  // a link, not a file
    };
    for (const QString& name : leftovers + others) {
        if (name == QStringLiteral("STAMP.INI.Folder"))
            ASSERT_TRUE(QDir(dir_.path()).mkdir(name));
        else if (name == QStringLiteral("STAMP.INI.Symbol"))
            ASSERT_TRUE(QFile::link(Path(QStringLiteral("TEMP.INI")), Path(name)));
        else if (name == QStringLiteral("STAMP.INI.Linked"))
            ASSERT_EQ(link(QFile::encodeName(Path(QStringLiteral("TEMP.INI"))).constData(),
                           QFile::encodeName(Path(name)).constData()),
                      0);
        else
            WriteBytes(Path(name), "[Par]\r\nk=0\r\n");
    }

    Save(QStringLiteral("2"));

    QStringList expected =
        others + QStringList{QStringLiteral("STAMP.INI"), QStringLiteral("TEMP.INI")};
    expected.sort();
    EXPECT_EQ(FolderEntries(dir_.path()), expected);
    EXPECT_EQ(ReadBytes(Path()), QByteArray("[Par]\r\nk=2\r\n"));
}

TEST_F(SavePathTest, ASaveThroughALinkTidiesTheTargetsFolder) {
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    const QString target = other.filePath(QStringLiteral("real.ini"));
    WriteBytes(target, "[Par]\r\nk=1\r\n");
    WriteBytes(other.filePath(QStringLiteral("real.ini.AbCdEf")), "[Par]\r\nk=0\r\n");
    WriteBytes(Path(QStringLiteral("STAMP.INI.AbCdEf")), "[Par]\r\nk=0\r\n");
    ASSERT_TRUE(QFile::link(target, Path()));

    Save(QStringLiteral("2"));

    EXPECT_EQ(FolderEntries(other.path()), QStringList{QStringLiteral("real.ini")});
    // The link's own folder holds no temporary of this save.
    EXPECT_EQ(FolderEntries(dir_.path()),
              (QStringList{QStringLiteral("STAMP.INI"), QStringLiteral("STAMP.INI.AbCdEf")}));
    EXPECT_EQ(ReadBytes(target), QByteArray("[Par]\r\nk=2\r\n"));
}

// A child saves two complete versions in turn and is killed at random
// moments: whatever the moment, the file is one of the two versions, and the
// next successful save takes away what the killed ones left.
TEST_F(SavePathTest, KilledSavesLeaveOneCompleteVersion) {
    const QString probe = QStringLiteral(SEALORA_WRITE_PROBE);
    const auto runProbe = [&](const char* operation) {
        QProcess p;
        p.start(probe, {QString::fromUtf8(operation), Path()});
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.readAllStandardOutput().trimmed(), QByteArray("ok"));
    };
    runProbe("save-version-0");
    const QByteArray first = ReadBytes(Path());
    runProbe("save-version-1");
    const QByteArray second = ReadBytes(Path());
    runProbe("save-version-0");
    ASSERT_EQ(ReadBytes(Path()), first);
    ASSERT_NE(first, second);
    ASSERT_GT(second.size(), 0);

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayUs(0, 60000);
    int sawFirst = 0;
    int sawSecond = 0;
    int sawLeftover = 0;
    QElapsedTimer clock;
    clock.start();
    constexpr int Kills = 300;
    for (int i = 0; i < Kills && clock.elapsed() < 40000; ++i) {
        QProcess child;
        child.start(probe, {QStringLiteral("save-loop"), Path()});
        ASSERT_TRUE(child.waitForStarted(10000));
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        child.kill(); // SIGKILL
        ASSERT_TRUE(child.waitForFinished(10000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);

        const QByteArray now = ReadBytes(Path());
        ASSERT_TRUE(now == first || now == second) << "after kill " << i << ": " << now.size()
                                                    << " bytes";
        (now == first ? sawFirst : sawSecond)++;
        sawLeftover += FolderEntries(dir_.path()).size() > 1;
    }
    // The kills fell all over the loop, not only before its first save.
    EXPECT_GT(sawFirst, 0);
    EXPECT_GT(sawSecond, 0);
    std::printf("kills leaving the first version %d, the second %d, a leftover %d; %lld ms\n",
                sawFirst, sawSecond, sawLeftover, static_cast<long long>(clock.elapsed()));

    runProbe("save-version-1");
    // Leftovers whose six letters happen to be all of one case look like a
    // user's copy and stay; every other one is gone.
    const QRegularExpression oneCase(QStringLiteral("^STAMP\\.INI\\.([a-z]{6}|[A-Z]{6})$"));
    QStringList remaining = FolderEntries(dir_.path());
    remaining.removeIf([&](const QString& name) { return oneCase.match(name).hasMatch(); });
    EXPECT_EQ(remaining, QStringList{QStringLiteral("STAMP.INI")});
    EXPECT_EQ(ReadBytes(Path()), second);
}

} // namespace
} // namespace sealora
