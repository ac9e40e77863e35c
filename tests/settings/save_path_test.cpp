// How a save replaces the file: what it tidies up beside it, and what a save
// killed at any moment leaves behind.

#include "file_replace.h"
#include "ini_file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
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

// A process that has certainly ended: its id is free (ESRCH) until the
// system hands it out again, which takes a full round of the id space.
qint64 EndedProcessId() {
    QProcess p;
    p.start(QStringLiteral("/bin/true"), {});
    EXPECT_TRUE(p.waitForStarted(10000));
    const qint64 pid = p.processId();
    EXPECT_TRUE(p.waitForFinished(10000));
    return pid;
}

QString TemporaryName(qint64 pid, int n = 0) {
    return QStringLiteral(".sealora-%1-%2.tmp").arg(pid).arg(n);
}

// Files users keep beside their settings and seal files, a name as Qt's
// QSaveFile leaves it, and names that only resemble a leftover of ours: a
// save of any of the targets keeps every one of them, bytes and all.
TEST_F(SavePathTest, SavesKeepTheUsersFilesBesideTheTarget) {
    const qint64 ended = EndedProcessId();
    ASSERT_GT(ended, 0);
    const QStringList targets{QStringLiteral("STAMP.INI"), QStringLiteral("SEAL.STP"),
                              QStringLiteral("seal.png"), QStringLiteral("seal.pdf")};
    const QStringList kept{
        QStringLiteral("STAMP.INI.Backup"), QStringLiteral("STAMP.INI.Before"),
        QStringLiteral("SEAL.STP.Backup"),  QStringLiteral("seal.png.Backup"),
        QStringLiteral("seal.pdf.Signed"),  QStringLiteral("STAMP.INI.ZvXpwe"),
        QStringLiteral("STAMP.INI.backup"), QStringLiteral(".sealora-.tmp"),
        QStringLiteral(".sealora-%1.tmp").arg(ended),
        QStringLiteral(".sealora-%1-.tmp").arg(ended),
        QStringLiteral(".sealora-%1-1.tmp.bak").arg(ended),
        QStringLiteral(".sealora-%1-x.tmp").arg(ended),
        QStringLiteral("x.sealora-%1-1.tmp").arg(ended),
        QStringLiteral(".sealora-0-1.tmp"),
    };
    for (const QString& name : targets + kept)
        WriteBytes(Path(name), name.toUtf8());

    for (const QString& target : targets)
        ReplaceFileAtomically(Path(target), "new " + target.toUtf8(), FileUse::Output);

    QStringList expected = targets + kept;
    expected.sort();
    EXPECT_EQ(FolderEntries(dir_.path()), expected);
    for (const QString& name : kept)
        EXPECT_EQ(ReadBytes(Path(name)), name.toUtf8()) << name.toStdString();
    for (const QString& target : targets)
        EXPECT_EQ(ReadBytes(Path(target)), "new " + target.toUtf8());
}

// Only a temporary that is provably an orphan goes: our name, a regular file
// of ours with one link, its process ended and its lock free; whether a save
// in the folder removes them or the start-up's sweep of the program folder.
class TidyTest : public SavePathTest, public ::testing::WithParamInterface<bool> {
protected:
    // Saves k=value, or sweeps the folder and leaves the file as it is.
    void Tidy(const QString& value) {
        if (GetParam())
            Save(value);
        else
            RemoveOrphanedTemporaries(dir_.path());
    }
    QByteArray Expected(const QString& value) const {
        return "[Par]\r\nk=" + (GetParam() ? value.toUtf8() : QByteArray("1")) + "\r\n";
    }
};

TEST_P(TidyTest, RemovesOnlyOrphanedTemporaries) {
    const qint64 ended = EndedProcessId();
    ASSERT_GT(ended, 0);
    WriteBytes(Path(), "[Par]\r\nk=1\r\n");
    WriteBytes(Path(QStringLiteral("other")), "other");

    // A live process that holds one temporary's lock.
    QProcess holder;
    const QString locked = TemporaryName(ended, 7);
    WriteBytes(Path(locked), "locked");
    holder.start(QStringLiteral(SEALORA_WRITE_PROBE), {QStringLiteral("hold-lock"), Path(locked)});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_EQ(holder.readAllStandardOutput().trimmed(), QByteArray("locked"));

    const QStringList orphans{TemporaryName(ended, 0), TemporaryName(ended, 12345)};
    const QString liveProcess = TemporaryName(holder.processId(), 0);
    const QString secondLink = TemporaryName(ended, 1);
    const QString linkName = TemporaryName(ended, 2);
    const QString folderName = TemporaryName(ended, 3);
    for (const QString& name : orphans + QStringList{liveProcess})
        WriteBytes(Path(name), "orphan");
    ASSERT_EQ(link(QFile::encodeName(Path(QStringLiteral("other"))).constData(),
                   QFile::encodeName(Path(secondLink)).constData()),
              0);
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("other")), Path(linkName)));
    ASSERT_TRUE(QDir(dir_.path()).mkdir(folderName));
    QStringList stays{QStringLiteral("STAMP.INI"), QStringLiteral("other"), locked,
                      liveProcess,                 secondLink,              linkName,
                      folderName};
    if (geteuid() == 0) {
        const QString foreign = TemporaryName(ended, 4);
        WriteBytes(Path(foreign), "another user's");
        ASSERT_EQ(chown(QFile::encodeName(Path(foreign)).constData(), 65534, 65534), 0);
        stays << foreign;
    }
    stays.sort();

    Tidy(QStringLiteral("2"));
    EXPECT_EQ(FolderEntries(dir_.path()), stays);
    EXPECT_EQ(ReadBytes(Path()), Expected(QStringLiteral("2")));

    // Once the holder is gone, its temporaries are orphans too.
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(10000));
    Tidy(QStringLiteral("3"));
    stays.removeAll(locked);
    stays.removeAll(liveProcess);
    EXPECT_EQ(FolderEntries(dir_.path()), stays);
    EXPECT_EQ(ReadBytes(Path()), Expected(QStringLiteral("3")));
}

INSTANTIATE_TEST_SUITE_P(All, TidyTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "ASave" : "TheStartUpSweep");
});

TEST_F(SavePathTest, ASaveThroughALinkTidiesTheTargetsFolder) {
    const qint64 ended = EndedProcessId();
    ASSERT_GT(ended, 0);
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    const QString target = other.filePath(QStringLiteral("real.ini"));
    WriteBytes(target, "[Par]\r\nk=1\r\n");
    WriteBytes(other.filePath(TemporaryName(ended)), "[Par]\r\nk=0\r\n");
    WriteBytes(Path(TemporaryName(ended)), "[Par]\r\nk=0\r\n");
    ASSERT_TRUE(QFile::link(target, Path()));

    Save(QStringLiteral("2"));

    EXPECT_EQ(FolderEntries(other.path()), QStringList{QStringLiteral("real.ini")});
    // The link's own folder holds no temporary of this save.
    EXPECT_EQ(FolderEntries(dir_.path()), (QStringList{TemporaryName(ended), QStringLiteral("STAMP.INI")}));
    EXPECT_TRUE(QFileInfo(Path()).isSymLink());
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
        // The delay counts from the first save, however long the child takes
        // to start (much longer in a sanitizer build).
        ASSERT_TRUE(child.waitForReadyRead(10000));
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
    // Every killed child's temporary is an orphan now, and gone.
    EXPECT_EQ(FolderEntries(dir_.path()), QStringList{QStringLiteral("STAMP.INI")});
    EXPECT_EQ(ReadBytes(Path()), second);
}

} // namespace
} // namespace sealora
