// The settings reader's memory bound, measured for real: a fresh process
// loads or saves a large file of one shape and reports its peak resident
// memory, which must stay within twice the file's size plus a constant.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#ifndef SEALORA_MEMORY_PROBE
#error "SEALORA_MEMORY_PROBE must name the memory probe program"
#endif

namespace sealora {
namespace {

// Large enough that a cost per line or a copy of the file stands well
// above the constant, small enough to stay quick.
constexpr qint64 FileSize = 16 << 20;
// What the bound allows above twice the file: the probe's own peak with
// nothing loaded (libraries, heap) measured in the same run, and this much
// for the index, the lines written and the allocator's slack.
constexpr qint64 SlackKib = 8 << 10;

struct Shape {
    const char* name;
    QByteArray head;
    QByteArray repeated; // repeated to FileSize after head
};

// The shapes that once cost most per byte: one line with no break (a key's
// value, or a "[" never closed), a line per section, a line per key, and
// nothing but line breaks.
const Shape Shapes[] = {
    {"LongLine", "[Data]\r\nValue=", "0123456789abcdef"},
    {"LongUnclosedSectionLine", "[", "0123456789abcdef"},
    {"Sections", "", "[a]\n"},
    {"Keys", "[Par]\n", "k=\n"},
    {"LineFeeds", "", "\n"},
};

struct MemoryCase {
    const Shape* shape;
    const char* mode; // "load" or "save"
};

std::string CaseName(const ::testing::TestParamInfo<MemoryCase>& info) {
    return std::string(info.param.shape->name) + "_" + info.param.mode;
}

class MemoryBoundTest : public ::testing::TestWithParam<MemoryCase> {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // Peak resident memory of the probe in KiB, or -1 when it failed.
    qint64 Probe(const char* mode, const QString& path) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir_.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir_.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), dir_.filePath(QStringLiteral("cache")));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(SEALORA_MEMORY_PROBE), {QString::fromLatin1(mode), path});
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            ADD_FAILURE() << "probe " << mode
                          << " failed: " << process.readAllStandardError().toStdString();
            return -1;
        }
        bool ok = false;
        const qint64 kib = process.readAllStandardOutput().trimmed().toLongLong(&ok);
        EXPECT_TRUE(ok);
        return ok ? kib : -1;
    }

    QTemporaryDir dir_;
};

TEST_P(MemoryBoundTest, PeakStaysWithinTwiceTheFile) {
    const Shape& shape = *GetParam().shape;
    QByteArray bytes = shape.head;
    bytes.reserve(FileSize);
    while (bytes.size() + shape.repeated.size() <= FileSize)
        bytes += shape.repeated;
    const QString path = dir_.filePath(QStringLiteral("STAMP.INI"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    const qint64 baseline = Probe("none", dir_.filePath(QStringLiteral("NONE.INI")));
    const qint64 peak = Probe(GetParam().mode, path);
    ASSERT_GT(baseline, 0);
    ASSERT_GT(peak, 0);
    const qint64 bound = 2 * bytes.size() / 1024 + baseline + SlackKib;
    EXPECT_LE(peak, bound) << "peak " << peak << " KiB for a file of " << bytes.size() / 1024
                           << " KiB (bound " << bound << " KiB)";

    if (std::string(GetParam().mode) == "save") {
        // Every line of the file stays as it was; the save only adds.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        EXPECT_GT(saved.size(), bytes.size());
        EXPECT_TRUE(saved.startsWith(bytes));
    }
}

INSTANTIATE_TEST_SUITE_P(
    AllShapes, MemoryBoundTest,
    ::testing::Values(MemoryCase{&Shapes[0], "load"}, MemoryCase{&Shapes[0], "save"},
                      MemoryCase{&Shapes[1], "load"}, MemoryCase{&Shapes[1], "save"},
                      MemoryCase{&Shapes[2], "load"}, MemoryCase{&Shapes[2], "save"},
                      MemoryCase{&Shapes[3], "load"}, MemoryCase{&Shapes[3], "save"},
                      MemoryCase{&Shapes[4], "load"}, MemoryCase{&Shapes[4], "save"}),
    CaseName);

} // namespace
} // namespace sealora
