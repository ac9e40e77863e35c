// sealora-render starts on a platform of its own choosing when none is
// given; its files are byte for byte those it draws on the offscreen
// platform (a PDF's creation time aside).
#include "render_cli_support.h"

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace sealora {
namespace {

// The name becomes part of the gtest test name, which takes only letters, digits and underscores.
// The options go ahead of the two paths on the command line.
struct PlatformCase {
    const char* name;
    const char* fixture;
    const char* extension;
    QStringList options;
};

class RenderPlatformTest : public testing::TestWithParam<PlatformCase> {};

// The PDF goes through Latin-1, which maps each byte to one character and back, so binary streams
// survive the text replacement; decoding as UTF-8 would damage them. The whole /CreationDate entry
// is cut, not just its digits.
QByteArray WithoutCreationTime(QByteArray pdf) {
    static const QRegularExpression date(QStringLiteral("/CreationDate \\(D:[0-9Z+\\-']*\\)"));
    return QString::fromLatin1(pdf).remove(date).toLatin1();
}

TEST_P(RenderPlatformTest, OwnPlatformDrawsTheOffscreenBytes) {
    const PlatformCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString input = QStringLiteral(RENDER_FIXTURES "/") + QLatin1String(c.fixture);
    QByteArray outputs[2];
    for (int i = 0; i < 2; ++i) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both runs lose the display variables, so neither can lean on a desktop session and
        // QT_QPA_PLATFORM is the one setting that differs between them.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (i == 0)
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        else
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Pass 0 writes seal0 and pass 1 seal1. With one shared name, a second run that wrote
        // nothing would leave the first file to be compared with itself.
        const QString output = dir.filePath(QStringLiteral("seal%1.").arg(i) +
                                            QLatin1String(c.extension));
        const test::RenderRun run = test::RunRender(c.options + QStringList{input, output}, env);
        ASSERT_FALSE(run.crashed);
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        outputs[i] = test::Bytes(output);
        // Bytes gives an empty array for a file it cannot read, so two missing outputs would
        // otherwise compare equal.
        ASSERT_FALSE(outputs[i].isEmpty());
    }
    if (QLatin1String(c.extension) == QLatin1String("pdf")) {
        outputs[0] = WithoutCreationTime(outputs[0]);
        outputs[1] = WithoutCreationTime(outputs[1]);
    }
    // Comparing inside EXPECT_TRUE keeps a failure to one short line instead of a dump of two
    // binary files.
    EXPECT_TRUE(outputs[0] == outputs[1]) << "the files differ";
}

INSTANTIATE_TEST_SUITE_P(
    Files, RenderPlatformTest,
    testing::Values(PlatformCase{"png", "company_seal.ini", "png", {}},
                    PlatformCase{"png_600dpi", "company_seal.ini", "png", {"--dpi", "600"}},
                    PlatformCase{"png_ink_only", "two_squares.ini", "png", {"--transparent"}},
                    PlatformCase{"svg", "company_seal.ini", "svg", {}},
                    PlatformCase{"svg_squares", "two_squares.ini", "svg", {}},
                    PlatformCase{"pdf", "company_seal.ini", "pdf", {}}),
    [](const testing::TestParamInfo<PlatformCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace sealora
