// sealora-render's peak memory on large settings files, measured for real: a
// fresh process per file, its maximum resident set from wait4, against a run
// on a tiny file in the same test. The file is read and decoded once, so the
// memory a file adds must stay within twice its size plus a constant.
#include "code_page.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace sealora {
namespace {

// Large enough that a second copy of the file's text stands well above the
// constant, small enough to stay quick on a loaded machine.
constexpr qint64 FileSize = 16 << 20;
// What the bound allows above twice the file: the index, the drawing and the
// allocator's slack.
constexpr qint64 SlackKib = 8 << 10;

// Peak resident memory of sealora-render drawing `settings` into `output`,
// in KiB, or -1 when it did not end well. Its home and folders are in `home`.
qint64 RenderPeakKib(const QString& settings, const QString& output, const QString& home) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (entry.rfind("HOME=", 0) != 0 && entry.rfind("XDG_", 0) != 0 &&
            entry.rfind("QT_QPA_PLATFORM=", 0) != 0)
            env.push_back(entry);
    }
    const std::string h = home.toStdString();
    for (const char* name : {"HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_CACHE_HOME=",
                             "XDG_RUNTIME_DIR="})
        env.push_back(name + h);
    env.push_back("QT_QPA_PLATFORM=offscreen");
    const std::vector<std::string> args{SEALORA_RENDER_EXE, settings.toStdString(),
                                        output.toStdString()};
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The child's peak counts the memory it shares with this process until
    // its exec: this process's own peak is reset to its present size first.
    std::ofstream("/proc/self/clear_refs") << "5";
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    return qint64(usage.ru_maxrss);
}

struct Shape {
    const char* name;
    QByteArray head;
    QByteArray repeated; // repeated to FileSize after head
};

void PrintTo(const Shape& s, std::ostream* os) {
    *os << s.name;
}

QByteArray Cp932(const QString& text) {
    return codepage::EncodeCp932(text).value();
}

class RenderMemoryTest : public ::testing::TestWithParam<Shape> {};

TEST_P(RenderMemoryTest, StaysWithinTwiceTheFile) {
    const Shape& shape = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tiny = dir.filePath(QStringLiteral("tiny.ini"));
    const QString large = dir.filePath(QStringLiteral("large.ini"));
    const QString output = dir.filePath(QStringLiteral("seal.png"));
    {
        QFile f(tiny);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(shape.head), shape.head.size());
    }
    {
        QFile f(large);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray block = shape.head;
        while (block.size() < (1 << 20))
            block += shape.repeated;
        qint64 written = 0;
        while (written < FileSize) {
            ASSERT_EQ(f.write(block), block.size());
            written += block.size();
            block = shape.repeated.repeated((1 << 20) / shape.repeated.size());
        }
    }
    const qint64 size = QFile(large).size();

    const qint64 baseline = RenderPeakKib(tiny, output, dir.path());
    ASSERT_GT(baseline, 0) << "sealora-render fails on the tiny file";
    const qint64 peak = RenderPeakKib(large, output, dir.path());
    ASSERT_GT(peak, 0) << "sealora-render fails on the large file";
    EXPECT_LE(peak - baseline, 2 * size / 1024 + SlackKib)
        << shape.name << ": " << peak - baseline << " KiB over the baseline of " << baseline
        << " KiB for a file of " << size / 1024 << " KiB";
}

// One long line (its decoded text twice the bytes), a line per section, a
// key per line, and nothing but line breaks.
INSTANTIATE_TEST_SUITE_P(
    Shapes, RenderMemoryTest,
    ::testing::Values(
        Shape{"LongLine", Cp932(QStringLiteral("[Par]\r\n線種=0\r\n[Data]\r\nValue=")),
              "0123456789abcdef"},
        Shape{"Sections", "[Par]\n", "[a]\n"},
        Shape{"Keys", Cp932(QStringLiteral("[文字]\r\n")), "k=1\r\n"},
        Shape{"LineFeeds", "[Par]\n", "\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace sealora
