// A file the user may write in a folder the user may not change is written in
// place. Here a child saving on that path is killed at random moments, and
// the next reader must see one complete version. The child runs as an
// unprivileged user (uid 65534 via setpriv) when the tests run as root, for
// whom every folder is writable and the path would never be taken.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <utility>

#include <csignal>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "settings_test_support.h"

#ifndef SEALORA_WRITE_PROBE
#error "SEALORA_WRITE_PROBE must name the write probe program"
#endif

namespace sealora {
namespace {

using testing::FolderEntries;
using testing::Native;
using testing::ReadBytes;
using testing::WriteBytes;

class InPlaceSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(base_.isValid());
        if (geteuid() == 0) {
            setpriv_ = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            ASSERT_FALSE(setpriv_.isEmpty()) << "running as root needs setpriv (util-linux)";
        }
        ASSERT_EQ(chmod(Native(base_.path()), 0711), 0);
        probe_ = base_.filePath(QStringLiteral("probe"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(SEALORA_WRITE_PROBE), probe_));
        ASSERT_EQ(chmod(Native(probe_), 0755), 0);
        folder_ = base_.filePath(QStringLiteral("work"));
        state_ = base_.filePath(QStringLiteral("state"));
        ASSERT_TRUE(QDir().mkdir(folder_));
        ASSERT_TRUE(QDir().mkdir(state_));
        file_ = folder_ + QStringLiteral("/STAMP.INI");
        WriteBytes(file_, "[Par]\r\n");
        Own(file_, 0644);
        Own(state_, 0700);
        // The child may write the file but not change its folder.
        ASSERT_EQ(chmod(Native(folder_), 0555), 0);
    }

    void TearDown() override { chmod(Native(folder_), 0755); }

    void Own(const QString& path, mode_t mode) {
        if (geteuid() == 0) {
            ASSERT_EQ(chown(Native(path), 65534, 65534), 0);
        }
        ASSERT_EQ(chmod(Native(path), mode), 0);
    }

    // The probe's command line for `operation`, as the unprivileged user.
    QStringList Command(const QString& operation) const {
        QStringList command;
        if (!setpriv_.isEmpty())
            command << setpriv_ << QStringLiteral("--reuid=65534")
                    << QStringLiteral("--regid=65534") << QStringLiteral("--clear-groups");
        return command << probe_ << operation << file_;
    }

    void Start(QProcess& process, const QString& operation, QStringList prefix = {}) {
        const QStringList command = prefix + Command(operation);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), base_.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), state_);
        process.setProcessEnvironment(env);
        process.start(command.front(), command.mid(1));
    }

    QByteArray Run(const QString& operation) {
        QProcess process;
        Start(process, operation);
        EXPECT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        return process.readAllStandardOutput().trimmed();
    }

    QString JournalOf(const QString& path) const {
        struct stat st {};
        EXPECT_EQ(stat(Native(path), &st), 0);
        return state_ + QStringLiteral("/sealora/%1-%2.journal")
                            .arg(quint64(st.st_dev), 0, 16)
                            .arg(quint64(st.st_ino), 0, 16);
    }

    QStringList Journals() const {
        return QDir(state_ + QStringLiteral("/sealora"))
            .entryList({QStringLiteral("*.journal")}, QDir::Files | QDir::Hidden);
    }

    QTemporaryDir base_;
    QString setpriv_;
    QString probe_;
    QString folder_;
    QString state_;
    QString file_;
};

