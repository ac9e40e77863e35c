// What a save refuses and how it says so: each case builds the real cause (a
// missing folder, a FIFO, a link planted by another user in a shared sticky
// folder) and checks the message, the errno and that nothing was touched.

#include "file_error.h"
#include "file_replace.h"
#include "settings_host.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// Builds the expected message from the path exactly as the caller gave it, so a message that named
// a resolved link target instead would not match.
QString Refused(const QString& path, int error) {
    return path + QStringLiteral(" に書き込めません（") + FileErrorReason(error) +
           QStringLiteral("）");
}

// The errno of a refused save, or 0 when it went through.
int SaveError(const QString& path, const QByteArray& bytes, QString* message = nullptr) {
    try {
        ReplaceFileAtomically(path, bytes, FileUse::Output);
        return 0;
    } catch (const SettingsError& e) {
        if (message)
            *message = e.message();
        return e.error();
    }
}

// Builds from the far end, so each link points to a name already known: for two links, link2
// points to the end, link1 points to link2, and link1 is returned. Following the result therefore
// takes exactly as many steps as there are links.
QString LinkChain(const QString& folder, int links, const QString& end) {
    QString next = end;
    for (int i = links; i >= 1; --i) {
        const QString name = folder + QStringLiteral("/link%1").arg(i);
        EXPECT_TRUE(QFile::link(next, name));
        next = name;
    }
    return next;
}

struct RefusalCase {
    const char* name;
    // The errno expected from the save; 0 means that the save must go through.
    int error;
    // Builds the cause in `folder` and returns the path to save to.
    std::function<QString(const QString& folder)> setup;
};

// Without this GoogleTest would have no readable way to print a case that holds a std::function.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, NamesTheReasonAndTouchesNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const RefusalCase& c = GetParam();
    const QString path = c.setup(dir.path());
    // An ASSERT inside a helper leaves only that helper, so a fatal failure during the setup has
    // to be asked for here.
    if (::testing::Test::HasFatalFailure())
        return;
    // Listed after the setup, so that the comparison shows only what the save did, such as a
    // temporary file left behind.
    const QStringList before = FolderEntries(dir.path());

    QString message;
    // The streamed part is evaluated only when the comparison fails, so the second save does not
    // run in a passing test.
    EXPECT_EQ(SaveError(path, "new bytes\n", &message), c.error)
        << "got " << FileErrorReasonEnglish(SaveError(path, "x")).toStdString();
    EXPECT_EQ(FolderEntries(dir.path()), before);
    if (c.error == 0) {
        // Resolves the chain of links first, because the new bytes must be in the real file at its
        // end.
        EXPECT_EQ(ReadBytes(QFileInfo(path).canonicalFilePath()), QByteArray("new bytes\n"));
        return;
    }
    EXPECT_EQ(message, Refused(path, c.error));
}

