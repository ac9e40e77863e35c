// The program's first frame maps none of the libraries it only needs later:
// libcrypto (password), libQt6Svg (SVG export), the image-format plugins and
// libjpeg (the window icon); and never libQt6Network, which it has no use
// for at all. The real program runs in a child process with
// the first-frame probe preloaded, which copies /proc/self/maps at that
// frame and ends the process.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct StartCase {
    const char* name;
    const char* settings; // a file of dist/examples, or nullptr for a first start
};

class FirstFrameTest : public testing::TestWithParam<StartCase> {};

TEST_P(FirstFrameTest, MapsOnlyWhatTheFrameNeeds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("config"));
    ASSERT_TRUE(QDir().mkpath(config + QStringLiteral("/sealora")));
    if (GetParam().settings) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(SEALORA_EXAMPLES "/") +
                                    QLatin1String(GetParam().settings),
                                config + QStringLiteral("/sealora/STAMP.INI")));
    }
    const QString maps = dir.filePath(QStringLiteral("maps"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FIRST_FRAME_PROBE));
    env.insert(QStringLiteral("FIRST_FRAME_MAPS"), maps);
    env.insert(QStringLiteral("FIRST_FRAME_TIME"), dir.filePath(QStringLiteral("time")));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(dir.path());
    program.start(QStringLiteral(SEALORA_EXE), {});
    ASSERT_TRUE(program.waitForFinished(60000)) << "no first frame within a minute";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();

    QFile file(maps);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the probe saw no first frame";
    const QString mapped = QString::fromLocal8Bit(file.readAll());
    // The copy is of the program's own map: it holds what drew the frame.
    ASSERT_TRUE(mapped.contains(QLatin1String("/libQt6Widgets.so")));
    for (const char* library :
         {"/libcrypto.so", "/libQt6Svg.so", "/imageformats/", "/libjpeg.so", "/libQt6Network.so"})
        EXPECT_FALSE(mapped.contains(QLatin1String(library)))
            << library << " is mapped at the first frame";
}

INSTANTIATE_TEST_SUITE_P(Starts, FirstFrameTest,
                         testing::Values(StartCase{"first_start", nullptr},
                                         StartCase{"square_seal", "kakuin-3x3.STP"},
                                         StartCase{"double_outline", "double-2x2.STP"}),
                         [](const testing::TestParamInfo<StartCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