TEST_F(InPlaceSaveTest, KilledSavesLeaveOneCompleteVersionForTheNextReader) {
    ASSERT_EQ(Run(QStringLiteral("save-version-0")), QByteArray("ok"));
    const QByteArray first = ReadBytes(file_);
    ASSERT_EQ(Run(QStringLiteral("save-version-1")), QByteArray("ok"));
    const QByteArray second = ReadBytes(file_);
    ASSERT_EQ(Run(QStringLiteral("save-version-0")), QByteArray("ok"));
    ASSERT_EQ(ReadBytes(file_), first);
    // The versions differ in length, so a torn file shows in its size too.
    ASSERT_NE(first.size(), second.size());
    // No rename in this folder: the saves really were in place.
    ASSERT_EQ(FolderEntries(folder_), QStringList{QStringLiteral("STAMP.INI")});
    ASSERT_TRUE(Journals().isEmpty());

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayUs(0, 120000);
    int sawFirst = 0;
    int sawSecond = 0;
    int sawJournal = 0;
    int sawTorn = 0; // before the reader came
    int kills = 0;
    QElapsedTimer clock;
    clock.start();
    for (; kills < 300 && clock.elapsed() < 20000; ++kills) {
        QProcess child;
        Start(child, QStringLiteral("save-loop"));
        // Starting the child through setpriv takes longer than a save:
        // the delay counts from the moment it is ready.
        ASSERT_TRUE(child.waitForReadyRead(10000));
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        child.kill(); // SIGKILL
        ASSERT_TRUE(child.waitForFinished(10000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
        const QByteArray raw = ReadBytes(file_);
        const bool journal = !Journals().isEmpty();
        sawJournal += journal;
        sawTorn += raw != first && raw != second;
        // Without a journal the file must be whole as it is; with one, the
        // program's reader finishes the save first. (Starting that reader
        // after every kill would cost most of the time limit.)
        if (journal) {
            const QByteArray read = Run(QStringLiteral("read"));
            ASSERT_EQ(read, "read " + QByteArray::number(ReadBytes(file_).size()));
        }
        const QByteArray now = ReadBytes(file_);
        ASSERT_TRUE(now == first || now == second)
            << "after kill " << kills << ": " << now.size() << " bytes, journal " << journal;
        ASSERT_TRUE(Journals().isEmpty()) << "after kill " << kills;
        (now == first ? sawFirst : sawSecond)++;
    }
    EXPECT_GT(sawFirst, 0);
    EXPECT_GT(sawSecond, 0);
    // Some kills fell while a journal was kept, and its reader finished it.
    EXPECT_GT(sawJournal, 0);
    std::printf("%d kills: the first version %d, the second %d, a journal left %d, torn until "
                "read %d; %lld ms\n",
                kills, sawFirst, sawSecond, sawJournal, sawTorn,
                static_cast<long long>(clock.elapsed()));
    EXPECT_EQ(FolderEntries(folder_), QStringList{QStringLiteral("STAMP.INI")});
}

// The moment a save's journal is in place (renamed into the journal folder,
// seen through inotify) the child is killed, mostly before it has touched
// the file: the next reader must then write the new version itself.
TEST_F(InPlaceSaveTest, ASaveKilledWithItsJournalInPlaceIsFinishedByTheNextReader) {
    ASSERT_EQ(Run(QStringLiteral("save-version-1")), QByteArray("ok"));
    const QByteArray second = ReadBytes(file_);
    ASSERT_EQ(Run(QStringLiteral("save-version-0")), QByteArray("ok"));
    const QByteArray first = ReadBytes(file_);
    ASSERT_NE(first, second);

    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, Native(state_ + QStringLiteral("/sealora")), IN_MOVED_TO),
              0);
    int redone = 0;
    for (int attempt = 0; attempt < 20 && redone < 3; ++attempt) {
        char events[4096];
        while (read(watch, events, sizeof events) > 0) {
            // what the last save did
        }
        QProcess child;
        Start(child, QStringLiteral("save-version-1"));
        ASSERT_TRUE(child.waitForStarted(10000));
        pollfd ready{watch, POLLIN, 0};
        ASSERT_EQ(poll(&ready, 1, 30000), 1) << "no journal appeared";
        ASSERT_EQ(kill(pid_t(child.processId()), SIGKILL), 0);
        ASSERT_TRUE(child.waitForFinished(10000));

        const bool journal = !Journals().isEmpty();
        const bool untouched = ReadBytes(file_) == first;
        EXPECT_EQ(Run(QStringLiteral("read")), "read " + QByteArray::number(second.size()));
        EXPECT_EQ(ReadBytes(file_), second) << "attempt " << attempt;
        EXPECT_TRUE(Journals().isEmpty());
        redone += journal && untouched;
        ASSERT_EQ(Run(QStringLiteral("save-version-0")), QByteArray("ok"));
    }
    close(watch);
    // The reader really had work to do, not only a journal to remove.
    EXPECT_GT(redone, 0);
}

