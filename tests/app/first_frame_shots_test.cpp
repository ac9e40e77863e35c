// What the program sets up after its first frame (the mended window font
// among it) leaves the window as the first frame showed it: the real
// program runs on an Xvfb display of the test's own, in a child process with
// the first-frame probe preloaded, which saves the window's pixels as the X
// server holds them and the application font at the first frame and again a
// while later. (The offscreen platform will not do: it moves the window's
// contents by its frame when the stored geometry is applied after the first
// frame, which an X server without a window manager does not.)
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An Xvfb server on a display number it picks itself, for the test's life.
class XvfbDisplay {
public:
    XvfbDisplay() {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            return;
        server_.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QByteArray number;
        while (!number.endsWith('\n') && server_.waitForReadyRead(10000))
            number += server_.readAllStandardOutput();
        if (number.trimmed().isEmpty())
            return;
        name_ = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    }
    ~XvfbDisplay() {
        server_.terminate();
        server_.waitForFinished(5000);
    }
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // Empty when there is no Xvfb or it did not start.
    QString name() const { return name_; }

private:
    QProcess server_;
    QString name_;
};

QString ReadText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct StartCase {
    const char* name;
    const char* settings; // a file of dist/examples, or nullptr for a first start
};

class FirstFrameShotsTest : public testing::TestWithParam<StartCase> {};

TEST_P(FirstFrameShotsTest, WindowStaysAsItsFirstFrame) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("config"));
    ASSERT_TRUE(QDir().mkpath(config + QStringLiteral("/sealora")));
    if (GetParam().settings) {
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(SEALORA_EXAMPLES "/") + QLatin1String(GetParam().settings),
                        config + QStringLiteral("/sealora/STAMP.INI")));
    }
    const QString shots = dir.filePath(QStringLiteral("shots"));
    ASSERT_TRUE(QDir().mkpath(shots));
    XvfbDisplay display;
    if (display.name().isEmpty())
        GTEST_SKIP() << "no Xvfb display";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("DISPLAY"), display.name());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FIRST_FRAME_PROBE));
    env.insert(QStringLiteral("FIRST_FRAME_TIME"), dir.filePath(QStringLiteral("time")));
    env.insert(QStringLiteral("FIRST_FRAME_SHOTS"), shots);
    env.insert(QStringLiteral("FIRST_FRAME_SHOTS_DELAY"), QStringLiteral("1000"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(dir.path());
    program.start(QStringLiteral(SEALORA_EXE), {});
    ASSERT_TRUE(program.waitForFinished(60000)) << "no first frame within a minute";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();

    // The first frame is drawn in the installed face and the mended copy
    // takes over after it.
    const QString firstFont = ReadText(shots + QStringLiteral("/first.txt"));
    const QString laterFont = ReadText(shots + QStringLiteral("/later.txt"));
    ASSERT_FALSE(firstFont.isEmpty()) << "the probe saw no first frame";
    ASSERT_FALSE(laterFont.isEmpty()) << "the program ended before the second look";
    EXPECT_TRUE(firstFont.startsWith(QLatin1String("Monapo\n"))) << firstFont.toStdString();
    // Where Debian's fonts-monapo puts it.
    if (QFile::exists(QStringLiteral("/usr/share/fonts/truetype/monapo/monapo.ttf"))) {
        EXPECT_TRUE(laterFont.startsWith(QLatin1String("Sealora Monapo\n")))
            << laterFont.toStdString();
    }

    const QImage first(shots + QStringLiteral("/first.png"));
    const QImage later(shots + QStringLiteral("/later.png"));
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(later.isNull());
    ASSERT_EQ(first.size(), later.size());
    int differing = 0;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
            differing += first.pixel(x, y) != later.pixel(x, y);
    EXPECT_EQ(differing, 0) << "pixels changed after the first frame";
}

INSTANTIATE_TEST_SUITE_P(Starts, FirstFrameShotsTest,
                         testing::Values(StartCase{"first_start", nullptr},
                                         StartCase{"square_seal", "kakuin-3x3.STP"},
                                         StartCase{"double_outline", "double-2x2.STP"}),
                         [](const testing::TestParamInfo<StartCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
