// How the writers meet file permissions and a full disk. Root bypasses
// permissions (and CI runs as root), so each case runs its write in a separate
// probe program as an unprivileged user (uid/gid 65534, via setpriv) and then
// checks, from here, that a refused write left nothing torn behind. A full
// disk is the probe's RLIMIT_FSIZE: writes past it fail with EFBIG.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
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

constexpr uid_t kNobody = 65534;

enum class Setup {
    Writable,             // folder and file writable: the control case
    ReadOnlyFile,         // file 0444 in a writable folder
    ReadOnlyFolder,       // file 0644 in a folder 0555
    UnreadableFile,       // file 0200: writable, but its content cannot be seen
    ReadOnlyFolderOnly,   // folder 0555 without the file
    StickyFolder,         // file 0666 of another user in a folder 1777 of another user
    NoJournalFolder,      // as ReadOnlyFolder, and the state folder is not the user's
    OpenJournalFolder,    // as ReadOnlyFolder, and the journal folder is the user's but 0777
    ForeignJournalFolder, // as ReadOnlyFolder, and the journal folder is another user's 0700
    LinkedJournalFolder,  // as ReadOnlyFolder, and the journal folder is a link to one of
                          // the user's own 0700 folders
};

struct PermissionCase {
    const char* name;
    Setup setup;
    const char* operation;
    // The probe's output; %1 stands for the settings file's path, %2 for the
    // journal folder, %3 for the settings file's folder.
    const char* expected;
    bool fullDisk = false; // no room for a byte beyond the old file's size
    // The probe must be another user than the one who owns the files, which
    // takes root (the probe then runs as uid 65534).
    bool asAnotherUser = false;
};

void PrintTo(const PermissionCase& c, std::ostream* os) {
    *os << c.name;
}

class PermissionTest : public ::testing::TestWithParam<PermissionCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(base_.isValid());
        if (geteuid() == 0) {
            setpriv_ = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            // Root passes every permission check, so the probe must drop to
            // an unprivileged user; util-linux always ships setpriv.
            ASSERT_FALSE(setpriv_.isEmpty()) << "running as root needs setpriv (util-linux)";
            uid_ = kNobody;
            gid_ = kNobody;
        } else {
            uid_ = getuid();
            gid_ = getgid();
        }
        // The unprivileged user must reach the probe and the files.
        ASSERT_EQ(chmod(Native(base_.path()), 0711), 0);
        probe_ = base_.filePath(QStringLiteral("probe"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(SEALORA_WRITE_PROBE), probe_));
        ASSERT_EQ(chmod(Native(probe_), 0755), 0);
        source_ = base_.filePath(QStringLiteral("source.STP"));
        WriteBytes(source_, "[Par]\r\nk=from the source, longer than the old file\r\n");
        ASSERT_EQ(chmod(Native(source_), 0644), 0);
        folder_ = base_.filePath(QStringLiteral("work"));
        ASSERT_TRUE(QDir().mkdir(folder_));
        // Where an in-place save keeps its journal; never the real home.
        state_ = base_.filePath(QStringLiteral("state"));
        ASSERT_TRUE(QDir().mkdir(state_));
        Own(state_, 0700);
        file_ = folder_ + QStringLiteral("/STAMP.INI");
        journals_ = state_ + QStringLiteral("/sealora");
    }

    void TearDown() override {
        // Let the temporary folder be removed by a non-root owner.
        if (!folder_.isEmpty())
            chmod(Native(folder_), 0755);
        if (!state_.isEmpty())
            chmod(Native(state_), 0755);
    }

    static const char* Native(const QString& path) {
        static thread_local QByteArray buffer;
        buffer = QFile::encodeName(path);
        return buffer.constData();
    }

    void Own(const QString& path, mode_t mode) {
        if (geteuid() == 0) {
            ASSERT_EQ(chown(Native(path), uid_, gid_), 0);
        }
        ASSERT_EQ(chmod(Native(path), mode), 0);
    }

    QString RunProbe(const QString& operation, qint64 maxFileSize) {
        QStringList args;
        QString program = probe_;
        if (!setpriv_.isEmpty()) {
            program = setpriv_;
            args << QStringLiteral("--reuid=%1").arg(uid_) << QStringLiteral("--regid=%1").arg(gid_)
                 << QStringLiteral("--clear-groups") << probe_;
        }
        if (maxFileSize > 0)
            args << QStringLiteral("--max-file-size=%1").arg(maxFileSize);
        args << operation;
        if (operation.startsWith(QStringLiteral("copy")))
            args << source_;
        args << file_;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), base_.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), state_);
        process.setProcessEnvironment(env);
        process.start(program, args);
        EXPECT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    QTemporaryDir base_;
    QString setpriv_;
    QString probe_;
    QString source_;
    QString folder_;
    QString state_;
    QString journals_;
    QString file_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