// Another program that keeps the file locked makes the save fail after a
// while, never hang, and the file keeps its bytes.
TEST_F(InPlaceSaveTest, AFileLockedForGoodIsRefusedInTime) {
    ASSERT_EQ(Run(QStringLiteral("save-version-0")), QByteArray("ok"));
    const QByteArray before = ReadBytes(file_);
    QProcess holder;
    holder.start(probe_, {QStringLiteral("hold-lock"), file_});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_EQ(holder.readAllStandardOutput().trimmed(), QByteArray("locked"));

    QElapsedTimer clock;
    clock.start();
    const QByteArray refused = Run(QStringLiteral("save-version-1"));
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_TRUE(refused.startsWith("error " + QFile::encodeName(file_) + " に書き込めません（"))
        << refused.toStdString();
    EXPECT_EQ(ReadBytes(file_), before);
    EXPECT_TRUE(Journals().isEmpty());

    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_EQ(Run(QStringLiteral("save-version-1")), QByteArray("ok"));
    EXPECT_NE(ReadBytes(file_), before);
}

// A journal that is not complete (damaged, cut short, or for another file)
// is dropped and the file stays as it is; one of the older format, which
// held the new bytes alone, cannot be matched with the file and is dropped
// with a message.
TEST_F(InPlaceSaveTest, AnIncompleteOrOldJournalIsDroppedWithoutTouchingTheFile) {
    ASSERT_EQ(Run(QStringLiteral("save-version-1")), QByteArray("ok"));
    const QByteArray before = ReadBytes(file_);
    const QByteArray oldFormat = "message " + QFile::encodeName(file_) +
                                 " への中断された保存を破棄しました（古い版の記録で、"
                                 "ファイルと照合できません）\nok";
    const std::pair<QByteArray, QByteArray> cases[] = {
        {QByteArray(), "ok"},
        {QByteArray(200, 'x'), "ok"},
        {QByteArray("SLRJNL02") + QByteArray(72, '\0') + "[Par]\r\nk=torn\r\n", "ok"},
        {QByteArray("SLRJNL01"), oldFormat},
        {QByteArray("SLRJNL01") + QByteArray(56, '\0') + "[Par]\r\nk=torn\r\n", oldFormat},
    };
    for (const auto& [content, output] : cases) {
        WriteBytes(JournalOf(file_), content);
        Own(JournalOf(file_), 0600);
        EXPECT_EQ(Run(QStringLiteral("load")), output);
        EXPECT_EQ(ReadBytes(file_), before);
        EXPECT_TRUE(Journals().isEmpty()) << content.size() << " bytes";
    }
}

#ifdef SEALORA_STRACE
// A save killed by a real SIGKILL at a chosen system call (strace injects
// it as the call is entered), from one version to a longer one:
// at the removal of the journal, when the file is whole, or at the write
// that would overwrite the old bytes, when only the part beyond the old end
// is written. Then the file is left alone, edited in place, or deleted and
// made anew on the same inode, before the program loads it again; or it is
// replaced by another file, whose next save in place removes the journal
// that no reader can look up any more.
enum class Afterwards { Nothing, EditedInPlace, NewFileOnTheSameInode, ReplacedThenSaved };

struct KillCase {
    const char* name;
    const char* syscall;
    int when;
    bool torn; // what the kill leaves: a torn file, or the second version whole
    Afterwards afterwards;
};

void PrintTo(const KillCase& c, std::ostream* os) {
    *os << c.name;
}

class KilledInPlaceSaveTest : public InPlaceSaveTest,
                              public ::testing::WithParamInterface<KillCase> {};

