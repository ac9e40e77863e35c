// sealora-render's options and outputs: formats by name or --format, the
// resolution and transparency, standard output, pipes and devices, a full
// disk, a file that is no settings file, and vector pages that rasterise to
// the ink-only PNG.
#include "render_cli_support.h"
#include "render_test_support.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "qt_print.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>

namespace sealora {
namespace {

using test::Bytes;
using Outcome = test::RenderRun;

// Passes the test process's own environment on unchanged. `inChild` stays empty except in the
// full-disk test, which uses it to limit the renderer.
Outcome Render(const QStringList& args, const std::function<void()>& inChild = {}) {
    return test::RunRender(args, QProcessEnvironment::systemEnvironment(), inChild);
}

// A scratch directory holding one settings file, seal.ini. QTemporaryDir deletes it with the
// object, so a Folder must outlive the runs and checks that use its paths.
class Folder {
public:
    // `dir_` is built before this body runs, so path() already works here. The check is EXPECT
    // because GoogleTest's ASSERT macros return from the function and do not compile in a
    // constructor.
    Folder() {
        EXPECT_TRUE(QFile::copy(test::FixturePath(QStringLiteral("baseline/full_seal.ini")),
                                path(QStringLiteral("seal.ini"))));
    }
    QString path(const QString& name) const { return dir_.filePath(name); }
    QString seal() const { return path(QStringLiteral("seal.ini")); }
    // Hidden names are included so that a leftover dot file shows up, and sorting by name lets the
    // tests compare the list directly with an expected one.
    QStringList entries() const {
        return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                           QDir::Name);
    }

private:
    QTemporaryDir dir_;
};

enum class Kind { Png, Svg, Pdf };

Kind KindOf(const QByteArray& bytes) {
    // The hex escape ends after 89 because P is no hex digit; a letter from A to F there would be
    // swallowed into it.
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return Kind::Png;
    if (bytes.startsWith("%PDF-"))
        return Kind::Pdf;
    // The XML declaration alone would match any XML document, so an svg element must appear as
    // well.
    if (bytes.startsWith("<?xml") && bytes.contains("<svg"))
        return Kind::Svg;
    // The value returned after this is arbitrary: the failure is already recorded, so a case that
    // expects Png fails all the same.
    ADD_FAILURE() << "neither PNG, SVG nor PDF: " << bytes.left(16).toStdString();
    return Kind::Png;
}

// One command line and the format it must yield. `name` becomes part of the test's name, so it has
// to be unique and made of letters, digits and underscores.
struct FormatCase {
    const char* name;
    // "%s" stands for the settings file; both marks are replaced only when they are the whole
    // argument.
    QStringList args; // OUTPUT is "%o"
    const char* output;
    Kind kind;
};

class OutputFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(OutputFormatTest, NameOrOptionPicksTheFormat) {
    const FormatCase& p = GetParam();
    Folder folder;
    const QString output = folder.path(QString::fromUtf8(p.output));
    QStringList args;
    for (const QString& a : p.args)
        args << (a == QLatin1String("%o") ? output : a == QLatin1String("%s") ? folder.seal() : a);
    const Outcome run = Render(args);
    ASSERT_FALSE(run.crashed);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // A successful run must also be silent: a warning on standard error fails the case even with
    // exit code 0.
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.toStdString();
    EXPECT_EQ(KindOf(Bytes(output)), p.kind);
}

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

// Cases cover extensions in mixed case, --format winning over the name (a PDF in seal.png) or
// replacing an unknown extension, and options placed after the two file names.
INSTANTIATE_TEST_SUITE_P(
    Forms, OutputFormatTest,
    ::testing::Values(
        FormatCase{"png", {"%s", "%o"}, "seal.png", Kind::Png},
        FormatCase{"upper_png", {"%s", "%o"}, "SEAL.PNG", Kind::Png},
        FormatCase{"mixed_svg", {"%s", "%o"}, "seal.SvG", Kind::Svg},
        FormatCase{"pdf", {"%s", "%o"}, "seal.Pdf", Kind::Pdf},
        FormatCase{"format_beats_name", {"--format", "pdf", "%s", "%o"}, "seal.png", Kind::Pdf},
        FormatCase{"format_any_case", {"--format=SVG", "%s", "%o"}, "seal.txt", Kind::Svg},
        FormatCase{"options_after", {"%s", "%o", "--dpi", "300", "--transparent"}, "s.png", Kind::Png},
        FormatCase{"transparent_svg", {"--transparent", "%s", "%o"}, "s.svg", Kind::Svg}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST(RenderOptionsTest, DpiAndTransparencyShapeThePng) {
    Folder folder;
    const QString plain = folder.path(QStringLiteral("plain.png"));
    const QString fine = folder.path(QStringLiteral("fine.png"));
    ASSERT_EQ(Render({folder.seal(), plain}).exitCode, 0);
    const Outcome run = Render({QStringLiteral("--dpi"), QStringLiteral("600"),
                            QStringLiteral("--transparent"), folder.seal(), fine});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // The default output is today's, byte for byte.
    EXPECT_EQ(Bytes(plain), test::BaselinePng("full_seal"));
    const QImage image(fine, "PNG");
    // 600 dpi is 6.25 times 96 dpi, so 925 pixels here correspond to 148 at 96 dpi.
    EXPECT_EQ(image.size(), QSize(925, 925));
    EXPECT_TRUE(image.hasAlphaChannel());
    // The corner lies outside the ink, so with --transparent nothing is painted there and its
    // alpha stays 0.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    // PNG stores its resolution in whole pixels per metre: 600 / 0.0254 = 23622.05, kept as 23622.
    EXPECT_EQ(test::PngResolution(Bytes(fine)), 23622);
}

TEST(RenderOptionsTest, HelpAndVersionGoToStandardOutput) {
    const Outcome help = Render({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.errors.isEmpty());
    EXPECT_TRUE(help.out.startsWith("usage: sealora-render [OPTIONS] SETTINGS OUTPUT\n"));
    for (const char* option : {"--format", "--dpi", "--transparent", "--help", "--version"})
        EXPECT_TRUE(help.out.contains(option)) << option;
    // ignored.ini does not exist and no output is named, yet the run succeeds: --version is
    // answered before the other arguments are checked.
    const Outcome version = Render({QStringLiteral("--version"), QStringLiteral("ignored.ini")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, QByteArray("sealora-render 3.0.0\n"));
    EXPECT_TRUE(version.errors.isEmpty());
}

TEST(RenderStreamTest, DashWritesPngToStandardOutput) {
    Folder folder;
    const Outcome run = Render({folder.seal(), QStringLiteral("-")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // Compared with the same baseline as the file output, so the two routes must give identical
    // bytes.
    EXPECT_EQ(run.out, test::BaselinePng("full_seal"));
    const Outcome svg = Render({QStringLiteral("--format"), QStringLiteral("svg"), folder.seal(),
                            QStringLiteral("-")});
    ASSERT_EQ(svg.exitCode, 0);
    EXPECT_EQ(KindOf(svg.out), Kind::Svg);
    EXPECT_EQ(folder.entries(), QStringList{QStringLiteral("seal.ini")});
}

TEST(RenderStreamTest, DevStdoutAndPipesAreWrittenDirectly) {
    Folder folder;
    // Standard output is QProcess's pipe here.
    const Outcome run = Render({folder.seal(), QStringLiteral("/dev/stdout")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.out, test::BaselinePng("full_seal"));

    // The pipe's name ends in .pdf, so the format is still picked from the name although the
    // target is no regular file.
    const QString fifo = folder.path(QStringLiteral("seal.pdf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opened for reading first, so the renderer's open does not wait; a PDF
    // of this seal fits the pipe's buffer.
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // Nothing reads the pipe until this call returns, so output larger than the pipe's buffer
    // would leave the renderer blocked in its write.
    const Outcome piped = Render({folder.seal(), fifo});
    QByteArray received;
    char buffer[4096];
    // With the renderer gone the pipe has no writer, so read() returns 0 once it is drained and
    // the loop ends. The reader is closed before the assertions, which could otherwise return
    // early and leak it.
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
        received.append(buffer, n);
    ::close(reader);
    ASSERT_EQ(piped.exitCode, 0) << piped.errors.toStdString();
    EXPECT_EQ(KindOf(received), Kind::Pdf);
    struct stat node {};
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &node), 0);
    EXPECT_TRUE(S_ISFIFO(node.st_mode)) << "the pipe was replaced";
}

TEST(RenderStreamTest, FullDiskLeavesTheOldFileAsItWas) {
    Folder folder;
    const QString output = folder.path(QStringLiteral("seal.png"));
    const QByteArray old(3000, 'o');
    {
        // The inner scope closes the file, which flushes the old content to disk before the
        // renderer runs.
        QFile f(output);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    // A disk that takes 4000 bytes a file: writes beyond fail with EFBIG.
    const Outcome run = Render({QStringLiteral("--dpi"), QStringLiteral("600"), folder.seal(), output}, [] {
        ::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both 4000 bytes. SIGXFSZ is ignored first because its default
        // action would kill the process, and the test wants an ordinary write error with exit code
        // 1.
        const rlimit limit{4000, 4000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors.count(QLatin1Char('\n')), 1) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("cannot write"))) << run.errors.toStdString();
    EXPECT_EQ(Bytes(output), old);
    // A partly written temporary file would appear here, as entries() lists hidden names too.
    EXPECT_EQ(folder.entries(), (QStringList{QStringLiteral("seal.ini"), QStringLiteral("seal.png")}));
}

TEST(RenderSettingsTest, ANonSettingsFileWarnsAndDrawsTheDefaults) {
    Folder folder;
    const QString odd = folder.path(QStringLiteral("notes.txt"));
    const QString empty = folder.path(QStringLiteral("empty.ini"));
    const QString lower = folder.path(QStringLiteral("lower.ini"));
    // Three inputs: a section the program does not know, an empty file, and a known section in
    // lower case with spaces. The pairs must have one common type for the braced list to compile,
    // hence the explicit QByteArray values.
    for (const auto& [path, text] : {std::pair{odd, QByteArray("[Foo]\r\nKFX=40\r\nhello\r\n")},
                                     std::pair{empty, QByteArray()},
                                     std::pair{lower, QByteArray("  [ par ]\r\n")}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    const Outcome warned = Render({odd, QStringLiteral("-")});
    ASSERT_EQ(warned.exitCode, 0);
    EXPECT_EQ(warned.errors.count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(warned.errors.contains(QStringLiteral("warning"))) << warned.errors.toStdString();
    const Outcome defaults = Render({empty, QStringLiteral("-")});
    EXPECT_EQ(defaults.exitCode, 0);
    EXPECT_TRUE(defaults.errors.contains(QStringLiteral("warning")));
    // KFX=40 under [Foo] must have no effect, so the picture has to equal the one drawn from the
    // empty file.
    EXPECT_EQ(warned.out, defaults.out) << "not the default seal";
    // A section the program reads, in any ASCII case and with spaces, is enough.
    const Outcome quiet = Render({lower, QStringLiteral("-")});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_TRUE(quiet.errors.isEmpty()) << quiet.errors.toStdString();
}

TEST(RenderSettingsTest, ASealTooLargeAtTheResolutionIsReported) {
    Folder folder;
    const QString large = folder.path(QStringLiteral("large.ini"));
    {
        QFile f(large);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // KTX=3000 scaled by 600/96 gives 18750, above the 16384 the message must name; at 96 dpi
        // it remains 3000.
        f.write("[Postion]\r\nKFX=0\r\nKFY=0\r\nKTX=3000\r\nKTY=20\r\n");
    }
    const QString output = folder.path(QStringLiteral("large.png"));
    const Outcome run = Render({QStringLiteral("--dpi"), QStringLiteral("600"), large, output});
    EXPECT_EQ(run.exitCode, 1);
    // A single line also shows that the section was recognised, since otherwise the settings
    // warning would add a second one.
    EXPECT_EQ(run.errors.count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("16384"))) << run.errors.toStdString();
    EXPECT_FALSE(QFile::exists(output));
    // At 96 dpi it fits.
    EXPECT_EQ(Render({large, output}).exitCode, 0);
}

// A command line that must be refused. Status 2 goes with arguments that are rejected, status 1
// with the device node, where the arguments themselves are well formed.
struct UsageCase {
    const char* name;
    QStringList args; // "%s" the settings file, "%d" the folder
    int status;
    // A fragment the error line must contain, not the whole line.
    const char* message;
};

class RenderUsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(RenderUsageTest, RefusesWithOneLineAndTouchesNothing) {
    const UsageCase& p = GetParam();
    Folder folder;
    QStringList args;
    for (const QString& a : p.args) {
        // Marks are replaced inside the argument here, unlike in the format cases, so
        // "%d/seal.jpg" becomes a path in the folder.
        QString arg = a;
        arg.replace(QStringLiteral("%s"), folder.seal());
        arg.replace(QStringLiteral("%d"), folder.path(QString()));
        args << arg;
    }
    const Outcome run = Render(args);
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, p.status);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(run.errors.count(QLatin1Char('\n')), 1) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QString::fromUtf8(p.message))) << run.errors.toStdString();
    // No output or temporary file may remain after a refusal.
    EXPECT_EQ(folder.entries(), QStringList{QStringLiteral("seal.ini")});
}

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

// 71 and 1201 sit just outside the accepted range of 72 to 1200. /dev/null has no extension
// either, but must be reported as a device and not as an unknown format.
INSTANTIATE_TEST_SUITE_P(
    Errors, RenderUsageTest,
    ::testing::Values(
        UsageCase{"jpg", {"%s", "%d/seal.jpg"}, 2, ".png, .svg or .pdf"},
        UsageCase{"no_extension", {"%s", "%d/seal"}, 2, ".png, .svg or .pdf"},
        UsageCase{"bad_format", {"--format", "gif", "%s", "%d/seal.png"}, 2, "png, svg or pdf"},
        UsageCase{"dpi_too_low", {"--dpi", "71", "%s", "%d/s.png"}, 2, "72 to 1200"},
        UsageCase{"dpi_too_high", {"--dpi=1201", "%s", "%d/s.png"}, 2, "72 to 1200"},
        UsageCase{"dpi_not_a_number", {"--dpi", "300dpi", "%s", "%d/s.png"}, 2, "72 to 1200"},
        UsageCase{"dpi_missing_value", {"%s", "%d/s.png", "--dpi"}, 2, "dpi"},
        UsageCase{"unknown_option", {"--colour", "%s", "%d/s.png"}, 2, "colour"},
        UsageCase{"device_node", {"%s", "/dev/null"}, 1, "device"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

// Rasterises a vector file at 96 dpi with the tools users have.
QImage Rasterise(const QString& file, bool pdf, const QString& scratch) {
    QProcess tool;
    if (pdf) {
        // -singlefile keeps pdftoppm from adding a page number, so it writes `scratch` plus .png,
        // the same name the SVG branch passes in full.
        tool.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("96"),
                                                QStringLiteral("-png"), QStringLiteral("-singlefile"),
                                                file, scratch});
    } else {
        // rsvg-convert takes the horizontal and the vertical resolution separately, so both are
        // set to 96.
        tool.start(QStringLiteral("rsvg-convert"), {QStringLiteral("-d"), QStringLiteral("96"),
                                                    QStringLiteral("-p"), QStringLiteral("96"),
                                                    file, QStringLiteral("-o"), scratch + QStringLiteral(".png")});
    }
    // False when the tool could not start or ran longer than 60 seconds. The function returns a
    // value, so ASSERT cannot be used; a missing picture comes back as a null image, which the
    // caller checks.
    EXPECT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    return QImage(scratch + QStringLiteral(".png")).convertToFormat(QImage::Format_ARGB32);
}

// The image laid on white, as paper shows it.
QRgb OnWhite(QRgb p) {
    const int a = qAlpha(p);
    // Adding 127 before dividing rounds to the nearest value: black at alpha 128 gives (0 + 32385
    // + 127) / 255 = 127. Alpha 0 yields 255 and alpha 255 leaves the channel as it is.
    auto mix = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
    return qRgb(mix(qRed(p)), mix(qGreen(p)), mix(qBlue(p)));
}

// A fixture and the vector format to compare with its PNG. Cases that leave out `tolerance` get
// the 6 % for plain text.
struct VectorCase {
    const char* fixture;
    bool pdf;
    int tolerance = 6; // per cent of the ink pixels
};

class VectorRasterTest : public ::testing::TestWithParam<VectorCase> {};

// Tolerance: the vector glyphs are unhinted outlines and the one-pixel lines
// are antialiased bands, so edges differ from the 96-dpi bitmap by a part of a
// pixel. A pixel counts as different when some channel differs by more than
// 128 (ink in one, paper in the other); at most `tolerance` % of the ink
// pixels may: 6 % for plain text, 16 % for synthetic bold italic underlined
// glyphs (their slant and emboldening are a font engine's own).
TEST_P(VectorRasterTest, MatchesTheInkOnlyPng) {
    const VectorCase& p = GetParam();
    // Missing tools fail the test instead of skipping it, so the comparison cannot drop out
    // unnoticed.
    for (const char* tool : {"pdftoppm", "rsvg-convert"})
        ASSERT_FALSE(QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            << tool << " is missing (tools/dev.sh installs it)";
    QTemporaryDir dir;
    // A fixture directly in the fixture folder takes precedence over one of the same name in
    // baseline/.
    const QString settings = test::FixturePath(
        QFile::exists(test::FixturePath(QStringLiteral("%1.ini").arg(QLatin1String(p.fixture))))
            ? QStringLiteral("%1.ini").arg(QLatin1String(p.fixture))
            : QStringLiteral("baseline/%1.ini").arg(QLatin1String(p.fixture)));
    const QString png = dir.filePath(QStringLiteral("ink.png"));
    const QString vector = dir.filePath(p.pdf ? QStringLiteral("seal.pdf") : QStringLiteral("seal.svg"));
    // Transparency leaves the paper at alpha 0, which is what lets the loop below count ink pixels
    // by their alpha.
    ASSERT_EQ(Render({QStringLiteral("--transparent"), settings, png}).exitCode, 0);
    ASSERT_EQ(Render({settings, vector}).exitCode, 0);
    const QImage ink = QImage(png).convertToFormat(QImage::Format_ARGB32);
    const QImage raster = Rasterise(vector, p.pdf, dir.filePath(QStringLiteral("raster")));
    ASSERT_FALSE(raster.isNull());

    // The page is the box: the writers keep sizes to 1/10000 mm (SVG) and
    // to whole points (PDF), so a rasteriser that rounds up may add one row
    // or column beyond it (where only ink the PNG clips can show).
    ASSERT_GE(raster.width(), ink.width());
    ASSERT_GE(raster.height(), ink.height());
    ASSERT_LE(raster.width(), ink.width() + 1);
    ASSERT_LE(raster.height(), ink.height() + 1);

    // Drops the possible extra row and column, so both images have the same size and can be
    // compared pixel by pixel.
    const QImage cropped = raster.copy(0, 0, ink.width(), ink.height());
    const QRect a = test::InkBounds(ink, qRgb(255, 255, 255));
    QImage flat = cropped;
    // The raster may have transparent areas, so it is laid on white like the PNG's pixels below;
    // otherwise transparent black could pass for ink.
    for (int y = 0; y < flat.height(); ++y)
        for (int x = 0; x < flat.width(); ++x)
            flat.setPixel(x, y, OnWhite(cropped.pixel(x, y)));
    const QRect b = test::InkBounds(flat, qRgb(255, 255, 255));
    // Each edge may move by one pixel. This catches a shifted or scaled seal even when few pixels
    // differ.
    EXPECT_LE(std::abs(a.left() - b.left()), 1);
    EXPECT_LE(std::abs(a.top() - b.top()), 1);
    EXPECT_LE(std::abs(a.right() - b.right()), 1);
    EXPECT_LE(std::abs(a.bottom() - b.bottom()), 1);

    int inkPixels = 0;
    int different = 0;
    for (int y = 0; y < ink.height(); ++y)
        for (int x = 0; x < ink.width(); ++x) {
            const QRgb u = OnWhite(ink.pixel(x, y));
            const QRgb v = flat.pixel(x, y);
            // Any alpha above 0 counts, faint antialiased edges included. The comparison adds 0 or
            // 1.
            inkPixels += qAlpha(ink.pixel(x, y)) > 0;
            // One channel is enough, and a difference of exactly 128 still passes. Stray ink in
            // the raster where the PNG has none is counted here too, though it does not raise
            // `inkPixels`.
            different += std::abs(qRed(u) - qRed(v)) > 128 || std::abs(qGreen(u) - qGreen(v)) > 128 ||
                         std::abs(qBlue(u) - qBlue(v)) > 128;
        }
    std::printf("%s: %d of %d ink pixels differ\n", p.fixture, different, inkPixels);
    // Stores the counts in GoogleTest's XML or JSON report, so they can be read for passing cases
    // as well.
    RecordProperty("different_pixels", different);
    RecordProperty("ink_pixels", inkPixels);
    // Integer division rounds the allowance down: 1000 ink pixels at 6 % allow 60 differing ones,
    // 99 allow 5. A PNG without ink allows none.
    EXPECT_LE(different, inkPixels * p.tolerance / 100) << different << " of " << inkPixels << " ink pixels";
}

void PrintTo(const VectorCase& c, std::ostream* os) { *os << c.fixture << (c.pdf ? "_pdf" : "_svg"); }

INSTANTIATE_TEST_SUITE_P(Fixtures, VectorRasterTest,
                         ::testing::Values(VectorCase{"full_seal", false}, VectorCase{"full_seal", true},
                                           VectorCase{"styled_overlap", false, 16},
                                           VectorCase{"styled_overlap", true, 16},
                                           VectorCase{"company_seal", false},
                                           VectorCase{"company_seal", true},
                                           VectorCase{"two_squares", true}),
                         [](const ::testing::TestParamInfo<VectorCase>& info) {
                             // The suffix is needed because a fixture can appear once per format,
                             // and GoogleTest requires unique test names.
                             return std::string(info.param.fixture) + (info.param.pdf ? "_pdf" : "_svg");
                         });

} // namespace
} // namespace sealora