TEST_P(PermissionTest, RefusedWritesLeaveTheFileAsItWas) {
    const PermissionCase& c = GetParam();
    if (c.asAnotherUser && geteuid() != 0)
        GTEST_SKIP() << "files of another user than the probe's need root";
    const QByteArray before("; hand-made\r\n[Par]\r\nKFX=1\r\n");
    const bool withFile = c.setup != Setup::ReadOnlyFolderOnly;
    if (withFile)
        WriteBytes(file_, before);

    switch (c.setup) {
    case Setup::Writable:
        Own(folder_, 0755);
        Own(file_, 0644);
        break;
    case Setup::ReadOnlyFile:
        Own(folder_, 0755);
        Own(file_, 0444);
        break;
    case Setup::ReadOnlyFolder:
        Own(file_, 0644);
        Own(folder_, 0555);
        break;
    case Setup::UnreadableFile:
        Own(folder_, 0755);
        Own(file_, 0200);
        break;
    case Setup::NoJournalFolder:
        Own(file_, 0644);
        Own(folder_, 0555);
        ASSERT_EQ(chmod(Native(state_), 0555), 0);
        break;
    case Setup::OpenJournalFolder:
    case Setup::ForeignJournalFolder:
    case Setup::LinkedJournalFolder: {
        Own(file_, 0644);
        Own(folder_, 0555);
        const QString journals = journals_;
        if (c.setup == Setup::LinkedJournalFolder) {
            const QString real = state_ + QStringLiteral("/elsewhere");
            ASSERT_TRUE(QDir().mkdir(real));
            Own(real, 0700);
            ASSERT_TRUE(QFile::link(real, journals));
            break;
        }
        ASSERT_TRUE(QDir().mkdir(journals));
        if (c.setup == Setup::ForeignJournalFolder) {
            ASSERT_EQ(chown(Native(journals), kNobody - 1, kNobody - 1), 0);
            ASSERT_EQ(chmod(Native(journals), 0700), 0);
        } else {
            Own(journals, 0777);
        }
        break;
    }
    case Setup::ReadOnlyFolderOnly:
        Own(folder_, 0555);
        break;
    case Setup::StickyFolder:
        // Both stay the test's own; under root the probe is another user.
        ASSERT_EQ(chmod(Native(folder_), 01777), 0);
        ASSERT_EQ(chmod(Native(file_), 0666), 0);
        break;
    }
    if (HasFatalFailure())
        return;
    const QStringList entriesBefore = FolderEntries(folder_);
    const QStringList journalsBefore = QDir(journals_).entryList(QDir::Files | QDir::Hidden);
    const auto permissionsBefore = QFile::permissions(file_);

    EXPECT_EQ(RunProbe(QString::fromUtf8(c.operation), c.fullDisk ? before.size() : 0),
              QString::fromUtf8(c.expected)
                  .replace(QStringLiteral("%1"), file_)
                  .replace(QStringLiteral("%2"), journals_)
                  .replace(QStringLiteral("%3"), folder_));

    // Nothing torn, nothing left beside the file or among the journals.
    EXPECT_EQ(FolderEntries(folder_), entriesBefore);
    EXPECT_EQ(QDir(journals_).entryList(QDir::Files | QDir::Hidden), journalsBefore);
    const std::string expected(c.expected);
    if (!withFile) {
        EXPECT_FALSE(QFileInfo::exists(file_));
    } else if (expected == "ok" || expected == "copy true") {
        const QByteArray after = ReadBytes(file_);
        if (std::string(c.operation).starts_with("copy"))
            EXPECT_EQ(after, ReadBytes(source_));
        else if (c.operation == std::string("replace"))
            EXPECT_EQ(after, QByteArray("replaced\n"));
        else
            EXPECT_TRUE(after.startsWith("; hand-made\r\n[Par]\r\nKFX=") && after != before)
                << after.toStdString();
        EXPECT_EQ(QFile::permissions(file_), permissionsBefore);
    } else {
        EXPECT_EQ(QFile::permissions(file_), permissionsBefore);
        // A user reads its own file of mode 0200 only once it may; root always may.
        ASSERT_TRUE(QFile::setPermissions(file_, permissionsBefore | QFileDevice::ReadOwner));
        EXPECT_EQ(ReadBytes(file_), before);
    }
}