TEST_P(KilledInPlaceSaveTest, TheJournalRepairsOnlyWhatTheSaveLeft) {
    const KillCase& c = GetParam();
    ASSERT_EQ(Run(QStringLiteral("save-version-0")), QByteArray("ok"));
    const QByteArray second = ReadBytes(file_);
    ASSERT_EQ(Run(QStringLiteral("save-version-1")), QByteArray("ok"));
    const QByteArray first = ReadBytes(file_);
    ASSERT_LT(first.size(), second.size());

    QProcess killed;
    Start(killed, QStringLiteral("save-version-0"),
          {QStringLiteral(SEALORA_STRACE), QStringLiteral("-f"), QStringLiteral("-qq"),
           QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-e"),
           QStringLiteral("inject=%1:signal=SIGKILL:when=%2").arg(c.syscall).arg(c.when)});
    ASSERT_TRUE(killed.waitForFinished(30000));
    ASSERT_TRUE(killed.readAllStandardOutput().isEmpty()) << "the save was not killed";
    const QByteArray left = ReadBytes(file_);
    if (c.torn)
        ASSERT_TRUE(left != first && left != second) << left.size() << " bytes";
    else
        ASSERT_EQ(left, second);
    // The journal is the user's alone, in a folder of the user's alone.
    ASSERT_EQ(Journals().size(), 1);
    struct stat journal {};
    ASSERT_EQ(stat(Native(JournalOf(file_)), &journal), 0);
    EXPECT_EQ(journal.st_mode & 07777, 0600u);
    struct stat journals {};
    ASSERT_EQ(stat(Native(state_ + QStringLiteral("/sealora")), &journals), 0);
    EXPECT_EQ(journals.st_mode & 07777, 0700u);

    QByteArray expected = second;
    QByteArray output = "ok";
    const QByteArray discarded = "message " + QFile::encodeName(file_) +
                                 " への中断された保存を破棄しました（保存のあとでファイルが"
                                 "変更されています）\nok";
    if (c.afterwards == Afterwards::EditedInPlace) {
        // One digit changed, as an editor saving in place would: the same
        // size and the same inode.
        expected = left;
        const qsizetype at = expected.indexOf("KFX=1");
        ASSERT_GE(at, 0);
        expected[at + 4] = '7';
        WriteBytes(file_, expected);
        output = discarded;
    } else if (c.afterwards == Afterwards::NewFileOnTheSameInode) {
        struct stat old {};
        ASSERT_EQ(stat(Native(file_), &old), 0);
        chmod(Native(folder_), 0755);
        ASSERT_TRUE(QFile::remove(file_));
        expected = "[Par]\r\n; another user's new file\r\n";
        // ext4 and tmpfs hand the freed inode to the next new file, unless
        // another process on the machine takes it first; the new files are
        // kept until one gets it, which then takes the file's name.
        QStringList made;
        struct stat now {};
        for (int n = 0; n < 200 && now.st_ino != old.st_ino; ++n) {
            made << folder_ + QStringLiteral("/new%1").arg(n);
            WriteBytes(made.back(), expected);
            ASSERT_EQ(stat(Native(made.back()), &now), 0);
        }
        // Under load another process on the machine may keep the inode for
        // longer than the files made here: then there is no such file to
        // test with, which is not a pass.
        if (now.st_ino != old.st_ino) {
            for (const QString& other : made)
                QFile::remove(other);
            chmod(Native(folder_), 0555);
            GTEST_SKIP() << "another process took the freed inode";
        }
        ASSERT_TRUE(QFile::rename(made.takeLast(), file_));
        for (const QString& other : made)
            QFile::remove(other);
        Own(file_, 0644);
        chmod(Native(folder_), 0555);
        output = discarded;
    } else if (c.afterwards == Afterwards::ReplacedThenSaved) {
        struct stat old {};
        ASSERT_EQ(stat(Native(file_), &old), 0);
        chmod(Native(folder_), 0755);
        const QString replacement = folder_ + QStringLiteral("/replacement");
        WriteBytes(replacement, "[Par]\r\n; another user's new file\r\n");
        ASSERT_TRUE(QFile::remove(file_));
        ASSERT_TRUE(QFile::rename(replacement, file_));
        Own(file_, 0644);
        chmod(Native(folder_), 0555);
        struct stat now {};
        ASSERT_EQ(stat(Native(file_), &now), 0);
        ASSERT_NE(now.st_ino, old.st_ino);
        EXPECT_EQ(Run(QStringLiteral("save-version-1")), QByteArray("ok"));
        EXPECT_TRUE(ReadBytes(file_).startsWith("[Par]\r\n; another user's new file\r\n"));
        EXPECT_TRUE(Journals().isEmpty());
        return;
    }
    EXPECT_EQ(Run(QStringLiteral("load")), output);
    EXPECT_EQ(ReadBytes(file_), expected);
    EXPECT_TRUE(Journals().isEmpty());
}