INSTANTIATE_TEST_SUITE_P(
    All, RefusalTest,
    ::testing::Values(
        RefusalCase{
            "MissingFolder", ENOENT,
            [](const QString& folder) { return folder + QStringLiteral("/none/STAMP.INI"); }},
        RefusalCase{"NameTooLong", ENAMETOOLONG,
                    [](const QString& folder) {
                        // With the ending the name has 304 bytes, above the 255 that common Linux
                        // file systems allow. The folder itself exists, so the name is the only
                        // cause.
                        return folder + u'/' + QString(300, u'a') + QStringLiteral(".png");
                    }},
        RefusalCase{"Folder", EISDIR,
                    [](const QString& folder) {
                        EXPECT_TRUE(QDir(folder).mkdir(QStringLiteral("STAMP.INI")));
                        return folder + QStringLiteral("/STAMP.INI");
                    }},
        RefusalCase{"Fifo", EPERM,
                    [](const QString& folder) {
                        const QString path = folder + QStringLiteral("/seal.png");
                        // Opening a FIFO for writing normally waits for a reader, and there is
                        // none here.
                        EXPECT_EQ(mkfifo(Native(path), 0644), 0);
                        return path;
                    }},
        RefusalCase{"LinkToADevice", EPERM,
                    [](const QString& folder) {
                        // Root gets a device node of its own (the same as
                        // /dev/zero), so that a save that wrongly renames
                        // over it damages nothing of the system's.
                        QString device = QStringLiteral("/dev/zero");
                        if (geteuid() == 0) {
                            device = folder + QStringLiteral("/zero");
                            EXPECT_EQ(mknod(Native(device), S_IFCHR | 0666, makedev(1, 5)), 0);
                        }
                        const QString path = folder + QStringLiteral("/seal.png");
                        EXPECT_TRUE(QFile::link(device, path));
                        return path;
                    }},
        RefusalCase{"LinkLoop", ELOOP,
                    [](const QString& folder) {
                        const QString a = folder + QStringLiteral("/a.png");
                        // A symbolic link may point to a name that doesn't exist yet, which is
                        // what lets the two links refer to each other.
                        EXPECT_TRUE(QFile::link(folder + QStringLiteral("/b.png"), a));
                        EXPECT_TRUE(QFile::link(a, folder + QStringLiteral("/b.png")));
                        return a;
                    }},
        // The kernel follows at most 40 links, and so do we.
        RefusalCase{"FortyOneLinks", ELOOP,
                    [](const QString& folder) {
                        WriteBytes(folder + QStringLiteral("/real.png"), "old");
                        // The end of the chain is a real file that could be written, so only the
                        // number of links can cause the refusal.
                        return LinkChain(folder, 41, folder + QStringLiteral("/real.png"));
                    }},
        RefusalCase{"FortyLinks", 0,
                    [](const QString& folder) {
                        WriteBytes(folder + QStringLiteral("/real.png"), "old");
                        // The same setup with one link fewer must succeed. Together the two cases
                        // fix the limit from both sides.
                        return LinkChain(folder, 40, folder + QStringLiteral("/real.png"));
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// A real full disk: a small tmpfs, filled up, in a mount namespace of its
// own so that nothing is left mounted whatever happens to the test.
TEST(FullDiskTest, IsNamedAsSuchAndKeepsTheOldBytes) {
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (geteuid() != 0 || unshare.isEmpty())
        GTEST_SKIP() << "mounting a small file system needs root and unshare";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString disk = dir.filePath(QStringLiteral("disk"));
    ASSERT_TRUE(QDir().mkdir(disk));
    const QString old = dir.filePath(QStringLiteral("old.INI"));
    WriteBytes(old, "[Par]\r\nk=1\r\n");
    // $1 is the mount point, $2 the old file and $3 the probe. Exit code 77 stands for "could not
    // mount" and becomes a skip below. dd is expected to stop with an error once the disk is full,
    // so its status is ignored and its output dropped. LC_ALL=C fixes the order of ls, with the
    // upper-case STAMP.INI before fill.
    const QString script = QStringLiteral("export LC_ALL=C\n"
                                          "mount -t tmpfs -o size=64k tmpfs \"$1\" || exit 77\n"
                                          "cp \"$2\" \"$1/STAMP.INI\" || exit 1\n"
                                          "dd if=/dev/zero of=\"$1/fill\" bs=4096 2>/dev/null\n"
                                          "\"$3\" save-settings \"$1/STAMP.INI\"\n"
                                          "cmp -s \"$2\" \"$1/STAMP.INI\" && echo kept\n"
                                          "ls -A \"$1\"\n");
    QProcess child;
    // Private propagation keeps the mount from showing up outside the new namespace. The "sh"
    // after the script fills $0, so that the real arguments start at $1.
    child.start(unshare,
                {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                 QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"), disk,
                 old, QStringLiteral(SEALORA_WRITE_PROBE)});
    ASSERT_TRUE(child.waitForFinished(30000));
    if (child.exitCode() == 77)
        GTEST_SKIP() << "no tmpfs mount here";
    const QString path = disk + QStringLiteral("/STAMP.INI");
    // The whole output is compared: the refusal naming the full disk, "kept" from cmp for the
    // unchanged bytes, and a listing of just the two expected files, which shows that no temporary
    // file remains.
    EXPECT_EQ(QString::fromUtf8(child.readAllStandardOutput()),
              QStringLiteral("error ") + Refused(path, ENOSPC) +
                  QStringLiteral("\nkept\nSTAMP.INI\nfill\n"))
        << child.readAllStandardError().toStdString();
}

// Links in a shared sticky folder (such as /tmp), as another user could
// plant them: the kernel follows them only for their owner or the folder's
// owner when fs.protected_symlinks is on, and a save must keep that rule
// whatever the setting, root included.
enum class Saver { Root, OtherUser };

// Each case combines the three things the link rule looks at, namely the folder's mode, the
// folder's owner and the link's owner, with who saves.
struct PlantedLinkCase {
    const char* name;
    mode_t folderMode;
    uid_t folderOwner;
    uid_t linkOwner;
    // The link's target is not created, so following the link would make a new file.
    bool dangling;
    Saver saver;
    bool refused;
};

void PrintTo(const PlantedLinkCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr uid_t kRoot = 0;
// Distinct from kOtherSaver, so that the saver is neither the link's owner nor root. Both are used
// as plain numbers and need no account on the machine.
constexpr uid_t kPlanter = 65534;
constexpr uid_t kOtherSaver = 65533;

class PlantedLinkTest : public ::testing::TestWithParam<PlantedLinkCase> {
protected:
    // A skip or a failed ASSERT here keeps the test body from running, so the body can rely on
    // root rights, setpriv and the probe.
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "planting a link as another user needs root";
        setpriv_ = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        ASSERT_FALSE(setpriv_.isEmpty()) << "running as root needs setpriv (util-linux)";
        ASSERT_TRUE(base_.isValid());
        // QTemporaryDir makes the folder for its owner alone. Mode 0711 lets the other users pass
        // through to the paths below without listing it.
        ASSERT_EQ(chmod(Native(base_.path()), 0711), 0);
        probe_ = base_.filePath(QStringLiteral("probe"));
        // The probe is copied because the build folder may be closed to the other user, who has to
        // be able to run it.
        ASSERT_TRUE(QFile::copy(QStringLiteral(SEALORA_WRITE_PROBE), probe_));
        ASSERT_EQ(chmod(Native(probe_), 0755), 0);
    }

    // The group and the supplementary groups are dropped along with the user; otherwise the
    // command would keep root's group rights and the cases would prove less. Exit code 0 is
    // expected even for a refused save, since the probe reports the refusal as text on its output.
    QByteArray RunAs(uid_t uid, const QStringList& command) {
        QProcess process;
        process.start(setpriv_, QStringList{QStringLiteral("--reuid=%1").arg(uid),
                                            QStringLiteral("--regid=%1").arg(uid),
                                            QStringLiteral("--clear-groups")} +
                                    command);
        EXPECT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput().trimmed();
    }

    QTemporaryDir base_;
    QString setpriv_;
    QString probe_;
};

TEST_P(PlantedLinkTest, FollowsOnlyTrustedLinks) {
    const PlantedLinkCase& c = GetParam();
    // The victim's folder is open to everyone, so that nothing but the
    // link rule stands between the saver and the victim.
    const QString victims = base_.filePath(QStringLiteral("victims"));
    ASSERT_TRUE(QDir().mkdir(victims));
    // Set apart from mkdir, whose mode would be narrowed by the umask. The same goes for the
    // shared folder and its sticky bit.
    ASSERT_EQ(chmod(Native(victims), 0777), 0);
    const QString victim = victims + QStringLiteral("/x");
    const QByteArray victimBytes("the victim's own bytes\n");
    if (!c.dangling) {
        WriteBytes(victim, victimBytes);
        ASSERT_EQ(chmod(Native(victim), 0666), 0);
    }
    const QString shared = base_.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_EQ(chown(Native(shared), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(chmod(Native(shared), c.folderMode), 0);
    const QString link = shared + QStringLiteral("/seal.png");
    // Where the folder lets them, the planter makes the link in their own process, as it would
    // really happen.
    if (c.linkOwner != kRoot && (c.folderMode & S_IWOTH)) {
        RunAs(c.linkOwner, {QStringLiteral("ln"), QStringLiteral("-s"), victim, link});
    } else {
        // A folder the planter may not write: root plants it in its name.
        ASSERT_TRUE(QFile::link(victim, link));
        // lchown changes the owner of the link itself; chown would follow it to the victim.
        ASSERT_EQ(lchown(Native(link), c.linkOwner, c.linkOwner), 0);
    }
    // Checks the setup before relying on it: with the wrong owner on the link, a refusal or a
    // success would prove nothing about the rule.
    struct stat linkStat {};
    ASSERT_EQ(lstat(Native(link), &linkStat), 0);
    ASSERT_TRUE(S_ISLNK(linkStat.st_mode));
    ASSERT_EQ(linkStat.st_uid, c.linkOwner);

    QString outcome;
    if (c.saver == Saver::Root) {
        QString message;
        // Root's save runs in this process. The result is put in the same "ok" or "error ..." form
        // that the probe prints, so the checks below serve both savers.
        const int error = SaveError(link, "replaced\n", &message);
        outcome = error == 0 ? QStringLiteral("ok") : QStringLiteral("error ") + message;
    } else {
        outcome = QString::fromUtf8(RunAs(kOtherSaver, {probe_, QStringLiteral("replace"), link}));
    }

    // lstat looks at the link and not at its target. A save by rename that used the given path
    // directly would leave a regular file here, even though the bytes look right.
    struct stat after {};
    ASSERT_EQ(lstat(Native(link), &after), 0);
    EXPECT_TRUE(S_ISLNK(after.st_mode)) << "the link itself was replaced";
    // System lists a dangling link too.
    EXPECT_EQ(QDir(shared).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                     QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("seal.png")});
    if (c.refused) {
        // The message names the link that the user chose, not the target behind it.
        EXPECT_EQ(outcome, QStringLiteral("error ") + Refused(link, EACCES));
        if (c.dangling)
            EXPECT_FALSE(QFileInfo::exists(victim)) << "created through a dangling link";
        else
            EXPECT_EQ(ReadBytes(victim), victimBytes);
    } else {
        EXPECT_EQ(outcome, QStringLiteral("ok"));
        // Reached only by cases with an existing target, so the bytes must have changed in the
        // victim, through the link.
        EXPECT_EQ(ReadBytes(victim), QByteArray("replaced\n"));
    }
}

// A link is refused when the folder is both sticky and world-writable and the link belongs to
// neither the saver nor the folder's owner. In AnotherUsersLinkRoot the folder has mode 01777 and
// belongs to 0, the link belongs to 65534 and the saver is 0, so no owner matches.
// FolderOwnersLink differs only in the folder's owner, 65534, and is followed. NotSticky and
// StickyNotWorldWritable each take away one of the two mode bits, and either is enough to lift the
// refusal.
INSTANTIATE_TEST_SUITE_P(
    All, PlantedLinkTest,
    ::testing::Values(
        PlantedLinkCase{"AnotherUsersLinkRoot", 01777, kRoot, kPlanter, false, Saver::Root, true},
        PlantedLinkCase{"AnotherUsersLinkOtherUser", 01777, kRoot, kPlanter, false,
                        Saver::OtherUser, true},
        PlantedLinkCase{"DanglingRoot", 01777, kRoot, kPlanter, true, Saver::Root, true},
        PlantedLinkCase{"DanglingOtherUser", 01777, kRoot, kPlanter, true, Saver::OtherUser, true},
        // Even one's own dangling link creates nothing in a shared folder.
        PlantedLinkCase{"OwnDanglingLink", 01777, kRoot, kRoot, true, Saver::Root, true},
        PlantedLinkCase{"OwnLink", 01777, kRoot, kRoot, false, Saver::Root, false},
        PlantedLinkCase{"FolderOwnersLink", 01777, kPlanter, kPlanter, false, Saver::Root, false},
        PlantedLinkCase{"NotSticky", 0777, kRoot, kPlanter, false, Saver::Root, false},
        PlantedLinkCase{"StickyNotWorldWritable", 01775, kRoot, kPlanter, false, Saver::Root,
                        false}),
    [](const auto& info) { return std::string(info.param.name); });

// The permission bits of a save: a new file gets the ones asked for (under
// the umask), an existing file keeps its own whatever is asked.
TEST(NewFileModeTest, ANewFileGetsAtMostTheBitsAskedAnOldOneKeepsItsOwn) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const mode_t umaskWas = ::umask(022);
    struct Case {
        const char* name;
        bool exists;
        std::optional<mode_t> asked;
        mode_t expected;
    };
    const Case cases[] = {
        {"new.pdf", false, std::nullopt, 0644}, // 0666 under the umask
        {"private.pdf", false, 0640, 0640},     {"secret.pdf", false, 0600, 0600},
        {"shared.pdf", false, 0666, 0644},     // never past the umask
        {"executable.pdf", false, 0755, 0644}, // no execute bits for a document
        {"old.pdf", true, 0600, 0664},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        if (c.exists) {
            WriteBytes(path, "old");
            ASSERT_EQ(::chmod(Native(path), 0664), 0);
        }
        ReplaceFileAtomically(path, "new", FileUse::Output, c.asked);
        struct stat st {};
        ASSERT_EQ(::stat(Native(path), &st), 0) << c.name;
        EXPECT_EQ(st.st_mode & 07777, c.expected) << c.name;
        EXPECT_EQ(ReadBytes(path), QByteArray("new")) << c.name;
    }
    ::umask(umaskWas);
}

} // namespace
} // namespace sealora