const char* const kRefused = "error %1 に書き込めません（書き込む権限がありません）";
const char* const kRefusedFull = "error %1 に書き込めません（ファイルが大きすぎます）";
// An in-place save's journal does not fit: its folder is named, not the file's.
const char* const kJournalFull =
    "error %1 に書き込めません（保存の記録用のフォルダ %2：ファイルが大きすぎます）";
const char* const kJournalNotPrivate =
    "error %1 に書き込めません（保存の記録用のフォルダ %2 が"
    "自分だけのもの（所有者が自分、モード 0700）ではありません）";
const char* const kOutputFolderRefused =
    "error %1 に書き込めません（フォルダ %3 に書き込む権限がありません）";
const char* const kCopyRefused = "copy false API FileCopy Error";
const char* const kUnreadable = "error %1 を読み込めません：読み込む権限がありません";
const char* const kNotRemembered = "not remembered";

INSTANTIATE_TEST_SUITE_P(
    All, PermissionTest,
    ::testing::Values(
        PermissionCase{"WriteStringWritable", Setup::Writable, "write-string", "ok"},
        PermissionCase{"WriteStringReadOnlyFile", Setup::ReadOnlyFile, "write-string", kRefused},
        // A file the user may write in a folder the user may not change is
        // written in place, as the profile functions always did.
        PermissionCase{"WriteStringReadOnlyFolder", Setup::ReadOnlyFolder, "write-string", "ok"},
        // A file whose content cannot be seen is not taken for a missing one:
        // neither loaded as the defaults nor written over.
        PermissionCase{"WriteStringUnreadableFile", Setup::UnreadableFile, "write-string",
                       kUnreadable},
        PermissionCase{"LoadUnreadableFile", Setup::UnreadableFile, "load", kUnreadable},
        PermissionCase{"SaveSettingsUnreadableFile", Setup::UnreadableFile, "save-settings",
                       kUnreadable},
        PermissionCase{"SaveSettingsWritable", Setup::Writable, "save-settings", "ok"},
        PermissionCase{"SaveSettingsReadOnlyFile", Setup::ReadOnlyFile, "save-settings", kRefused},
        PermissionCase{"SaveSettingsReadOnlyFolder", Setup::ReadOnlyFolder, "save-settings", "ok"},
        PermissionCase{"SaveSettingsStickyFolder", Setup::StickyFolder, "save-settings", "ok"},
        // Writing in place without a journal could tear the file.
        PermissionCase{"SaveSettingsNoJournalFolder", Setup::NoJournalFolder, "save-settings",
                       "error %1 に書き込めません（保存の記録用のフォルダ %2：書き込む権限が"
                       "ありません）"},
        // Nor is a journal kept where another user could change it.
        PermissionCase{"SaveSettingsOpenJournalFolder", Setup::OpenJournalFolder, "save-settings",
                       kJournalNotPrivate},
        PermissionCase{"SaveSettingsForeignJournalFolder", Setup::ForeignJournalFolder,
                       "save-settings", kJournalNotPrivate, false, true},
        PermissionCase{"SaveSettingsLinkedJournalFolder", Setup::LinkedJournalFolder,
                       "save-settings", kJournalNotPrivate},
        // An output others read is never written in place: its folder is
        // named instead.
        PermissionCase{"ReplaceOutputWritable", Setup::Writable, "replace", "ok"},
        PermissionCase{"ReplaceOutputReadOnlyFolder", Setup::ReadOnlyFolder, "replace",
                       kOutputFolderRefused},
        // A named copy says why on a second line.
        PermissionCase{"CopyOutputIntoReadOnlyFolder", Setup::ReadOnlyFolder, "copy-output",
                       "copy false API FileCopy Error\r%1 に書き込めません（フォルダ %3 に"
                       "書き込む権限がありません）"},
        // Another user's file in a shared sticky folder can be written, not
        // replaced: an output there is refused too.
        PermissionCase{"ReplaceOutputStickyFolder", Setup::StickyFolder, "replace",
                       "error %1 に書き込めません（フォルダ %3 では他のユーザーのファイルを"
                       "置き換えられません）",
                       false, true},
        PermissionCase{"SaveWindowPositionReadOnlyFile", Setup::ReadOnlyFile,
                       "save-window-position", kRefused},
        PermissionCase{"SaveWindowPositionReadOnlyFolder", Setup::ReadOnlyFolder,
                       "save-window-position", "ok"},
        // A password change is in force only once it is stored.
        PermissionCase{"StorePasswordWritable", Setup::Writable, "store-password", "ok"},
        PermissionCase{"StorePasswordReadOnlyFile", Setup::ReadOnlyFile, "store-password",
                       kRefused},
        PermissionCase{"FullDiskStorePassword", Setup::Writable, "store-password", kRefusedFull,
                       true},
        PermissionCase{"CopyWritable", Setup::Writable, "copy", "copy true"},
        PermissionCase{"CopyOverReadOnlyFile", Setup::ReadOnlyFile, "copy", kCopyRefused},
        PermissionCase{"CopyIntoReadOnlyFolder", Setup::ReadOnlyFolder, "copy", "copy true"},
        PermissionCase{"CopyIntoReadOnlyFolderWithoutFile", Setup::ReadOnlyFolderOnly, "copy",
                       kCopyRefused},
        // A load still completes where the empty file cannot be created.
        PermissionCase{"LoadInReadOnlyFolderWithoutFile", Setup::ReadOnlyFolderOnly, "load", "ok"},
        // A full disk: the new bytes do not fit, the old ones stay.
        PermissionCase{"FullDiskSaveSettings", Setup::Writable, "save-settings", kRefusedFull,
                       true},
        PermissionCase{"FullDiskSaveWindowPosition", Setup::Writable, "save-window-position",
                       kRefusedFull, true},
        PermissionCase{"FullDiskCopy", Setup::Writable, "copy", kCopyRefused, true},
        PermissionCase{"FullDiskSaveSettingsInPlace", Setup::ReadOnlyFolder, "save-settings",
                       kJournalFull, true},
        PermissionCase{"FullDiskSaveWindowPositionInPlace", Setup::ReadOnlyFolder,
                       "save-window-position", kJournalFull, true},
        PermissionCase{"FullDiskCopyInPlace", Setup::ReadOnlyFolder, "copy", kCopyRefused, true},
        // The file dialogs' folder is a convenience: where it cannot be
        // written, the file stays as it was and nobody is told.
        PermissionCase{"RememberFolderWritable", Setup::Writable, "remember-folder", "ok"},
        PermissionCase{"RememberFolderReadOnlyFile", Setup::ReadOnlyFile, "remember-folder",
                       kNotRemembered},
        PermissionCase{"RememberFolderUnreadableFile", Setup::UnreadableFile, "remember-folder",
                       kNotRemembered},
        PermissionCase{"FullDiskRememberFolder", Setup::Writable, "remember-folder", kNotRemembered,
                       true},
        PermissionCase{"FullDiskRememberFolderInPlace", Setup::ReadOnlyFolder, "remember-folder",
                       kNotRemembered, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace sealora