// A journal folder that other users may change is never trusted: a journal
// in it (planted there, or put back to roll the file back) is not replayed,
// and saves in place are refused until the folder is the user's alone again.
TEST_F(InPlaceSaveTest, AJournalInAFolderOthersMayChangeIsNeverReplayed) {
    ASSERT_EQ(Run(QStringLiteral("save-version-0")), QByteArray("ok"));
    const QByteArray second = ReadBytes(file_);
    ASSERT_EQ(Run(QStringLiteral("save-version-1")), QByteArray("ok"));
    const QByteArray first = ReadBytes(file_);
    QProcess killed;
    Start(killed, QStringLiteral("save-version-0"),
          {QStringLiteral(SEALORA_STRACE), QStringLiteral("-f"), QStringLiteral("-qq"),
           QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-e"),
           QStringLiteral("inject=pwrite64:signal=SIGKILL:when=3")});
    ASSERT_TRUE(killed.waitForFinished(30000));
    const QByteArray torn = ReadBytes(file_);
    ASSERT_NE(torn, first);
    ASSERT_EQ(Journals().size(), 1);
    const QString journals = state_ + QStringLiteral("/sealora");
    ASSERT_EQ(chmod(Native(journals), 0777), 0);

    EXPECT_EQ(Run(QStringLiteral("load")), QByteArray("ok"));
    EXPECT_EQ(ReadBytes(file_), torn);
    EXPECT_EQ(Journals().size(), 1);
    EXPECT_EQ(Run(QStringLiteral("save-version-1")),
              "error " + QFile::encodeName(file_) + " に書き込めません（保存の記録用のフォルダ " +
                  QFile::encodeName(journals) +
                  " が自分だけのもの（所有者が自分、モード 0700）ではありません）");
    EXPECT_EQ(ReadBytes(file_), torn);

    // Closed again, the folder is trusted, and the journal finishes its save.
    ASSERT_EQ(chmod(Native(journals), 0700), 0);
    EXPECT_EQ(Run(QStringLiteral("load")), QByteArray("ok"));
    EXPECT_EQ(ReadBytes(file_), second);
    EXPECT_TRUE(Journals().isEmpty());
}

// The save writes with pwrite64: the journal, the part beyond the old end,
// then the rest; it removes the journal with its one unlinkat.
INSTANTIATE_TEST_SUITE_P(
    All, KilledInPlaceSaveTest,
    ::testing::Values(
        KillCase{"WholeFile", "unlinkat", 1, false, Afterwards::Nothing},
        KillCase{"WholeFileEditedInPlace", "unlinkat", 1, false, Afterwards::EditedInPlace},
        KillCase{"WholeFileThenANewFileOnTheSameInode", "unlinkat", 1, false,
                 Afterwards::NewFileOnTheSameInode},
        KillCase{"TornFile", "pwrite64", 3, true, Afterwards::Nothing},
        KillCase{"TornFileEditedInPlace", "pwrite64", 3, true, Afterwards::EditedInPlace},
        KillCase{"TornFileThenANewFileOnTheSameInode", "pwrite64", 3, true,
                 Afterwards::NewFileOnTheSameInode},
        KillCase{"WholeFileThenReplacedAndSaved", "unlinkat", 1, false,
                 Afterwards::ReplacedThenSaved}),
    [](const auto& info) { return std::string(info.param.name); });
#endif

} // namespace
} // namespace sealora
