// Settings files that are there but are no file to read: a FIFO, a link to
// an endless device, a file far too large, a loop of links, a folder, a file
// whose read fails. Each
// is read (and written over) by the write probe in a child process with a
// time and memory limit, so that a regression that blocks or swallows memory
// fails the test instead of hanging it or the machine.

#include "ini_document.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "settings_test_support.h"

#ifndef SEALORA_WRITE_PROBE
#error "SEALORA_WRITE_PROBE must name the write probe program"
#endif

namespace sealora {
namespace {

using testing::ReadBytes;
using testing::WriteBytes;

enum class Make { Fifo, LinkToDevZero, SparseOverLimit, LinkLoop, Folder, ReadFails };

struct HostileCase {
    const char* name;
    Make make;
    const char* reason;
    // The folder that holds the file, under the test's own: a name with
    // control characters shows how the message echoes a path.
    const char* folder;
};

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

class HostileFileTest : public ::testing::TestWithParam<HostileCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.filePath(QString::fromUtf8(GetParam().folder));
        ASSERT_TRUE(QDir().mkpath(folder_));
        path_ = folder_ + QStringLiteral("/STAMP.INI");
        const QByteArray native = QFile::encodeName(path_);
        switch (GetParam().make) {
        case Make::Fifo:
            ASSERT_EQ(mkfifo(native.constData(), 0600), 0);
            break;
        case Make::LinkToDevZero:
            ASSERT_EQ(symlink("/dev/zero", native.constData()), 0);
            break;
        case Make::SparseOverLimit: {
            // Holes cost no disk: the size is all there is to the file.
            const int fd = open(native.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(ftruncate(fd, off_t(IniDocument::MaxFileSize) + 1), 0);
            close(fd);
            break;
        }
        case Make::LinkLoop: {
            const QByteArray other = QFile::encodeName(folder_ + QStringLiteral("/OTHER.INI"));
            ASSERT_EQ(symlink(other.constData(), native.constData()), 0);
            ASSERT_EQ(symlink(native.constData(), other.constData()), 0);
            break;
        }
        case Make::Folder:
            ASSERT_TRUE(QDir().mkdir(path_));
            break;
        case Make::ReadFails:
            // A regular file by stat whose read fails with EIO: the reading
            // process's own memory, read from address 0.
            ASSERT_EQ(symlink("/proc/self/mem", native.constData()), 0);
            break;
        }
    }

    // The probe's one line, or what went wrong with the child.
    QString RunProbe(const char* operation) const {
        QProcess probe;
        probe.start(QStringLiteral(SEALORA_WRITE_PROBE),
                    {QStringLiteral("--max-memory=%1").arg(MemoryLimit),
                     QString::fromUtf8(operation), path_});
        if (!probe.waitForFinished(10000)) {
            probe.kill();
            probe.waitForFinished();
            return QStringLiteral("<no answer within 10 s>");
        }
        if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            return QStringLiteral("<ended abnormally: %1>")
                .arg(QString::fromLocal8Bit(probe.readAllStandardError()));
        return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
    }

    QString Expected() const {
        // The path as the message shows it: control characters escaped.
        QString shown;
        for (const QChar c : path_)
            shown += c.unicode() < 0x20
                         ? QStringLiteral("\\x%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0'))
                         : QString(c);
        return QStringLiteral("error ") + shown + QStringLiteral(" を読み込めません：") +
               QString::fromUtf8(GetParam().reason);
    }

    // Far below what reading /dev/zero to the end would take, far above
    // what the probe needs.
    static constexpr qint64 MemoryLimit = qint64(1) << 30;

    QTemporaryDir dir_;
    QString folder_;
    QString path_;
};

TEST_P(HostileFileTest, LoadRefusesWithTheReason) {
    EXPECT_EQ(RunProbe("load"), Expected());
}

TEST_P(HostileFileTest, SaveRefusesAndLeavesItAlone) {
    struct stat before {};
    ASSERT_EQ(lstat(QFile::encodeName(path_).constData(), &before), 0);
    EXPECT_EQ(RunProbe("save-window-position"), Expected());
    struct stat after {};
    ASSERT_EQ(lstat(QFile::encodeName(path_).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size);
}

const char* const kNotAFile = "通常のファイルではありません";

INSTANTIATE_TEST_SUITE_P(
    All, HostileFileTest,
    ::testing::Values(
        HostileCase{"Fifo", Make::Fifo, kNotAFile, "plain"},
        HostileCase{"LinkToDevZero", Make::LinkToDevZero, kNotAFile, "plain"},
        HostileCase{"SparseOverLimit", Make::SparseOverLimit, "大きすぎます（上限 128 MB）",
                    "plain"},
        HostileCase{"LinkLoop", Make::LinkLoop, "シンボリックリンクが循環しています", "plain"},
        HostileCase{"Folder", Make::Folder, kNotAFile, "plain"},
        HostileCase{"ReadFails", Make::ReadFails, "入出力エラーが発生しました", "plain"},
        HostileCase{"FifoInFolderWithEscape", Make::Fifo, kNotAFile, "a\x1b]0;title\x07\x1b[2Jb"}),
    [](const auto& info) { return std::string(info.param.name); });

// Missing files (a dangling link among them) give the defaults without a word.
TEST(HostileFileLimit, MissingFileIsNoError) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_FALSE(IniDocument::Read(dir.filePath(QStringLiteral("STAMP.INI"))).has_value());
    const QString dangling = dir.filePath(QStringLiteral("DANGLING.INI"));
    ASSERT_EQ(symlink("nowhere", QFile::encodeName(dangling).constData()), 0);
    EXPECT_FALSE(IniDocument::Read(dangling).has_value());
}

} // namespace
} // namespace sealora
