// sealora-render --onto end to end: PDFs made here, stamped by the real
// program, checked with qpdf, poppler's tools and libqpdf.

#include "pdf_fixtures.h"
#include "render_cli_support.h"

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPointF>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <set>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sealora::test {
namespace {

// A folder of the test's own with a settings file and a PDF in it.
class Folder {
public:
    // QTemporaryDir has already made the folder when this body runs, since members are built
    // before the body. The copy of the settings can therefore go straight to the path that
    // settings() gives.
    Folder() { QFile::copy(QStringLiteral(RENDER_FIXTURES "/company_seal.ini"), settings()); }
    QString path(const QString& name) const { return dir_.filePath(name); }
    QString settings() const { return path(QStringLiteral("seal.ini")); }
    // Builds the document in memory, writes it under the given name and hands back the full path,
    // ready for a command line. The name may hold a subfolder, as other/in.pdf does in one batch
    // test, but that subfolder has to exist first.
    QString pdf(const QString& name, const FixtureDocument& doc) const {
        const QString file = path(name);
        WriteFile(file, BuildPdf(doc));
        return file;
    }
    // Used where a test needs the folder itself: to list what a run left behind, to open its
    // permissions to another user, or to fill in the FOLDER placeholder of a case table.
    QString root() const { return dir_.path(); }

private:
    // The folder and what is in it go away with this object, so a path taken from a Folder is good
    // only while that Folder lives. The helpers below take it by reference for that reason.
    QTemporaryDir dir_;
};

// Puts the command line together in a fixed order: --onto and its input, then the options, then
// the settings file and the output. Options given here therefore stand before SETTINGS and belong
// to that seal. Callers pass file size limits and umasks in inChild, so that they bind the program
// under test and not the test itself.
RenderRun Onto(const QString& input, const QStringList& options, const QString& settings,
               const QString& output, const std::function<void()>& inChild = {}) {
    return RunRender(QStringList{QStringLiteral("--onto"), input} + options +
                         QStringList{settings, output},
                     QProcessEnvironment::systemEnvironment(), inChild);
}

// What libqpdf sees of a stamped file.
struct Inspection {
    // Holds pages drawn in exactly the shape Inspect looks for, a single form after the page's own
    // content. A page with two seals, or with two slices of one, is not counted here; FormsDrawn
    // covers those.
    std::set<int> stampedPages;   // from 1
    // Kept by object number, so five pages that draw the same object add one entry, while five
    // equal copies of the form would add five.
    std::set<QPDFObjGen> forms;   // distinct seal forms
    // Stays empty when the drawing sets no graphics state, which is what the PDF/A-1 test expects.
    std::set<std::string> blends; // /BM of the seal's graphics states
    // Added up over the whole document, so that a count taken before stamping can be compared with
    // one taken after it.
    size_t annotations = 0;       // on all pages
    size_t outlines = 0;
    size_t fields = 0;
    std::string metadata;
    std::string title;
};

// Opens the file with libqpdf and fills an Inspection in one pass over the pages, then reads the
// document-wide parts from the catalog and the trailer. A page counts as stamped only if its first
// and last content streams and the form they lead to all have the expected shape; any mismatch
// skips to the next page. The null default for the password serves files that open without one.
Inspection Inspect(const QString& path, const char* password = nullptr) {
    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData(), password);
    Inspection seen;
    int number = 0;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        ++number;
        seen.annotations += page.getAnnotations().size();
        // Resources may be inherited from the page tree, and getAttribute follows that. The false
        // asks it not to make a private copy for the page, as nothing is changed here.
        QPDFObjectHandle resources = page.getAttribute("/Resources", false);
        // Stamped: the page's own content wrapped in q/Q, then a form drawn.
        const std::vector<QPDFObjectHandle> contents = page.getPageContents();
        // The opening q and the closing drawing are two separate streams, so a page with fewer
        // than two cannot be stamped. It also keeps front() and back() below from meaning the same
        // stream.
        if (contents.size() < 2)
            continue;
        // getStreamData undoes the stream's filters, so the pattern below sees operators and not
        // compressed bytes. Latin-1 maps each byte to one character, so that no byte is lost or
        // merged on the way.
        const auto text = [](QPDFObjectHandle stream) {
            const std::shared_ptr<Buffer> data = stream.getStreamData();
            return QString::fromLatin1(reinterpret_cast<const char*>(data->getBuffer()),
                                       qsizetype(data->getSize()));
        };
        // Matches the whole last stream and nothing more: Q, q, an optional graphics state, six
        // matrix numbers, cm, one form, Q. In "Q q /A gs 1 0 0 1 57 85 cm /B Do Q" the first group
        // is /A and the second /B. The anchors make a second drawing in the same stream fail the
        // match.
        static const QRegularExpression draw(QStringLiteral(
            R"(^\s*Q\s+q\s+(?:(/\S+)\s+gs\s+)?(?:\S+\s+){6}cm\s+(/\S+)\s+Do\s+Q\s*$)"));
        const QRegularExpressionMatch match = draw.match(text(contents.back()));
        if (text(contents.front()).trimmed() != QLatin1String("q") || !match.hasMatch())
            continue;
        // The captured name still has its slash, and that is how libqpdf spells dictionary keys,
        // so it can be looked up as it stands.
        QPDFObjectHandle form =
            resources.getKey("/XObject").getKey(match.captured(2).toStdString());
        // A name in the drawing proves little by itself. The object behind it must be a stream and
        // a form, otherwise the page does not count as stamped.
        if (!form.isStream() || !form.getDict().getKey("/Subtype").isNameAndEquals("/Form"))
            continue;
        seen.stampedPages.insert(number);
        seen.forms.insert(form.getObjGen());
        // The gs part of the pattern is optional. Without it there is no name to look up, and the
        // page still counts as stamped but adds no blend.
        if (match.hasCaptured(1))
            seen.blends.insert(resources.getKey("/ExtGState")
                                   .getKey(match.captured(1).toStdString())
                                   .getKey("/BM")
                                   .getName());
    }
    // Top-level bookmarks only. That is enough for a before and after comparison of whether the
    // outline tree was kept.
    seen.outlines = QPDFOutlineDocumentHelper(pdf).getTopLevelOutlines().size();
    seen.fields = QPDFAcroFormDocumentHelper(pdf).getFormFields().size();
    QPDFObjectHandle metadata = pdf.getRoot().getKey("/Metadata");
    // The catalog need not have a metadata stream; the string then stays empty. The comparison is
    // of the decoded XMP, so a change of compression alone would not show.
    if (metadata.isStream()) {
        auto data = metadata.getStreamData();
        seen.metadata.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
    seen.title = pdf.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value();
    return seen;
}

// pdffonts' table without the object numbers, which a rewrite renumbers.
QString Fonts(const QString& path) {
    // pdffonts prints one line a font and ends it with the font's object and generation numbers.
    // With those removed, equal tables mean the same fonts with the same types, encodings and
    // embedding, in the same order.
    QString table = QString::fromUtf8(RunTool(QStringLiteral("pdffonts"), {path}).out);
    // Takes the last two numbers off each line, so "yes no 12 0" becomes "yes no". Without the
    // multiline option the dollar sign would match at the end of the whole table only and the
    // other rows would keep their numbers.
    static const QRegularExpression objectId(QStringLiteral(R"(\s+\d+\s+\d+\s*$)"),
                                             QRegularExpression::MultilineOption);
    return table.remove(objectId);
}

// A document of `count` pages, each with the fixture's default size and content. Tests that need
// an unusual page change that one entry afterwards.
FixtureDocument Pages(int count) {
    FixtureDocument doc;
    doc.pages.assign(size_t(count), FixturePage{});
    return doc;
}

// --- Which pages, and what stays -----------------------------------------------

struct SelectionCase {
    // GoogleTest makes the name part of the test's own, so it must be unique within the suite and
    // made of letters, digits and underscores.
    const char* name;
    const char* page; // nullptr: no --page
    // Compared as a whole with what Inspect finds, so a page stamped by mistake fails the case
    // just as a page left out does.
    std::set<int> stamped;
};

// Carries no state of its own; each case makes its Folder inside the test body, so cases share no
// files and can run in any order.
class OntoSelection : public ::testing::TestWithParam<SelectionCase> {};

// Stamps one five-page document with a different --page in each case, then compares input and
// output by several independent tools. What is expected to change is listed first, what must stay
// the same after it.
TEST_P(OntoSelection, StampsTheChosenPagesWithOneSharedFormAndKeepsEverythingElse) {
    const SelectionCase& c = GetParam();
    Folder folder;
    FixtureDocument doc = Pages(5);
    // The second page has another size so that the shared form is really put to the test: the
    // position belongs in each page's own drawing, not in the form, or pages of two sizes could
    // not use one object.
    doc.pages[1].width = 841.890; // an A3 page among A4 ones
    doc.pages[1].height = 1190.551;
    const QString input = folder.pdf(QStringLiteral("in.pdf"), doc);
    const QString output = folder.path(QStringLiteral("out.pdf"));
    // Taken before the run and compared at the very end, which shows that stamping writes to the
    // output alone.
    const QByteArray inputHash = Sha256(input);
    QStringList options;
    // The case with a null page passes no option at all, which is how the default of the first
    // page gets tested and not merely "--page first".
    if (c.page)
        options << QStringLiteral("--page") << QString::fromLatin1(c.page);
    const RenderRun run = Onto(input, options, folder.settings(), output);
    ASSERT_FALSE(run.crashed);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.toStdString();

    EXPECT_TRUE(QpdfCheckClean(output));
    // The expected counts come from the input and not from constants, so the fixture can gain an
    // annotation or a field without this test having to change.
    const Inspection before = Inspect(input);
    const Inspection after = Inspect(output);
    EXPECT_EQ(after.stampedPages, c.stamped);
    EXPECT_EQ(after.forms.size(), 1u) << "one form XObject shared by every stamped page";
    EXPECT_EQ(after.blends, std::set<std::string>{"/Multiply"});
    EXPECT_EQ(after.annotations, before.annotations);
    EXPECT_EQ(after.outlines, before.outlines);
    EXPECT_EQ(after.fields, before.fields);
    EXPECT_EQ(after.metadata, before.metadata);
    EXPECT_EQ(after.title, "Test document");
    // The seal must not add any words to the page's text. Its characters would show up here if
    // they were drawn with a font.
    EXPECT_EQ(PdfText(output), PdfText(input));
    EXPECT_FALSE(PdfText(input).isEmpty());
    // No font and no image comes with the seal.
    EXPECT_EQ(Fonts(output), Fonts(input));
    // Guards the comparison above it. Two empty tables would also be equal, for example if
    // pdffonts had failed on both files.
    EXPECT_TRUE(Fonts(input).contains(QStringLiteral("Helvetica")));
    const ToolRun images = RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), output});
    EXPECT_EQ(images.exitCode, 0);
    // pdfimages prints two heading lines, the column names and a rule, even when there is nothing
    // to list. Two line ends therefore mean no images, and one image would make three.
    EXPECT_EQ(images.out.count('\n'), 2) << images.out.toStdString(); // the heading alone
    // A loose upper limit for a single document; the OntoSize test below measures the growth
    // closely and by layout.
    EXPECT_LE(QFileInfo(output).size() - QFileInfo(input).size(), 15 * 1024);
    EXPECT_EQ(Sha256(input), inputHash);
}

// The document has five pages, so "last" has to resolve to 5, and "2-4" takes in both its ends.
// The case with a null page and the case "first" must give the same result.
INSTANTIATE_TEST_SUITE_P(
    Pages, OntoSelection,
    ::testing::Values(SelectionCase{"byDefaultTheFirst", nullptr, {1}},
                      SelectionCase{"first", "first", {1}}, SelectionCase{"last", "last", {5}},
                      SelectionCase{"one", "2", {2}}, SelectionCase{"range", "2-4", {2, 3, 4}},
                      SelectionCase{"all", "all", {1, 2, 3, 4, 5}}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) { return info.param.name; });

// The seal's own objects (about 3 kB) are shared; what each stamped page
// adds is two references in its content list, about 22 bytes in a file
// with a cross-reference table. The file keeps its layout whatever that
// costs: a table stays a table, object streams stay, a linearized file stays
// linearized, and the header keeps its version.
TEST(OntoSize, TheSealAddsItsObjectsAndTwoReferencesAPageInTheInputsLayout) {
    Folder folder;
    // The page counts are large so that the cost per page stands out from the fixed cost of the
    // seal's objects. With a handful of pages an extra hundred bytes on each would be lost in the
    // allowance.
    const QString table = folder.pdf(QStringLiteral("table.pdf"), Pages(400));
    const QString longTable = folder.pdf(QStringLiteral("long.pdf"), Pages(3000));
    const QString streams = folder.path(QStringLiteral("streams.pdf"));
    const QString linear = folder.path(QStringLiteral("linear.pdf"));
    // The inputs in other layouts are made by qpdf from the same fixtures, so the cases differ in
    // layout and length, not in what the pages show. If the conversion fails the test stops here
    // and does not measure a missing file.
    ASSERT_EQ(RunTool(QStringLiteral("qpdf"),
                      {QStringLiteral("--object-streams=generate"), longTable, streams})
                  .exitCode,
              0);
    ASSERT_EQ(
        RunTool(QStringLiteral("qpdf"), {QStringLiteral("--linearize"), table, linear}).exitCode,
        0);
    // One row of the table: the input, the --page value, how many pages that stamps, and which
    // layout the output must still have.
    struct Case {
        QString input;
        const char* pages;
        size_t stamped;
        // A linearized file made from a plain table still uses tables, so this and `linearized`
        // can both be true, as in the last case.
        bool keepsTable;
        bool linearized;
    };
    const Case cases[] = {
        {table, "first", 1, true, false},      {table, "all", 400, true, false},
        {longTable, "all", 3000, true, false}, {streams, "first", 1, false, false},
        {streams, "all", 3000, false, false},  {linear, "all", 400, true, true}};
    // The cases write to the same out.pdf one after another, each run replacing the file of the
    // one before. The measurements are therefore taken inside the loop, before the next run.
    for (const Case& c : cases) {
        const QString output = folder.path(QStringLiteral("out.pdf"));
        const RenderRun run = Onto(c.input, {QStringLiteral("--page"), QLatin1String(c.pages)},
                                   folder.settings(), output);
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        // Growth is the size of the output less that of the input, so it also counts anything the
        // rewrite itself adds, such as a longer cross-reference table.
        const qint64 growth = QFileInfo(output).size() - QFileInfo(c.input).size();
        // A linearized file also carries hints for each page.
        const qint64 perPage = c.linearized ? 40 : 24;
        // For 400 stamped pages the limit is 4096 + 24 * 400 = 13696 bytes, for 3000 pages 76096,
        // and for the linearized file 4096 + 40 * 400 = 20096. One page alone gets 4120, which
        // leaves no room for a second copy of the seal.
        EXPECT_LE(growth, 4 * 1024 + perPage * qint64(c.stamped))
            << c.input.toStdString() << " " << c.pages;
        EXPECT_EQ(Inspect(output).stampedPages.size(), c.stamped);
        const QByteArray written = ReadFile(output);
        // The leading line break matters: "startxref" ends in the same letters and occurs in files
        // with cross-reference streams too, so a search for "xref" alone would match both layouts.
        EXPECT_EQ(written.contains("\nxref\n"), c.keepsTable)
            << c.input.toStdString() << " " << c.pages;
        // Nine bytes are the eight of the header, such as %PDF-1.7, and the line end after it. A
        // raised version would show here.
        EXPECT_EQ(written.left(9), ReadFile(c.input).left(9));
        // The report itself is needed here, not just the exit code, since qpdf tells in it whether
        // the file is linearized. For other files it says "File is not linearized", which does not
        // contain the phrase searched for.
        const ToolRun check = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), output});
        EXPECT_EQ(check.exitCode, 0);
        EXPECT_EQ(check.out.contains("File is linearized"), c.linearized)
            << c.input.toStdString() << " " << check.out.toStdString();
    }
}

// --- Where the seal lands --------------------------------------------------------

// Rendered at 254 dpi, ten pixels make a millimetre.
constexpr int Dpi = 254;
// 254 / 25.4 = 10, so positions in millimetres and in pixels differ by a factor of ten and a
// tolerance of one pixel is a tenth of a millimetre.
constexpr double PixelsPerMm = Dpi / 25.4;

// One placement to try: how the page is made, what is asked for, and the numbers the test needs to
// work out the expected place without asking the program.
struct PlaceCase {
    const char* name;
    FixturePage page;
    // A /Rotate set on the page tree and not on the page, to check that the inherited value is
    // followed. Empty leaves the tree without one.
    std::optional<int> inheritedRotate;
    // The text passed to --at. The fields x and y below repeat it as numbers, so the two have to
    // be changed together.
    const char* at; // nullptr: the default
    // The page as seen, in millimetres, worked out by hand.
    double seenWidthMm;
    // Measured after rotation, crop box and user unit have been applied. A portrait A3 page turned
    // by 90 degrees is therefore 420 wide and 297 high.
    double seenHeightMm;
    // The --at values as numbers, negatives from the far edges.
    double x;
    // Counted from the top edge downwards, as a reader sees the page, while PDF coordinates run
    // upwards.
    double y;
};

// A window of one page rendered by poppler, the page as a viewer shows it.
// Poppler draws a page in user-space units as if each were a point, so a
// page with a /UserUnit is rendered at that many times the resolution.
QImage RenderWindow(const QString& pdf, double userUnit, int left, int top, int width, int height,
                    const QString& prefix) {
    // -cropbox makes the pixel window count from the corner of the visible page. With -singlefile
    // pdftoppm adds no page number, so the result is exactly the prefix with .png. For a /UserUnit
    // of 2 the resolution becomes 508, and a page 297.638 units wide still comes out 2100 pixels
    // wide.
    const ToolRun run =
        RunTool(QStringLiteral("pdftoppm"),
                {QStringLiteral("-cropbox"), QStringLiteral("-r"), QString::number(Dpi * userUnit),
                 QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                 QStringLiteral("1"), QStringLiteral("-x"), QString::number(left),
                 QStringLiteral("-y"), QString::number(top), QStringLiteral("-W"),
                 QString::number(width), QStringLiteral("-H"), QString::number(height),
                 QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, prefix});
    // A failed run gives a null image. Callers have to check for it, since a null image has no
    // rows and a loop over it would find no ink without complaining.
    if (run.exitCode != 0)
        return {};
    // One fixed pixel format for all windows, so that later comparisons see the same kind of
    // colour value whatever the PNG was stored as.
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// The seal's ink laid on `page` with the Multiply blend: the seal's colour
// times the page's, in the proportion of the seal's coverage.
QImage Composite(const QImage& page, const QImage& seal, int left, int top) {
    // Works on a copy, so the plain page remains available as the background to measure against.
    QImage out = page;
    for (int y = 0; y < seal.height(); ++y)
        for (int x = 0; x < seal.width(); ++x) {
            // Position of this seal pixel on the page. Parts of the seal that fall outside the
            // image are skipped, as reading or setting a pixel there is not valid.
            const int px = left + x;
            const int py = top + y;
            if (px < 0 || py < 0 || px >= out.width() || py >= out.height())
                continue;
            const QRgb ink = seal.pixel(x, y);
            // Coverage between 0 and 1. A pixel of 0 leaves the page unchanged, whatever colour is
            // stored in the transparent image.
            const double a = qAlpha(ink) / 255.0;
            const QRgb base = out.pixel(px, py);
            // Works on one colour channel. With a white page (255), a seal value of 51 and half
            // coverage this gives 255 * 0.5 + 255 * 0.2 * 0.5 = 153. On black the result stays 0,
            // since multiplying can only darken.
            const auto mix = [a](int b, int s) {
                return int(std::lround(b * (1 - a) + b * (s / 255.0) * a));
            };
            out.setPixel(px, py,
                         qRgb(mix(qRed(base), qRed(ink)), mix(qGreen(base), qGreen(ink)),
                              mix(qBlue(base), qBlue(ink))));
        }
    return out;
}

// The largest difference in any one channel. Taking the maximum keeps a strong change in green and
// blue visible where red hardly moves, as with red ink on white: (255, 255, 255) against (255, 60,
// 60) gives 195.
int Difference(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

// The box of pixels where `image` departs clearly from `plain`.
QRect InkBox(const QImage& image, const QImage& plain) {
    // Starts as a null rectangle, which the union below treats as nothing. If no pixel differs by
    // more than 64 the box stays empty, and callers test for that. The threshold drops the faint
    // rim of smoothed strokes, which differs between renderers.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (Difference(image.pixel(x, y), plain.pixel(x, y)) > 64)
                box |= QRect(x, y, 1, 1);
    return box;
}

// Stamps a one-page file made to `c` and checks the seal's ink against the
// seal's own image laid where asked. A signed file gets the seal as an
// annotation appended to it; an unsigned one in the page content.
void CheckPlacement(const PlaceCase& c, bool signedFile) {
    // Works in three steps: stamp the page, let the program draw the same seal as an image of its
    // own, and compare the rendered page with that image laid at a place computed here. The
    // expected place comes from the case's numbers and the seal's size only, so a mistake in the
    // program's page geometry cannot cancel itself out.
    Folder folder;
    FixtureDocument doc;
    doc.pages = {c.page};
    doc.inheritedRotate = c.inheritedRotate;
    doc.extras = false;
    // The signature field and the flags in the form dictionary go together. The value 3 sets both
    // bits that PDF defines for SigFlags: signatures exist, and the file is to be appended to
    // only.
    doc.signature = signedFile;
    doc.sigFlags = signedFile ? 3 : 0;
    const QString input = folder.pdf(QStringLiteral("in.pdf"), doc);
    const QString output = folder.path(QStringLiteral("out.pdf"));
    QStringList options;
    // A null `at` leaves the option out, so that the program's own default place is what gets
    // measured.
    if (c.at)
        options << QStringLiteral("--at") << QString::fromLatin1(c.at);
    const RenderRun run = Onto(input, options, folder.settings(), output);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    ASSERT_TRUE(QpdfCheckClean(output));
    // Shows which of the two ways the program took. An update keeps every byte of the input at the
    // front of the output; a rewrite does not. Checking it for both values keeps the signed and
    // the unsigned suite from testing the same path.
    ASSERT_EQ(ReadFile(output).startsWith(ReadFile(input)), signedFile);

    // The seal's size from its 96-dpi image, one pixel a seal pixel.
    const QString seal96 = folder.path(QStringLiteral("seal96.png"));
    // The second image is made at the resolution of the page renderings, so it can be laid over
    // them pixel for pixel without scaling.
    const QString seal254 = folder.path(QStringLiteral("seal254.png"));
    ASSERT_EQ(RunRender({folder.settings(), seal96}).exitCode, 0);
    // Transparent, because Composite needs the coverage of each pixel. On an opaque background the
    // white around the strokes could not be told from ink.
    ASSERT_EQ(RunRender({QStringLiteral("--transparent"), QStringLiteral("--dpi"),
                         QString::number(Dpi), folder.settings(), seal254})
                  .exitCode,
              0);
    const QImage small(seal96);
    const QImage seal = QImage(seal254).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(small.isNull());
    ASSERT_FALSE(seal.isNull());
    // At 96 dpi, 96 pixels are one inch or 25.4 mm, so 76 pixels come to about 20.1 mm.
    const double widthMm = small.width() * 25.4 / 96;
    const double heightMm = small.height() * 25.4 / 96;
    // A negative value is the gap between the seal's far side and the page's far edge, so the
    // seal's own width has to be taken off too. With -10 on a page 420 mm wide, a seal 20 mm wide
    // starts at 420 - 10 - 20 = 390. A positive value is the left side itself.
    const double leftMm =
        c.x < 0 || (c.x == 0 && c.at == nullptr) ? c.seenWidthMm - std::abs(c.x) - widthMm : c.x;
    // The same rule for the vertical direction: -12 on a page 297 mm high puts the bottom of the
    // seal 12 mm above the lower edge.
    const double topMm = c.y < 0 ? c.seenHeightMm - std::abs(c.y) - heightMm : c.y;

    // A window around the expected place, 3 mm wider on every side.
    const int margin = 30;
    // For 20 mm the seal starts at pixel 200 and the window at 170. Every case in PlaceCases keeps
    // at least 5 mm from the edges it is measured from, more than the 3 mm margin, so the window
    // does not start before the page does.
    const int left = int(std::lround(leftMm * PixelsPerMm)) - margin;
    const int top = int(std::lround(topMm * PixelsPerMm)) - margin;
    const int width = seal.width() + 2 * margin;
    const int height = seal.height() + 2 * margin;
    // The input is rendered in the same window as the output. Comparing the two leaves only what
    // stamping added, whatever the page itself shows there.
    const QImage plain = RenderWindow(input, c.page.userUnit.value_or(1), left, top, width, height,
                                      folder.path(QStringLiteral("plain")));
    const QImage stamped = RenderWindow(output, c.page.userUnit.value_or(1), left, top, width,
                                        height, folder.path(QStringLiteral("stamped")));
    ASSERT_FALSE(plain.isNull());
    ASSERT_FALSE(stamped.isNull());
    ASSERT_EQ(plain.size(), stamped.size());
    // The window begins one margin above and to the left of the expected place, so within it the
    // seal's corner is at (margin, margin).
    const QImage expected = Composite(plain, seal, margin, margin);

    // Where the ink is: within a pixel, a tenth of a millimetre, of the
    // seal image laid at the expected place.
    const QRect want = InkBox(expected, plain);
    const QRect got = InkBox(stamped, plain);
    // An empty expectation would mean that the seal image itself held no visible ink, and the
    // comparison of the edges would say nothing.
    ASSERT_FALSE(want.isEmpty());
    ASSERT_FALSE(got.isEmpty()) << "no seal in the window";
    // All four edges are compared, not just a corner, so a seal drawn at the right spot but in the
    // wrong size, mirrored or turned is likely to show as well.
    EXPECT_LE(std::abs(got.left() - want.left()), 1) << got.left() << " vs " << want.left();
    EXPECT_LE(std::abs(got.top() - want.top()), 1) << got.top() << " vs " << want.top();
    EXPECT_LE(std::abs(got.right() - want.right()), 1) << got.right() << " vs " << want.right();
    EXPECT_LE(std::abs(got.bottom() - want.bottom()), 1) << got.bottom() << " vs " << want.bottom();

    // And what the ink looks like: two rasterisers differ only along the
    // edges of strokes, so nearly every pixel agrees within 48 of 255.
    qint64 off = 0;
    qint64 total = 0;
    for (int y = 0; y < stamped.height(); ++y)
        for (int x = 0; x < stamped.width(); ++x) {
            ++total;
            if (Difference(stamped.pixel(x, y), expected.pixel(x, y)) > 48)
                ++off;
        }
    // The share is taken over the whole window, margins included. For a window of 260 by 260
    // pixels, 67600 in all, up to 2027 pixels may differ.
    EXPECT_LT(double(off) / double(total), 0.03) << off << " of " << total << " pixels differ";
}

// Two suites with separate fixture classes run the same table, so that a failure names by itself
// whether the content path or the annotation path is at fault.
class OntoPlacement : public ::testing::TestWithParam<PlaceCase> {};

// Unsigned file: the seal has to end up in the page content.
TEST_P(OntoPlacement, TheSealLandsWhereAskedOnThePageAsSeen) {
    CheckPlacement(GetParam(), false);
}

class OntoSignedPlacement : public ::testing::TestWithParam<PlaceCase> {};

// Signed file: the same places, this time reached through the annotation's rectangle and
// appearance.
TEST_P(OntoSignedPlacement, TheAnnotationLandsWhereAskedOnThePageAsSeen) {
    CheckPlacement(GetParam(), true);
}

// Shortens the case table. An empty optional leaves the key out of the page, which is not the same
// as writing its default value: a page without /Rotate can still inherit one.
FixturePage Page(double width, double height, std::optional<int> rotate = {},
                 std::optional<std::vector<double>> crop = {}, std::optional<double> unit = {}) {
    FixturePage page;
    page.width = width;
    page.height = height;
    page.rotate = rotate;
    page.cropBox = crop;
    page.userUnit = unit;
    return page;
}

// Page sizes in points, 1/72 inch: 210 mm / 25.4 * 72 = 595.276. A4's height and A3's width are
// the same 297 mm, hence the same number twice.
constexpr double A4w = 595.276;
constexpr double A4h = 841.890;
constexpr double A3w = 841.890;
constexpr double A3h = 1190.551;

// Each row changes one thing about the page's geometry. The crop box from 100 to 500 and from 150
// to 700 leaves 400 by 550 points, about 141.1 by 194.0 mm, and does not start at the origin. The
// page with a user unit of 2 is given at half size, so it is seen as A4 again.
const PlaceCase PlaceCases[] = {
    PlaceCase{"a4", Page(A4w, A4h), {}, "20,30", 210, 297, 20, 30},
    PlaceCase{"a4Default", Page(A4w, A4h), {}, nullptr, 210, 297, -15, 15},
    PlaceCase{"a3Rotate90FarEdges", Page(A3w, A3h, 90), {}, "-10,-12", 420, 297, -10, -12},
    PlaceCase{"a4Rotate180", Page(A4w, A4h, 180), {}, "25,40", 210, 297, 25, 40},
    PlaceCase{"a4InheritedRotate270", Page(A4w, A4h), 270, "30,-20", 297, 210, 30, -20},
    PlaceCase{"offsetCropBox",
              Page(A4w, A4h, {}, std::vector<double>{100, 150, 500, 700}),
              {},
              "-5,5",
              400 / (72 / 25.4),
              550 / (72 / 25.4),
              -5,
              5},
    PlaceCase{"userUnit2", Page(A4w / 2, A4h / 2, {}, {}, 2.0), {}, "20,-30", 210, 297, 20, -30}};

// Shared by both suites, so that a place has the same name in each and the two results can be set
// side by side.
const auto PlaceCaseName = [](const ::testing::TestParamInfo<PlaceCase>& info) {
    return std::string(info.param.name);
};

INSTANTIATE_TEST_SUITE_P(Pages, OntoPlacement, ::testing::ValuesIn(PlaceCases), PlaceCaseName);
INSTANTIATE_TEST_SUITE_P(Pages, OntoSignedPlacement, ::testing::ValuesIn(PlaceCases),
                         PlaceCaseName);

// --- A page that leaves a q open -----------------------------------------------

// A page whose content leaves saves open, or restores more than it saves:
// the seal must land where it lands on a balanced page, the content before
// the page's must save once for each Q too many, and the content that
// draws the seal must close the q left open first.
struct OpenSaveCase {
    // One way of leaving saves and restores out of balance, with the two counts that a reader of
    // the streams should arrive at.
    const char* name;
    // Several entries become an array of streams. A viewer reads them as one run of operators, so
    // a q in the first still counts after the last.
    std::vector<QByteArray> streams; // the page's content streams
    // The nested case has four q and one Q, which leaves 3. In the inline image case a 4 by 1 grey
    // image at 8 bits takes four bytes, the data "Q Q ", so only the Q after EI closes anything
    // and one of two stays open.
    int open;                        // the q it leaves without a Q
    // Counts each Q that finds nothing to restore at the point where it stands. A q that comes
    // later in the content does not make up for it, so a page can have both counts above zero.
    int unopened = 0;                // the Q it has without a q
};

class OntoOpenSave : public ::testing::TestWithParam<OpenSaveCase> {};

// The one-page fixture with `streams` as its content, one stream given as a
// stream, more as an array.
QString WithContent(const Folder& folder, const QString& name,
                    const std::vector<QByteArray>& streams) {
    // The fixture is built first and then changed through libqpdf, as the content streams here
    // have to be placed byte for byte.
    FixtureDocument doc;
    doc.extras = false;
    // Written under another name than the result. libqpdf fetches objects from its source file
    // while the writer is at work, so reading and writing the same file would destroy what is
    // still to be read.
    const QString plain = folder.pdf(name + QStringLiteral(".plain.pdf"), doc);
    QPDF pdf;
    pdf.processFile(QFile::encodeName(plain).constData());
    QPDFObjectHandle page = QPDFPageDocumentHelper(pdf).getAllPages().front().getObjectHandle();
    QPDFObjectHandle contents = QPDFObjectHandle::newArray();
    for (const QByteArray& stream : streams)
        contents.appendItem(pdf.newStream(stream.toStdString()));
    // With one stream /Contents points to the stream itself, with more it is the array. Both forms
    // are valid PDF, and the program has to handle either.
    page.replaceKey("/Contents", streams.size() == 1 ? contents.getArrayItem(0) : contents);
    const QString file = folder.path(name);
    // The writer keeps the name's pointer until it writes.
    const QByteArray native = QFile::encodeName(file);
    QPDFWriter writer(pdf, native.constData());
    writer.write();
    return file;
}

// The box of the seal's red ink on the whole first page at 254 dpi.
QRect RedInk(const QString& pdf, const QString& prefix) {
    // An A4 page of 210 by 297 mm is 2100 by 2970 pixels at ten pixels a millimetre. Looking at
    // the whole page finds the seal even when it has landed somewhere else.
    const QImage page = RenderWindow(pdf, 1, 0, 0, 2100, 2970, prefix);
    QRect box;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            // Red has to exceed both other channels by more than 100. White gives 0 and the blue
            // squares of the test pages a negative value, so neither is taken for ink.
            const QRgb p = page.pixel(x, y);
            if (qRed(p) - std::max(qGreen(p), qBlue(p)) > 100)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

// The first or the last content stream of the stamped page.
std::string EdgeStream(const QString& path, bool last) {
    // Reads the stream from the array as written, without going through getPageContents, so that
    // it can compare the exact bytes the program put around the page.
    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData());
    QPDFObjectHandle contents =
        QPDFPageDocumentHelper(pdf).getAllPages().front().getObjectHandle().getKey("/Contents");
    // A page whose content is still a single stream has not been wrapped. The empty result makes
    // the caller's comparison fail with a clear difference.
    if (!contents.isArray() || contents.getArrayNItems() == 0)
        return {};
    // qpdf_dl_all asks for every filter that libqpdf knows to be undone, so the text can be
    // compared whatever compression the writer chose.
    const std::shared_ptr<Buffer> data =
        contents.getArrayItem(last ? contents.getArrayNItems() - 1 : 0).getStreamData(qpdf_dl_all);
    return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

// Uses a stamped page with balanced content as the measure and compares each odd page with it,
// first by the text of the streams around the content, then by where the ink shows up in a
// rendering.
TEST_P(OntoOpenSave, TheSealLandsAsOnABalancedPage) {
    const OpenSaveCase& c = GetParam();
    Folder folder;
    FixtureDocument balanced;
    balanced.extras = false;
    const QString reference = folder.pdf(QStringLiteral("balanced.pdf"), balanced);
    const QString referenceOut = folder.path(QStringLiteral("balanced-out.pdf"));
    ASSERT_EQ(Onto(reference, {}, folder.settings(), referenceOut).exitCode, 0);
    const QRect want = RedInk(referenceOut, folder.path(QStringLiteral("want")));
    ASSERT_FALSE(want.isEmpty());
    // The page must have no red of its own, otherwise the box would measure more than the seal.
    ASSERT_TRUE(RedInk(reference, folder.path(QStringLiteral("none"))).isEmpty());

    const QString input = WithContent(folder, QStringLiteral("in.pdf"), c.streams);
    const QString output = folder.path(QStringLiteral("out.pdf"));
    const RenderRun run = Onto(input, {}, folder.settings(), output);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.toStdString();
    EXPECT_TRUE(QpdfCheckClean(output));
    // The program's own q in front of the page needs one Q as well, hence one more than `open`.
    // With one q left open the stream has to begin with a line break, then Q, Q and the seal's own
    // q on lines of their own.
    std::string closes = "\n";
    for (int i = 0; i <= c.open; ++i)
        closes += "Q\n";
    const std::string closer = EdgeStream(output, true);
    // Two characters more than the closing part are compared, namely "q" and its line end. This
    // catches a surplus Q, which would stand where the q is expected.
    EXPECT_EQ(closer.substr(0, closes.size() + 2), closes + "q\n") << closer;
    std::string opens;
    // A balanced page gets the single q. In the case with an extra Q at the start there are two:
    // the page's Q uses up one, its two open q raise the depth to 3, and the three Q of the
    // closing stream bring it back to 0.
    for (int i = 0; i <= c.unopened; ++i)
        opens += "q\n";
    EXPECT_EQ(EdgeStream(output, false), opens);

    // Within half a millimetre, five pixels, of the balanced page's seal.
    const QRect got = RedInk(output, folder.path(QStringLiteral("got")));
    // Without this check a missing seal would show only as a set of odd numbers in the comparisons
    // below.
    ASSERT_FALSE(got.isEmpty()) << "no seal on the page";
    EXPECT_LE(std::abs(got.left() - want.left()), 5) << got.left() << " vs " << want.left();
    EXPECT_LE(std::abs(got.top() - want.top()), 5) << got.top() << " vs " << want.top();
    EXPECT_LE(std::abs(got.right() - want.right()), 5) << got.right() << " vs " << want.right();
    EXPECT_LE(std::abs(got.bottom() - want.bottom()), 5) << got.bottom() << " vs " << want.bottom();
}

// Blue squares (no red ink) drawn in the shifted space. A q left open
// after a cm at the outer level makes the seal's Q restore the shifted
// space; the strings and the inline image's data hold Q that are no
// operators.
const OpenSaveCase OpenSaveCases[] = {
    {"balanced", {"1 0 0 1 100 100 cm q 0 0 1 rg 0 0 50 50 re f Q"}, 0},
    {"openAroundCm", {"q 1 0 0 1 100 100 cm 0 0 1 rg 0 0 50 50 re f"}, 1},
    {"openAfterCm", {"1 0 0 1 100 100 cm q 0 0 1 rg 0 0 50 50 re f"}, 1},
    {"nested", {"q 1 0 0 1 100 100 cm q q 2 0 0 2 0 0 cm q Q 0 0 1 rg 0 0 20 20 re f"}, 3},
    // Its first Q would pop the q put before the page's content.
    {"extraQFirst", {"Q 1 0 0 1 100 100 cm q q 0 0 1 rg 0 0 50 50 re f"}, 2, 1},
    {"severalStreams",
     {"1 0 0 1 100 100 cm q", "0 0 1 rg 0 0 50 50 re f", "BT /F1 14 Tf 0 0 Td (Q Q) Tj ET"},
     1},
    {"inlineImage",
     {"1 0 0 1 100 100 cm q q 50 0 0 50 0 0 cm BI /W 4 /H 1 /BPC 8 /CS /G ID Q Q  EI Q"},
     1},
};

// The page content moves its space by 100 points, or about 35 mm, and in one case also doubles it.
// A seal drawn in such a space misses the tolerance of half a millimetre by far, so the rendering
// settles what the operator counts only suggest.
INSTANTIATE_TEST_SUITE_P(Pages, OntoOpenSave, ::testing::ValuesIn(OpenSaveCases),
                         [](const ::testing::TestParamInfo<OpenSaveCase>& info) {
                             return std::string(info.param.name);
                         });

// --- Encryption, cross-reference streams, damage --------------------------------

QString Qpdf(const QStringList& args) {
    // Returns nothing on success and the error text otherwise, so a caller can compare with an
    // empty string and see the reason when it fails. qpdf ends with 3 when it did the work but had
    // warnings, which is accepted here.
    const ToolRun run = RunTool(QStringLiteral("qpdf"), args);
    return run.exitCode == 0 || run.exitCode == 3 ? QString() : QString::fromUtf8(run.errors);
}

// Uses one fixed name, so a second call in the same folder replaces the first password. The path
// is the same each time; write the file just before the run that reads it.
QString PasswordFile(const Folder& folder, const QByteArray& password) {
    const QString file = folder.path(QStringLiteral("password.txt"));
    WriteFile(file, password + "\n");
    return file;
}

// First tries the file without a password, then with the user password, and finally compares what
// qpdf reports about the encryption before and after. The user password is enough here, as the
// file was made without limits on changes.
TEST(OntoEncrypted, AnAes256FileStaysEncryptedWithTheSameSettings) {
    Folder folder;
    const QString plain = folder.pdf(QStringLiteral("plain.pdf"), Pages(2));
    const QString input = folder.path(QStringLiteral("in.pdf"));
    ASSERT_EQ(
        Qpdf({QStringLiteral("--encrypt"), QStringLiteral("user-pw"), QStringLiteral("owner-pw"),
              QStringLiteral("256"), QStringLiteral("--"), plain, input}),
        QString());
    const QString output = folder.path(QStringLiteral("out.pdf"));

    const RenderRun locked = Onto(input, {}, folder.settings(), output);
    EXPECT_EQ(locked.exitCode, 1);
    EXPECT_TRUE(locked.errors.contains(QStringLiteral("--password-file")))
        << locked.errors.toStdString();
    // A refusal must come before the output is created, not leave an empty file behind.
    EXPECT_FALSE(QFileInfo::exists(output));

    // The password goes in through a file and not as an argument, where other users of the machine
    // could read it in the process list.
    const RenderRun run =
        Onto(input, {QStringLiteral("--password-file"), PasswordFile(folder, "user-pw")},
             folder.settings(), output);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(QpdfCheckClean(output, "user-pw"));
    EXPECT_EQ(PdfText(output, "user-pw"), PdfText(input, "user-pw"));
    // Reading the output needs the user password as well, which by itself shows that the file did
    // not come out in the clear.
    EXPECT_EQ(Inspect(output, "user-pw").stampedPages, std::set<int>{1});
    // The same encryption: AES-256 (R6), opened by the same two passwords.
    const auto encryption = [](const QString& file, const char* password) {
        return RunTool(QStringLiteral("qpdf"),
                       {QStringLiteral("--show-encryption"),
                        QStringLiteral("--password=") + QLatin1String(password), file})
            .out;
    };
    const QByteArray shown = encryption(output, "owner-pw");
    EXPECT_TRUE(shown.contains("R = 6")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("AESv3")) << shown.toStdString();
    // Compares the complete report, which also covers the permissions and not just the algorithm
    // named in the two checks above.
    EXPECT_EQ(shown, encryption(input, "owner-pw"));
    // With --requires-password qpdf answers by its exit code: 0 means that the file needs a
    // password other than the one given, and none was given.
    EXPECT_EQ(
        RunTool(QStringLiteral("qpdf"), {QStringLiteral("--requires-password"), output}).exitCode,
        0)
        << "the output opens without a password";
}

// The file opens without a password, so the program can read it and still has to notice that its
// permissions forbid the change. The second run gives the owner password, which lifts that limit.
TEST(OntoEncrypted, AFileThatForbidsChangesNeedsItsOwnerPassword) {
    Folder folder;
    const QString plain = folder.pdf(QStringLiteral("plain.pdf"), Pages(1));
    const QString input = folder.path(QStringLiteral("in.pdf"));
    // No user password: anyone may open it, nobody may change it.
    ASSERT_EQ(Qpdf({QStringLiteral("--encrypt"), QString(), QStringLiteral("owner-pw"),
                    QStringLiteral("256"), QStringLiteral("--modify=none"), QStringLiteral("--"),
                    plain, input}),
              QString());
    const QString output = folder.path(QStringLiteral("out.pdf"));
    const QByteArray before = Sha256(input);

    const RenderRun refused = Onto(input, {}, folder.settings(), output);
    EXPECT_EQ(refused.exitCode, 1);
    // One line end means one message: the refusal must not come with a list of library warnings.
    EXPECT_EQ(refused.errors.count(QLatin1Char('\n')), 1) << refused.errors.toStdString();
    EXPECT_TRUE(refused.errors.contains(QStringLiteral("owner password")))
        << refused.errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(output));

    // Now the same input and options with the owner password, so the password is the one thing
    // that can turn the refusal into success.
    const RenderRun owner =
        Onto(input, {QStringLiteral("--password-file"), PasswordFile(folder, "owner-pw")},
             folder.settings(), output);
    ASSERT_EQ(owner.exitCode, 0) << owner.errors.toStdString();
    EXPECT_TRUE(QpdfCheckClean(output));
    const QByteArray shown =
        RunTool(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), output}).out;
    // Stamping as the owner must not loosen the file: anyone who opens the result without the
    // owner password meets the same restriction as before.
    EXPECT_TRUE(shown.contains("modify other: not allowed")) << shown.toStdString();
    EXPECT_EQ(Sha256(input), before);
}

// Stamps every page of a file that has its objects packed in object streams and checks that the
// layout survives the rewrite.
TEST(OntoStreams, AFileWithCrossReferenceStreamsKeepsThem) {
    Folder folder;
    const QString plain = folder.pdf(QStringLiteral("plain.pdf"), Pages(3));
    const QString input = folder.path(QStringLiteral("in.pdf"));
    ASSERT_EQ(Qpdf({QStringLiteral("--object-streams=generate"), plain, input}), QString());
    // Makes sure that qpdf really produced a cross-reference stream; otherwise the checks on the
    // output would test the ordinary layout.
    ASSERT_TRUE(ReadFile(input).contains("/XRef"));
    const QString output = folder.path(QStringLiteral("out.pdf"));
    const RenderRun run =
        Onto(input, {QStringLiteral("--page"), QStringLiteral("all")}, folder.settings(), output);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(QpdfCheckClean(output));
    EXPECT_TRUE(ReadFile(output).contains("/XRef"));
    // The output must not carry a classic table next to the stream either, which is why both are
    // looked for.
    EXPECT_FALSE(ReadFile(output).contains("\nxref\n"));
    EXPECT_EQ(PdfText(output), PdfText(input));
    EXPECT_EQ(Inspect(output).stampedPages, (std::set<int>{1, 2, 3}));
}

TEST(OntoDamage, ARepairableFileIsRepairedWithOneWarning) {
    Folder folder;
    const QString input = folder.path(QStringLiteral("in.pdf"));
    // "startxref" and its line end are ten characters, so the three bytes replaced are the first
    // digits of the offset. The length of the file stays the same; just the pointer to the table
    // becomes wrong.
    QByteArray bytes = BuildPdf(Pages(2));
    // A cross-reference table that points nowhere: qpdf rebuilds it.
    bytes.replace(bytes.indexOf("startxref\n") + 10, 3, "999");
    ASSERT_TRUE(WriteFile(input, bytes));
    const QString output = folder.path(QStringLiteral("out.pdf"));
    const RenderRun run = Onto(input, {}, folder.settings(), output);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // Rebuilding the table may raise several complaints inside the library, but the user is to see
    // a single line.
    EXPECT_EQ(run.errors.count(QLatin1Char('\n')), 1) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("warning"))) << run.errors.toStdString();
    EXPECT_TRUE(QpdfCheckClean(output));
    // The repair belongs in the output. The damaged input has to keep its wrong offset.
    EXPECT_EQ(ReadFile(input), bytes);
    // Text from the second page shows that the rebuilt table found the objects of both pages, not
    // just of the one that was stamped.
    EXPECT_TRUE(PdfText(output).contains("Page 2 of the test document"));
}

// --- Refusals: one line, input untouched, no output ----------------------------------

struct RefusalCase {
    const char* name;
    // A function and not a path, because the table is built before any test runs and the folder
    // exists only inside the test body.
    std::function<QString(const Folder&)> makeInput; // the input's path
    // The text FOLDER stands for the test's folder, for the same reason: its path is not known
    // when the table is built.
    QStringList options;
    // 1 stands for a file or password that cannot be used, 2 for a command line that is wrong
    // whatever the file holds.
    int exitCode;
    // A part of the message, enough to tell this refusal from the others. The whole line also
    // holds the path of the input, which changes from run to run.
    const char* says;
};

class OntoRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Puts an older file at the output path before each run. The refusal must then leave both files
// byte for byte as they were, and the folder without a temporary file.
TEST_P(OntoRefusal, OneLineNoOutputAndTheInputUnchanged) {
    const RefusalCase& c = GetParam();
    Folder folder;
    const QString input = c.makeInput(folder);
    const QByteArray before = ReadFile(input);
    const QString output = folder.path(QStringLiteral("out.pdf"));
    const QByteArray old = "an older file";
    ASSERT_TRUE(WriteFile(output, old));
    QStringList options = c.options;
    // Replaces the placeholder in this test's own copy of the options, as the case itself is
    // shared and constant.
    options.replaceInStrings(QStringLiteral("FOLDER"), folder.root());
    const RenderRun run = Onto(input, options, folder.settings(), output);
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors.toStdString();
    EXPECT_EQ(run.errors.count(QLatin1Char('\n')), 1) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QLatin1String(c.says))) << run.errors.toStdString();
    // A refusal speaks on standard error alone. Anything on standard output could be taken for a
    // document by a program reading from a pipe.
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(ReadFile(input), before);
    EXPECT_EQ(ReadFile(output), old);
    // The program's temporary files have names that begin with a dot, so the listing has to
    // include hidden ones to see them.
    EXPECT_EQ(QDir(folder.root()).entryList(QDir::Files | QDir::Hidden).filter(".tmp"),
              QStringList());
}

// For inputs that are not made from a FixtureDocument. Writes the bytes as they are, under the
// name in.pdf.
QString Write(const Folder& folder, const QByteArray& bytes) {
    const QString path = folder.path(QStringLiteral("in.pdf"));
    WriteFile(path, bytes);
    return path;
}

// A document with a signature field and the given SigFlags. With 0 the flags do not announce the
// signature, and the field alone has to give it away.
FixtureDocument Signed(int flags) {
    FixtureDocument doc;
    doc.extras = false;
    doc.signature = true;
    doc.sigFlags = flags;
    return doc;
}

// Certified with DocMDP but carrying no SigFlags: P 1 allows no changes, 2
// form filling and signing, 3 annotations too; without P it counts as 2.
FixtureDocument Certified(std::optional<int> p) {
    // The dictionary is put into the catalog as text. With p = 3 the parameters contain "/P 3";
    // with an empty p the key is left out altogether, which the refusal for a certification
    // without P depends on.
    FixtureDocument doc;
    doc.extras = false;
    doc.catalogKeys = "/Perms << /DocMDP << /Type /Sig /Filter /Adobe.PPKLite /Reference [<< "
                      "/Type /SigRef /TransformMethod /DocMDP /TransformParams << " +
                      (p ? "/P " + QByteArray::number(*p) : QByteArray()) + " /V /1.2 >> >>] >> >>";
    return doc;
}

// A signed file whose cross-reference table points nowhere, or that is
// encrypted: an update on top of either would not keep its signature.
QString SignedDamaged(const Folder& f) {
    // The same change as in the test for a repairable file: the first digits of the offset after
    // startxref. Without a signature this damage is repaired with a warning; the signature turns
    // it into a refusal.
    QByteArray bytes = BuildPdf(Signed(3));
    bytes.replace(bytes.indexOf("startxref\n") + 10, 3, "999");
    return Write(f, bytes);
}

// The user password is empty, so the file can be opened and read. The refusal therefore has to
// come from signature and encryption together and not from a missing password.
QString SignedEncrypted(const Folder& f) {
    const QString plain = f.pdf("plain.pdf", Signed(3));
    const QString in = f.path(QStringLiteral("in.pdf"));
    Qpdf({QStringLiteral("--encrypt"), QString(), QStringLiteral("owner"), QStringLiteral("256"),
          QStringLiteral("--"), plain, in});
    return in;
}

// A page 4 in a file of three pages gives exit code 1, as only the file can show that it is wrong.
// Page 0, the range 3-2 and the position "10;20" are wrong for any file and give 2. The same holds
// for --dpi, which belongs to image output.
INSTANTIATE_TEST_SUITE_P(
    Inputs, OntoRefusal,
    ::testing::Values(
        RefusalCase{"notAPdf",
                    [](const Folder& f) { return Write(f, "[Par]\r\nKFX=1\r\n"); },
                    {},
                    1,
                    "not a PDF"},
        RefusalCase{"empty", [](const Folder& f) { return Write(f, ""); }, {}, 1, "not a PDF"},
        RefusalCase{"truncatedToItsHead",
                    [](const Folder& f) { return Write(f, BuildPdf(Pages(2)).left(300)); },
                    {},
                    1,
                    "not a PDF"},
        RefusalCase{"missing",
                    [](const Folder& f) { return f.path(QStringLiteral("none.pdf")); },
                    {},
                    1,
                    "no such file"},
        RefusalCase{"aFolder",
                    [](const Folder& f) {
                        // A folder whose name ends in .pdf, so the name gives no hint and the
                        // program has to look at what kind of file it is.
                        QDir(f.root()).mkdir(QStringLiteral("dir.pdf"));
                        return f.path(QStringLiteral("dir.pdf"));
                    },
                    {},
                    1,
                    "not a regular file"},
        RefusalCase{"pageOutOfRange",
                    [](const Folder& f) { return f.pdf("in.pdf", Pages(3)); },
                    {QStringLiteral("--page"), QStringLiteral("4")},
                    1,
                    "no page 4"},
        RefusalCase{"rangeOutOfRange",
                    [](const Folder& f) { return f.pdf("in.pdf", Pages(3)); },
                    {QStringLiteral("--page"), QStringLiteral("2-9")},
                    1,
                    "no page 9"},
        RefusalCase{"sealOffThePage",
                    [](const Folder& f) { return f.pdf("in.pdf", Pages(1)); },
                    {QStringLiteral("--at"), QStringLiteral("200,10")},
                    1,
                    "does not fit"},
        RefusalCase{"certifiedNoChanges",
                    [](const Folder& f) { return f.pdf("in.pdf", Certified(1)); },
                    {},
                    1,
                    "certification that allows no annotations"},
        RefusalCase{"certifiedFormFillingOnly",
                    [](const Folder& f) { return f.pdf("in.pdf", Certified(2)); },
                    {},
                    1,
                    "certification that allows no annotations"},
        RefusalCase{"certifiedWithoutP",
                    [](const Folder& f) { return f.pdf("in.pdf", Certified({})); },
                    {},
                    1,
                    "certification that allows no annotations"},
        RefusalCase{"signedDamaged", SignedDamaged, {}, 1, "signed and damaged"},
        RefusalCase{"signedEncrypted", SignedEncrypted, {}, 1, "signed and encrypted"},
        RefusalCase{"wrongPassword",
                    [](const Folder& f) {
                        const QString plain = f.pdf("plain.pdf", Pages(1));
                        const QString in = f.path(QStringLiteral("in.pdf"));
                        // The file needs the password "right" to open. The password file written
                        // below holds another one, under the name that the option FOLDER/pw turns
                        // into.
                        Qpdf({QStringLiteral("--encrypt"), QStringLiteral("right"),
                              QStringLiteral("owner"), QStringLiteral("256"), QStringLiteral("--"),
                              plain, in});
                        WriteFile(f.path(QStringLiteral("pw")), "wrong\n");
                        return in;
                    },
                    {QStringLiteral("--password-file"), QStringLiteral("FOLDER/pw")},
                    1,
                    "password is wrong"},
        RefusalCase{"unreadablePasswordFile",
                    [](const Folder& f) { return f.pdf("in.pdf", Pages(1)); },
                    {QStringLiteral("--password-file"), QStringLiteral("FOLDER/none")},
                    1,
                    "cannot read the password"},
        RefusalCase{"badPage",
                    [](const Folder& f) { return f.pdf("in.pdf", Pages(1)); },
                    {QStringLiteral("--page"), QStringLiteral("0")},
                    2,
                    "--page"},
        RefusalCase{"backwardsRange",
                    [](const Folder& f) { return f.pdf("in.pdf", Pages(3)); },
                    {QStringLiteral("--page"), QStringLiteral("3-2")},
                    2,
                    "--page"},
        RefusalCase{"badPosition",
                    [](const Folder& f) { return f.pdf("in.pdf", Pages(1)); },
                    {QStringLiteral("--at"), QStringLiteral("10;20")},
                    2,
                    "--at"},
        RefusalCase{"imageOption",
                    [](const Folder& f) { return f.pdf("in.pdf", Pages(1)); },
                    {QStringLiteral("--dpi"), QStringLiteral("300")},
                    2,
                    "--onto"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// Copies of the program and its module in the test's folder, for a run as
// another user: the build tree may lie in a private home that user cannot
// enter. Empty when they could not be made.
QString ReachableRender(const Folder& folder) {
    // The check for an existing copy lets a test ask for the path more than once. The module goes
    // next to the program, so that the pair can be used outside the build tree.
    const QString render = folder.path(QStringLiteral("sealora-render"));
    if (!QFile::exists(render) && (!QFile::copy(QStringLiteral(SEALORA_RENDER_EXE), render) ||
                                   !QFile::copy(QStringLiteral(SEALORA_ONTO_MODULE),
                                                folder.path(QStringLiteral("libsealora_onto.so")))))
        return {};
    return render;
}

// Three ways in which writing can fail, each with its own set-up: a path through folders that do
// not exist, a folder without write permission, and a file size limit in place of a full disk.
TEST(OntoOutput, MissingFolderUnwritableFolderAndFullDiskLeaveNothingBehind) {
    Folder folder;
    const QString input = folder.pdf(QStringLiteral("in.pdf"), Pages(2));
    const RenderRun missing =
        Onto(input, {}, folder.settings(), folder.path(QStringLiteral("no/such/out.pdf")));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.errors.contains(QStringLiteral("cannot write")))
        << missing.errors.toStdString();

    // A folder of mode 0555. Root ignores permissions, so its refused write
    // runs as nobody, from copies of the program and its module that nobody
    // reaches (the build tree may lie in a private home).
    {
        // QTemporaryDir makes its folder for the owner alone. Another user needs to be able to
        // enter it and to read the input and the settings, or the run would fail for the wrong
        // reason.
        for (const QString& path : {folder.root(), input, folder.settings()})
            QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ReadOther |
                                            QFileDevice::ExeOther);
        const QString render = ReachableRender(folder);
        ASSERT_FALSE(render.isEmpty());
        const QString locked = folder.path(QStringLiteral("locked"));
        ASSERT_TRUE(QDir().mkdir(locked));
        // Read and enter for everyone, write for nobody, not even for the owner. That is enough
        // for an ordinary user, who owns the folder here.
        ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner |
                                                      QFile::ReadGroup | QFile::ExeGroup |
                                                      QFile::ReadOther | QFile::ExeOther));
        // The command an ordinary user would run. For root it gets setpriv and its options put in
        // front, so the arguments of the program itself are the same in both cases.
        QStringList command{render, QStringLiteral("--onto"), input, folder.settings(),
                            locked + QStringLiteral("/out.pdf")};
        // It is the effective user that file permissions are checked against. Group and
        // supplementary groups are dropped too, as any of them could still grant access.
        if (geteuid() == 0) {
            const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            ASSERT_FALSE(setpriv.isEmpty()) << "running as root needs setpriv (util-linux)";
            command =
                QStringList{setpriv, QStringLiteral("--reuid=65534"),
                            QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")} +
                command;
        }
        // Started directly, because the program to run is either the copy or setpriv and not the
        // one from the build tree. The first entry is the executable, the rest are its arguments.
        QProcess process;
        process.start(command.first(), command.mid(1));
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 1);
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        EXPECT_TRUE(errors.contains(QStringLiteral("cannot write"))) << errors.toStdString();
        EXPECT_TRUE(QDir(locked).isEmpty());
        QFile::setPermissions(locked, QFile::permissions(locked) | QFile::WriteOwner);
    }

    // A disk that takes 2000 bytes a file: the old output stays whole.
    const QString output = folder.path(QStringLiteral("full.pdf"));
    // The old file is below the limit and the stamped one above it, as the seal's objects alone
    // take about 3 kB. The failure therefore comes while the new content is being written, when a
    // careless writer would already have cut the old file short.
    const QByteArray old(1500, 'o');
    ASSERT_TRUE(WriteFile(output, old));
    // Going over RLIMIT_FSIZE sends SIGXFSZ, which ends a process by default. Ignored, it lets the
    // write fail with an error that the program has to report, and an ignored signal stays ignored
    // across exec.
    const RenderRun full = Onto(input, {}, folder.settings(), output, [] {
        ::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are the same, so the program cannot raise its limit again.
        const rlimit limit{2000, 2000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_TRUE(full.errors.contains(QStringLiteral("cannot write"))) << full.errors.toStdString();
    EXPECT_EQ(ReadFile(output), old);
}

#ifdef SEALORA_STRACE
// The stamped document goes straight into a temporary beside the output: a
// real SIGKILL while it is written, or just before it is synced, leaves the
// old output whole and at most that temporary, which the next run removes.
TEST(OntoOutput, AKillWhileTheOutputIsWrittenLeavesTheOldOneWhole) {
    // Each pass kills a run at a chosen system call, looks at what is left, and then lets an
    // ordinary run finish to see that it cleans up.
    Folder folder;
    // About 4 MB, so that the output is written in several pieces.
    FixtureDocument doc = Pages(400);
    // 400 pages with 10000 bytes of padding each make the 4 MB. The padding sits in a key of the
    // page dictionary that PDF does not define, so it does not change how the pages look.
    for (FixturePage& page : doc.pages)
        page.extraKeys = "/SealoraTestPadding (" + QByteArray(10000, 'p') + ")";
    const QString input = folder.pdf(QStringLiteral("in.pdf"), doc);
    const QString output = folder.path(QStringLiteral("out.pdf"));
    const QByteArray old = BuildPdf(Pages(1));
    // Taken before the output exists. The folder may hold one file more than this once the second
    // run is done, and that file is the output.
    const QStringList before = QDir(folder.root()).entryList(QDir::Files | QDir::Hidden);
    // strace counts the calls and sends the signal at the given one: the second write, when part
    // of the document may already be out, and the first fsync, when the document is written but
    // not yet secured.
    const std::pair<const char*, int> kills[] = {{"write", 2}, {"fsync", 1}};
    for (const auto& [syscall, when] : kills) {
        // Puts the old file back for each pass, as the successful run at the end of the previous
        // one has replaced it.
        ASSERT_TRUE(WriteFile(output, old));
        QProcess killed;
        // -f follows threads and child processes too, and the trace itself goes to /dev/null,
        // since only the injected signal matters.
        killed.start(QStringLiteral(SEALORA_STRACE),
                     {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                      QStringLiteral("/dev/null"), QStringLiteral("-e"),
                      QStringLiteral("inject=%1:signal=SIGKILL:when=%2")
                          .arg(QLatin1String(syscall))
                          .arg(when),
                      QStringLiteral(SEALORA_RENDER_EXE), QStringLiteral("--onto"), input,
                      QStringLiteral("--page"), QStringLiteral("all"), folder.settings(), output});
        ASSERT_TRUE(killed.waitForFinished(60000));
        EXPECT_EQ(ReadFile(output), old) << syscall;
        const QStringList left = QDir(folder.root()).entryList(QDir::Files | QDir::Hidden);
        // The name is a dot, "sealora", two numbers and .tmp. Exactly one such file is expected:
        // none would mean that the kill came too early or too late to test anything.
        QStringList temporaries =
            left.filter(QRegularExpression(QStringLiteral(R"(^\.sealora-\d+-\d+\.tmp$)")));
        EXPECT_EQ(temporaries.size(), 1) << syscall << " " << left.join(u' ').toStdString();

        const RenderRun again = Onto(input, {}, folder.settings(), output);
        ASSERT_EQ(again.exitCode, 0) << again.errors.toStdString();
        EXPECT_TRUE(QpdfCheckClean(output));
        // Counts instead of naming: the listing before plus out.pdf. A temporary left over from
        // the killed run would make it one too many.
        EXPECT_EQ(QDir(folder.root()).entryList(QDir::Files | QDir::Hidden).size(),
                  before.size() + 1)
            << QDir(folder.root()).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString();
    }
}
#endif

// An existing output that may be written in a folder that may not be
// changed: written in place, a kill midway would leave a torn PDF for every
// reader, so the run is refused naming the folder, and the old file stays
// whole. Root ignores permissions, so there the run is uid 65534's.
TEST(OntoOutput, AnOutputWhoseFolderCannotBeChangedIsRefusedNotWrittenInPlace) {
    Folder folder;
    const QString input = folder.pdf(QStringLiteral("in.pdf"), Pages(2));
    // The output has a folder of its own, so that its permissions can be taken away while the
    // input and the settings stay reachable.
    const QString outputs = folder.path(QStringLiteral("outputs"));
    ASSERT_TRUE(QDir().mkdir(outputs));
    const QString output = outputs + QStringLiteral("/out.pdf");
    const QByteArray old = BuildPdf(Pages(1));
    ASSERT_TRUE(WriteFile(output, old));
    // Anyone may write the file itself. That leaves the folder as the one obstacle, and a program
    // that just opened the output for writing would succeed and fail this test.
    ASSERT_EQ(::chmod(QFile::encodeName(output).constData(), 0666), 0);
    // As in the test for the locked folder: the other user must be able to reach the input and the
    // settings.
    for (const QString& path : {folder.root(), input, folder.settings()})
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ReadOther |
                                        QFileDevice::ExeOther);
    // Set after the old output has been put in place, as nothing can be added to the folder from
    // here on.
    ASSERT_EQ(::chmod(QFile::encodeName(outputs).constData(), 0555), 0);

    // Left empty for an ordinary user and filled with setpriv for root, so that the program and
    // its arguments can be appended in both cases.
    QStringList command;
    if (::geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        ASSERT_FALSE(setpriv.isEmpty()) << "running as root needs setpriv (util-linux)";
        command << setpriv << QStringLiteral("--reuid=65534") << QStringLiteral("--regid=65534")
                << QStringLiteral("--clear-groups");
    }
    const QString render = ReachableRender(folder);
    ASSERT_FALSE(render.isEmpty());
    command << render << QStringLiteral("--onto") << input << folder.settings() << output;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The message is compared word for word further down, so the language must not depend on who
    // runs the test.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(env);
    process.start(command.front(), command.mid(1));
    // The folder gets its write permission back right after the run. Without it an ordinary user
    // could not delete out.pdf, and the temporary folder would stay behind.
    ASSERT_TRUE(process.waitForFinished(60000));
    ::chmod(QFile::encodeName(outputs).constData(), 0755);
    EXPECT_EQ(process.exitCode(), 1);
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(errors.contains(QStringLiteral("sealora-render: %1: cannot write: the folder %2 "
                                               "is not writable\n")
                                    .arg(output, outputs)))
        << errors.toStdString();
    EXPECT_EQ(ReadFile(output), old);
    // Listed with hidden files, so that a temporary made next to the output would be seen as well.
    EXPECT_EQ(QDir(outputs).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("out.pdf")});
}

// The bytes caught from standard output are saved to a file and examined like any other output. A
// message mixed in among them would break the document.
TEST(OntoOutput, DashWritesTheStampedFileToStandardOutput) {
    Folder folder;
    const QString input = folder.pdf(QStringLiteral("in.pdf"), Pages(2));
    const RenderRun run = Onto(input, {}, folder.settings(), QStringLiteral("-"));
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QString saved = folder.path(QStringLiteral("saved.pdf"));
    ASSERT_TRUE(WriteFile(saved, run.out));
    EXPECT_TRUE(QpdfCheckClean(saved));
    EXPECT_EQ(Inspect(saved).stampedPages, std::set<int>{1});

    // Standard output by its other name, sent to a file with no .pdf in its
    // name, is no name that hides a PDF.
    const QString sent = folder.path(QStringLiteral("sent"));
    // The last argument sends the program's standard output to a file, so /dev/stdout leads to a
    // name without .pdf. The rule that an output name must end in .pdf, tested further down, must
    // not apply to it.
    const RenderRun named = RunRender(
        {QStringLiteral("--onto"), input, folder.settings(), QStringLiteral("/dev/stdout")},
        QProcessEnvironment::systemEnvironment(), {}, 60000, sent);
    ASSERT_EQ(named.exitCode, 0) << named.errors.toStdString();
    EXPECT_EQ(Inspect(sent).stampedPages, std::set<int>{1});
}

// The input and output paths are the same here. The refusal has to come before anything is
// written, which the comparison of the bytes shows.
TEST(OntoOutput, TheInputItselfIsNeverTheOutput) {
    Folder folder;
    const QString input = folder.pdf(QStringLiteral("in.pdf"), Pages(1));
    const QByteArray before = ReadFile(input);
    const RenderRun run = Onto(input, {}, folder.settings(), input);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("overwrite"))) << run.errors.toStdString();
    EXPECT_EQ(ReadFile(input), before);
}

// --- PDF/A-1 ----------------------------------------------------------------------

TEST(OntoPdfA, PartOneGetsTheNormalBlendAndOthersMultiply) {
    // The part number can be written as an attribute or as an element, and both spellings occur
    // for part 1. PDF/A-1 forbids transparency, so its files may not use the Multiply blend; parts
    // 2 and 3 allow it.
    const std::pair<QByteArray, std::set<std::string>> cases[] = {
        {R"(<rdf:Description xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/" pdfaid:part="1" pdfaid:conformance="B"/>)",
         {}},
        {"<pdfaid:part>1</pdfaid:part><pdfaid:conformance>A</pdfaid:conformance>", {}},
        {R"(<rdf:Description pdfaid:part="2" pdfaid:conformance="B"/>)", {"/Multiply"}},
        {"<pdfaid:part>3</pdfaid:part>", {"/Multiply"}},
    };
    for (const auto& [xmp, blends] : cases) {
        // A new folder for each case, so no output of an earlier case can be taken for the current
        // one.
        Folder folder;
        FixtureDocument doc;
        doc.metadata = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">" + xmp + "</x:xmpmeta>";
        const QString input = folder.pdf(QStringLiteral("in.pdf"), doc);
        const QString output = folder.path(QStringLiteral("out.pdf"));
        const RenderRun run = Onto(input, {}, folder.settings(), output);
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const Inspection seen = Inspect(output);
        EXPECT_EQ(seen.stampedPages, std::set<int>{1}) << xmp.toStdString();
        // An empty set means that the page sets no blend when it draws the seal. That the seal is
        // there at all is checked separately above.
        EXPECT_EQ(seen.blends, blends) << xmp.toStdString();
        // Searches the whole file and not just the drawing, so a graphics state that is written
        // but not used would be found too.
        EXPECT_EQ(ReadFile(output).contains("/Multiply"), !blends.empty()) << xmp.toStdString();
    }
}

TEST(OntoHelp, HelpListsTheSwitchesInTheUsersLanguage) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These variables are taken out so that LC_ALL alone decides the language in both runs.
    env.remove(QStringLiteral("LC_MESSAGES"));
    env.remove(QStringLiteral("LANG"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    const RenderRun english = RunRender({QStringLiteral("--help")}, env);
    ASSERT_EQ(english.exitCode, 0);
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("ja_JP.UTF-8"));
    const RenderRun japanese = RunRender({QStringLiteral("--help")}, env);
    ASSERT_EQ(japanese.exitCode, 0);
    // Switches, their placeholders and the suffix of the output names have to read the same in
    // both languages, as users type or look for them exactly so.
    for (const char* option : {"--onto IN.pdf", "--page P", "--at X,Y", "--password-file F",
                               "--seal S", "--output-folder", "--across", "--odd", "--offset MM",
                               "--first-share F", "1,3-4,last", "_押印.pdf"}) {
        EXPECT_TRUE(english.out.contains(option)) << option;
        EXPECT_TRUE(japanese.out.contains(option)) << option;
    }
    // The default position is given in both languages. The last check looks for a Japanese word in
    // the English text, which would point to a string shown untranslated.
    EXPECT_TRUE(english.out.contains("default -15,15"));
    EXPECT_TRUE(QString::fromUtf8(japanese.out).contains(QStringLiteral("既定は -15,15")));
    EXPECT_FALSE(QString::fromUtf8(english.out).contains(QStringLiteral("印影")));
}

// --- Several seals, several files -----------------------------------------------------

// The forms each page draws after its own content, in the order drawn, by
// object: pages that share a seal share its form.
std::map<int, std::vector<QPDFObjGen>> FormsDrawn(const QString& path) {
    // Reads the last content stream of each page and looks up every form drawn there. Unlike
    // Inspect it does not ask for an exact shape, so it can follow pages with several seals or
    // slices.
    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData());
    std::map<int, std::vector<QPDFObjGen>> drawn;
    int number = 0;
    // Finds each name that is followed by the Do operator. The word boundary keeps a longer word
    // that begins with Do from matching.
    static const QRegularExpression draw(QStringLiteral(R"((/\S+)\s+Do\b)"));
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        ++number;
        std::vector<QPDFObjectHandle> contents = page.getPageContents();
        // A page that has not been stamped gets no entry in the map, so the size of the map is the
        // number of pages with a drawing.
        if (contents.size() < 2)
            continue;
        const std::shared_ptr<Buffer> data = contents.back().getStreamData();
        const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data->getBuffer()),
                                                 qsizetype(data->getSize()));
        QPDFObjectHandle xobjects = page.getAttribute("/Resources", false).getKey("/XObject");
        // Matches come in the order of the text, which is the order of painting: a later form lies
        // on top of an earlier one. The same form drawn twice is entered twice.
        for (const QRegularExpressionMatch& match : draw.globalMatch(text))
            drawn[number].push_back(xobjects.getKey(match.captured(1).toStdString()).getObjGen());
    }
    return drawn;
}

// The permission bits with setuid, setgid and sticky, without the file type. A file that cannot be
// examined gives 0, which differs from every mode the tests expect.
unsigned Mode(const QString& path) {
    struct stat node {};
    return ::stat(QFile::encodeName(path).constData(), &node) == 0 ? node.st_mode & 07777 : 0;
}

// Can be called more than once in a folder: QFile::copy does not overwrite, so the first copy
// stays and the path is right each time.
QString TwoSquares(const Folder& folder) {
    const QString path = folder.path(QStringLiteral("two.ini"));
    QFile::copy(QStringLiteral(RENDER_FIXTURES "/two_squares.ini"), path);
    return path;
}

// Each seal's --page and --at are the ones after its --seal; those before
// the first --seal are the positional SETTINGS' own.
struct SealsCase {
    const char* name;
    // The words SEAL and TWO are replaced by real paths when the test runs. The output path is
    // left out here, as the test adds it at the end.
    QStringList arguments;                 // SEAL and TWO stand for the two settings files
    std::map<int, std::vector<int>> drawn; // page: the seals drawn, by their order given
};

class OntoSeals : public ::testing::TestWithParam<SealsCase> {};

// Turns each page's list of object numbers into small indices that do not depend on how the writer
// numbered the objects, and compares them with the table.
TEST_P(OntoSeals, EachSealGoesOnItsOwnPagesWithItsOwnSharedForm) {
    const SealsCase& c = GetParam();
    Folder folder;
    const QString input = folder.pdf(QStringLiteral("in.pdf"), Pages(5));
    const QString output = folder.path(QStringLiteral("out.pdf"));
    QStringList arguments{QStringLiteral("--onto"), input};
    // Only an argument that equals the placeholder as a whole is replaced; everything else goes
    // through unchanged.
    for (const QString& argument : c.arguments)
        arguments << (argument == QLatin1String("SEAL")  ? folder.settings()
                      : argument == QLatin1String("TWO") ? TwoSquares(folder)
                                                         : argument);
    const RenderRun run = RunRender(arguments << output);
    ASSERT_FALSE(run.crashed);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.toStdString();
    EXPECT_TRUE(QpdfCheckClean(output));
    EXPECT_EQ(PdfText(output), PdfText(input));

    // The seals numbered by the page that draws each first; a page that
    // draws two draws them in the order given.
    const std::map<int, std::vector<QPDFObjGen>> drawn = FormsDrawn(output);
    std::vector<QPDFObjGen> forms;
    std::map<int, std::vector<int>> seen;
    for (const auto& [page, objects] : drawn)
        for (const QPDFObjGen& form : objects) {
            // A form gets its number when it is met for the first time, going through the pages in
            // order. In the case sealsOnly, page 1 draws just the second seal, which therefore
            // becomes 0. Page 5 draws the first seal and then the second, which gives {1, 0}.
            auto found = std::find(forms.begin(), forms.end(), form);
            if (found == forms.end())
                found = forms.insert(forms.end(), form);
            seen[page].push_back(int(found - forms.begin()));
        }
    EXPECT_EQ(seen, c.drawn);
}

// Parts of a list may overlap: "1-3,2,first" names pages 1 and 2 twice, and each still gets one
// seal. In the case positionalThenSeal both seals fall on page 4, which is therefore the page that
// shows the order.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, OntoSeals,
    ::testing::Values(
        SealsCase{"listOfPages", {"--page", "1,3,5", "SEAL"}, {{1, {0}}, {3, {0}}, {5, {0}}}},
        SealsCase{"rangeAndLast", {"--page", "2-3,last", "SEAL"}, {{2, {0}}, {3, {0}}, {5, {0}}}},
        SealsCase{
            "overlappingParts", {"--page", "1-3,2,first", "SEAL"}, {{1, {0}}, {2, {0}}, {3, {0}}}},
        SealsCase{"positionalThenSeal",
                  {"--page", "2,4", "SEAL", "--seal", "TWO", "--page", "4-5", "--at", "20,20"},
                  {{2, {0}}, {4, {0, 1}}, {5, {1}}}},
        SealsCase{"sealsOnly",
                  {"--seal", "TWO", "--page", "last", "--seal", "SEAL", "--page", "all"},
                  {{1, {0}}, {2, {0}}, {3, {0}}, {4, {0}}, {5, {1, 0}}}},
        // One drawing twice is one form, drawn twice.
        SealsCase{"oneSettingsFileTwice",
                  {"SEAL", "--seal", "SEAL", "--page", "1", "--at", "20,-20"},
                  {{1, {0, 0}}}}),
    [](const ::testing::TestParamInfo<SealsCase>& info) { return info.param.name; });

// The settings files of a 丸印 and a 日付印, in code page 932 as the program
// writes them.
const QByteArray RoundSeal = "[Par]\r\n\x88\xf3\x8e\xed\x97\xde=1\r\n[\x8a\xdb\x88\xf3]\r\n"
                             "\x92\xbc\x8c"
                             "a=20\r\n";
// Written as escaped bytes, so that the encoding of this source file does not matter. A
// hexadecimal escape takes in every hexadecimal digit after it. The letter t can follow one
// directly, while an a cannot, which is why the literal above is broken before its "a=".
const QByteArray DateSeal = "[Par]\r\n\x88\xf3\x8e\xed\x97\xde=2\r\n[\x93\xfa\x95t\x88\xf3]\r\n"
                            "\x93\xfa\x95t\x8f\x91\x8e\xae=2\r\n";

// The width and height of a PDF's first page, or of a form, from its box.
QSizeF BoxSize(QPDFObjectHandle box) {
    // A box is two corners, x and y of one and then of the other: [10 20 110 70] is 100 wide and
    // 50 high. Subtracting also serves boxes that do not start at the origin.
    return QSizeF(box.getArrayItem(2).getNumericValue() - box.getArrayItem(0).getNumericValue(),
                  box.getArrayItem(3).getNumericValue() - box.getArrayItem(1).getNumericValue());
}

// Every kind of seal goes on as the drawing sealora-render makes of it alone.
TEST(OntoSeals, EachKindIsItsOwnDrawing) {
    // Draws each seal to a PDF of its own, notes the page size, then puts all three on one page
    // and compares the forms' boxes with those sizes.
    Folder folder;
    const QString round = folder.path(QStringLiteral("round.ini"));
    const QString date = folder.path(QStringLiteral("date.ini"));
    ASSERT_TRUE(WriteFile(round, RoundSeal));
    ASSERT_TRUE(WriteFile(date, DateSeal));
    const QStringList settings{folder.settings(), round, date};
    std::vector<QSizeF> alone;
    for (const QString& file : settings) {
        const QString drawing = file + QStringLiteral(".pdf");
        // A fixed date in both runs, so that the date seal shows the same text each time and the
        // result does not depend on the day of the test.
        ASSERT_EQ(RunRender({QStringLiteral("--date"), QStringLiteral("2026-12-16"), file, drawing})
                      .exitCode,
                  0);
        QPDF pdf;
        pdf.processFile(QFile::encodeName(drawing).constData());
        alone.push_back(BoxSize(
            QPDFPageDocumentHelper(pdf).getAllPages().front().getAttribute("/MediaBox", false)));
    }
    // The sizes must differ from one seal to the next by more than the tolerance of half a point
    // used below. Otherwise seals in the wrong order could pass unnoticed.
    ASSERT_GT(std::abs(alone[0].width() - alone[1].width()), 1);
    ASSERT_GT(std::abs(alone[1].width() - alone[2].width()), 1);

    const QString input = folder.pdf(QStringLiteral("in.pdf"), Pages(1));
    const QString output = folder.path(QStringLiteral("out.pdf"));
    // The settings files stand in the order in which the sizes were taken, so form i belongs to
    // size i. The two added seals get places of their own.
    const RenderRun run =
        RunRender({QStringLiteral("--onto"), input, QStringLiteral("--date"),
                   QStringLiteral("2026-12-16"), settings[0], QStringLiteral("--seal"), settings[1],
                   QStringLiteral("--at"), QStringLiteral("20,20"), QStringLiteral("--seal"),
                   settings[2], QStringLiteral("--at"), QStringLiteral("20,-20"), output});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    QPDF pdf;
    pdf.processFile(QFile::encodeName(output).constData());
    // FormsDrawn opens the file for itself. Its object numbers can be used with the document
    // opened here because they are those written in the file.
    const std::vector<QPDFObjGen> drawn = FormsDrawn(output)[1];
    ASSERT_EQ(drawn.size(), 3u);
    // The drawing's page is rounded to whole points, up to half a point off
    // the form's exact box.
    for (size_t i = 0; i < drawn.size(); ++i) {
        const QSizeF box = BoxSize(pdf.getObjectByObjGen(drawn[i]).getDict().getKey("/BBox"));
        EXPECT_NEAR(box.width(), alone[i].width(), 0.5) << i;
        EXPECT_NEAR(box.height(), alone[i].height(), 0.5) << i;
    }
}

// A 契印's choices reach the slices: which pages are joined, and which of
// them carry slices; a middle page carries two, one for each join.
struct AcrossCase {
    const char* name;
    QStringList arguments;
    // As in SealsCase: for each page the forms in the order drawn, numbered by first appearance.
    // Pages without a slice are left out.
    std::map<int, std::vector<int>> drawn;
};

class OntoAcross : public ::testing::TestWithParam<AcrossCase> {};

// The slices of one seal are drawings of the same form, so a page that carries two of them lists
// the same number twice.
TEST_P(OntoAcross, SlicesGoOnTheJoinedPages) {
    const AcrossCase& c = GetParam();
    Folder folder;
    const QString input = folder.pdf(QStringLiteral("in.pdf"), Pages(4));
    const QString output = folder.path(QStringLiteral("out.pdf"));
    QStringList arguments{QStringLiteral("--onto"), input};
    for (const QString& argument : c.arguments)
        arguments << (argument == QLatin1String("SEAL")  ? folder.settings()
                      : argument == QLatin1String("TWO") ? TwoSquares(folder)
                                                         : argument);
    const RenderRun run = RunRender(arguments << output);
    ASSERT_FALSE(run.crashed);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(QpdfCheckClean(output));
    // The same numbering as for whole seals: the first form met becomes 0, and slices on later
    // pages find it again by its object number.
    std::vector<QPDFObjGen> forms;
    std::map<int, std::vector<int>> seen;
    for (const auto& [page, objects] : FormsDrawn(output))
        for (const QPDFObjGen& form : objects) {
            auto found = std::find(forms.begin(), forms.end(), form);
            if (found == forms.end())
                found = forms.insert(forms.end(), form);
            seen[page].push_back(int(found - forms.begin()));
        }
    EXPECT_EQ(seen, c.drawn);
}

// Four pages have three joins, 1-2, 2-3 and 3-4, and each puts a slice on both of its pages: one,
// two, two and one. With --odd only pages 1 and 3 take part, which leaves a single join. In the
// last case page 1 has the whole seal and then a slice of the other.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, OntoAcross,
    ::testing::Values(
        AcrossCase{"everyPageByDefault",
                   {"--across", "right", "SEAL"},
                   {{1, {0}}, {2, {0, 0}}, {3, {0, 0}}, {4, {0}}}},
        AcrossCase{"oddPagesOnly", {"--across", "bottom", "--odd", "SEAL"}, {{1, {0}}, {3, {0}}}},
        AcrossCase{
            "chosenPages", {"--page", "2-3", "--across", "top", "SEAL"}, {{2, {0}}, {3, {0}}}},
        AcrossCase{
            "besideAPlainSeal",
            {"SEAL", "--seal", "TWO", "--across", "left", "--page", "1-2", "--first-share", "0.5"},
            {{1, {0, 1}}, {2, {1}}}}),
    [](const ::testing::TestParamInfo<AcrossCase>& info) { return info.param.name; });

// The translations of the forms drawn on the first page, in points.
std::vector<QPointF> FirstPageOrigins(const QString& path) {
    // Reads the numbers from the drawing itself and not from a rendering, so positions can be
    // compared to a hundredth of a point.
    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData());
    const std::shared_ptr<Buffer> data =
        QPDFPageDocumentHelper(pdf).getAllPages().front().getPageContents().back().getStreamData();
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data->getBuffer()),
                                             qsizetype(data->getSize()));
    // Matches matrices that only move and neither turn nor scale, as on the upright fixture pages.
    // On a rotated page it would find nothing.
    static const QRegularExpression cm(QStringLiteral(R"(1 0 0 1 (\S+) (\S+) cm)"));
    std::vector<QPointF> origins;
    for (const QRegularExpressionMatch& match : cm.globalMatch(text))
        origins.emplace_back(match.captured(1).toDouble(), match.captured(2).toDouble());
    return origins;
}

// --offset moves the 契印 down the right edge; a larger --first-share puts
// more of it on the first page, so it starts further left.
TEST(OntoAcross, OffsetAndShareMoveTheSeal) {
    Folder folder;
    const QString input = folder.pdf(QStringLiteral("in.pdf"), Pages(2));
    // Runs the program with the given choices and returns where the slice on page 1 starts. The
    // runs share one output file, which is read before the next one replaces it.
    const auto origin = [&](const QStringList& choices) {
        const QString output = folder.path(QStringLiteral("out.pdf"));
        const RenderRun run =
            RunRender(QStringList{QStringLiteral("--onto"), input, QStringLiteral("--across"),
                                  QStringLiteral("right")} +
                      choices + QStringList{folder.settings(), output});
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const std::vector<QPointF> origins = FirstPageOrigins(output);
        // A lambda that returns a value cannot use the ASSERT macros, since those return without
        // one. So the failure is recorded here and a zero point is handed back in place of reading
        // an empty list.
        EXPECT_EQ(origins.size(), 1u);
        return origins.empty() ? QPointF() : origins.front();
    };
    const QPointF near = origin({QStringLiteral("--offset"), QStringLiteral("10")});
    const QPointF far = origin({QStringLiteral("--offset"), QStringLiteral("30")});
    // PDF coordinates grow upwards, so the seal with the larger offset has the smaller y. The
    // difference of 20 mm is 20 / 25.4 * 72 = 56.69 points.
    EXPECT_NEAR(near.y() - far.y(), 20 / 25.4 * 72, 0.01);
    EXPECT_DOUBLE_EQ(near.x(), far.x());
    // Without the option the share is a third. The last check depends on this: 1/3, 1/2 and 2/3
    // lie one sixth apart, so the three positions must be evenly spaced too.
    const QPointF third = origin({});
    const QPointF half = origin({QStringLiteral("--first-share"), QStringLiteral("1/2")});
    const QPointF twoThirds = origin({QStringLiteral("--first-share"), QStringLiteral("2/3")});
    EXPECT_LT(half.x(), third.x());
    // The seal's cut moves evenly with its share.
    EXPECT_NEAR(third.x() - half.x(), (half.x() - twoThirds.x()), 0.01);
}

// A page that already carries this program's seal is stamped again, with a
// warning that names the file and the page.
TEST(OntoWarnings, APageSealedBeforeIsNamedOnStandardError) {
    Folder folder;
    const QString input = folder.pdf(QStringLiteral("in.pdf"), Pages(3));
    const QString once = folder.path(QStringLiteral("once.pdf"));
    // Pages 1 and 3 get a seal, page 2 stays without, so the second run has to tell the pages
    // apart and cannot simply warn for all.
    ASSERT_EQ(
        Onto(input, {QStringLiteral("--page"), QStringLiteral("1,3")}, folder.settings(), once)
            .exitCode,
        0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    const RenderRun run =
        RunRender({QStringLiteral("--onto"), once, QStringLiteral("--page"), QStringLiteral("all"),
                   folder.settings(), folder.path(QStringLiteral("twice.pdf"))},
                  env);
    // The warning does not make the run fail, since stamping a page again can be what the user
    // wants.
    EXPECT_EQ(run.exitCode, 0);
    // Compared as a whole: one line a page, in page order, and none for page 2.
    EXPECT_EQ(run.errors, QStringLiteral("sealora-render: %1: warning: page 1 already carries a "
                                         "seal\nsealora-render: %1: warning: page 3 already "
                                         "carries a seal\n")
                              .arg(once));
    // All three pages have been drawn on, including the two that the program warned about.
    EXPECT_EQ(FormsDrawn(folder.path(QStringLiteral("twice.pdf"))).size(), 3u);
}

// The second seal's --at is its own: its form lands 20 mm from the left.
TEST(OntoSeals, EachSealKeepsItsOwnPlace) {
    // Both seals use the same settings file, so nothing but the position can tell their drawings
    // apart.
    Folder folder;
    const QString input = folder.pdf(QStringLiteral("in.pdf"), Pages(1));
    const QString output = folder.path(QStringLiteral("out.pdf"));
    const RenderRun run =
        RunRender({QStringLiteral("--onto"), input, QStringLiteral("--at"),
                   QStringLiteral("-15,15"), folder.settings(), QStringLiteral("--seal"),
                   folder.settings(), QStringLiteral("--at"), QStringLiteral("20,30"), output});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    QPDF pdf;
    pdf.processFile(QFile::encodeName(output).constData());
    const std::shared_ptr<Buffer> data =
        QPDFPageDocumentHelper(pdf).getAllPages().front().getPageContents().back().getStreamData();
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data->getBuffer()),
                                             qsizetype(data->getSize()));
    static const QRegularExpression cm(QStringLiteral(R"(1 0 0 1 (\S+) (\S+) cm)"));
    std::vector<double> lefts;
    for (const QRegularExpressionMatch& match : cm.globalMatch(text))
        lefts.push_back(match.captured(1).toDouble());
    ASSERT_EQ(lefts.size(), 2u) << text.toStdString();
    // The page is 595.276 points wide and the gap at the right 15 mm or 42.5 points, so the seal's
    // right side is at about 552.8. Any seal less than 152 points wide starts beyond 400.
    EXPECT_GT(lefts[0], 400); // by the right edge of an A4 page
    // 20 mm from the left are 56.69 points. The first seal's -15 would put this one on the other
    // side of the page.
    EXPECT_NEAR(lefts[1], 20 / 25.4 * 72, 0.01);
}

// Usage errors: exit 2, one line naming what is wrong, nothing written.
struct UsageCase {
    const char* name;
    QStringList arguments; // IN, SEAL, OUT and FOLDER stand for the test's files
    // The part of the message that names the switch or the rule at fault, so that a refusal for
    // some other reason does not count as a pass.
    const char* says;
};

class OntoUsage : public ::testing::TestWithParam<UsageCase> {};

// Compares the folder's listing before and after, so any new file is noticed, whatever its name.
TEST_P(OntoUsage, IsOneLineAndWritesNothing) {
    const UsageCase& c = GetParam();
    Folder folder;
    folder.pdf(QStringLiteral("in.pdf"), Pages(3));
    QStringList arguments;
    for (const QString& argument : c.arguments)
        arguments << (argument == QLatin1String("IN")       ? folder.path(QStringLiteral("in.pdf"))
                      : argument == QLatin1String("SEAL")   ? folder.settings()
                      : argument == QLatin1String("FOLDER") ? folder.root()
                                                            : argument);
    // Folders are listed as well as files, since a run could also leave a new folder behind.
    const QStringList before = QDir(folder.root()).entryList(QDir::AllEntries | QDir::Hidden);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    QProcess process;
    // The output names in the table are relative, such as o.pdf. Run from inside the folder, a
    // file written by mistake would land where the listing sees it.
    process.setWorkingDirectory(folder.root());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(SEALORA_RENDER_EXE), arguments);
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 2) << errors.toStdString();
    EXPECT_EQ(errors.count(u'\n'), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QLatin1String(c.says))) << errors.toStdString();
    EXPECT_EQ(QDir(folder.root()).entryList(QDir::AllEntries | QDir::Hidden), before);
}

// The settings file belongs to the seal that follows the options: "--page 2 --seal SEAL" leaves
// the page choice without a SETTINGS to go with. A switch for slices needs --across on the same
// seal, and a first share of 1 is refused because nothing would remain for the other page.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, OntoUsage,
    ::testing::Values(
        UsageCase{"pngOutput", {"--onto", "IN", "SEAL", "o.png"}, "the name must end in .pdf"},
        UsageCase{"noExtension", {"--onto", "IN", "SEAL", "stamped"}, "the name must end in .pdf"},
        UsageCase{"emptyListPart", {"--onto", "IN", "--page", "1,,3", "SEAL", "o.pdf"}, "--page"},
        UsageCase{"trailingComma", {"--onto", "IN", "--page", "1,", "SEAL", "o.pdf"}, "--page"},
        UsageCase{"listWithBadPart", {"--onto", "IN", "--page", "2,x", "SEAL", "o.pdf"}, "--page"},
        UsageCase{"pageTwiceForOneSeal",
                  {"--onto", "IN", "--page", "1", "--page", "2", "SEAL", "o.pdf"},
                  "--page is given twice"},
        UsageCase{"optionsBeforeSealWithoutSettings",
                  {"--onto", "IN", "--page", "2", "--seal", "SEAL", "o.pdf"},
                  "SETTINGS"},
        UsageCase{"noSealAtAll", {"--onto", "IN", "o.pdf"}, "usage"},
        UsageCase{"twoFilesOneOutput",
                  {"--onto", "IN", "--onto", "IN", "SEAL", "o.pdf"},
                  "--output-folder"},
        UsageCase{"folderAndOutput",
                  {"--onto", "IN", "--output-folder", "FOLDER", "SEAL", "o.pdf"},
                  "usage"},
        UsageCase{
            "oddWithoutAcross", {"--onto", "IN", "--odd", "SEAL", "o.pdf"}, "--odd needs --across"},
        UsageCase{"offsetWithoutAcross",
                  {"--onto", "IN", "SEAL", "--seal", "SEAL", "--offset", "5", "o.pdf"},
                  "--offset needs --across"},
        UsageCase{
            "unknownEdge", {"--onto", "IN", "--across", "middle", "SEAL", "o.pdf"}, "--across"},
        UsageCase{"shareOfOne",
                  {"--onto", "IN", "--across", "right", "--first-share", "1", "SEAL", "o.pdf"},
                  "--first-share"},
        UsageCase{"shareAsPercent",
                  {"--onto", "IN", "--across", "right", "--first-share", "50%", "SEAL", "o.pdf"},
                  "--first-share"},
        UsageCase{"negativeOffset",
                  {"--onto", "IN", "--across", "top", "--offset", "-3", "SEAL", "o.pdf"},
                  "--offset"},
        UsageCase{"acrossWithAt",
                  {"--onto", "IN", "--across", "left", "--at", "1,1", "SEAL", "o.pdf"},
                  "--at does not go with --across"},
        UsageCase{"sealWithoutItsFile",
                  {"--onto", "IN", "SEAL", "o.pdf", "--seal"},
                  "--seal needs a value"},
        UsageCase{"sealWithoutOnto", {"--seal", "SEAL", "SEAL", "o.png"}, "--seal needs --onto"},
        UsageCase{"folderWithoutOnto",
                  {"--output-folder", "FOLDER", "SEAL", "o.png"},
                  "--output-folder needs --onto"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

// A batch into an output folder: every file is tried whatever the others
// do, one line for each that fails, exit 1 when any did.
TEST(OntoBatch, EveryFileIsTriedAndEachFailureIsOneLine) {
    // Mixes files that work with three that fail in different ways: one is no PDF, one does not
    // exist, and one would overwrite another input.
    Folder folder;
    const QString outputs = folder.path(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkdir(outputs));
    const QString good = folder.pdf(QStringLiteral("a.pdf"), Pages(2));
    // Modes 0640 and 0604 each close the file to one group of users, the others here and the group
    // below. A copy made with default permissions would open both, so the pair tests the two
    // directions separately.
    ASSERT_EQ(::chmod(QFile::encodeName(good).constData(), 0640), 0);
    // The extension is in capitals. It must still be recognised as an extension, and the copy is
    // called B_押印.pdf.
    const QString upper = folder.pdf(QStringLiteral("B.PDF"), Pages(1));
    ASSERT_EQ(::chmod(QFile::encodeName(upper).constData(), 0604), 0);
    const QString broken = folder.path(QStringLiteral("broken.pdf"));
    ASSERT_TRUE(WriteFile(broken, "not a PDF at all"));
    const QString missing = folder.path(QStringLiteral("missing.pdf"));
    // c.pdf's copy would be c_押印.pdf, which is itself one of the inputs.
    const QString c = folder.pdf(QStringLiteral("c.pdf"), Pages(1));
    const QString cStamped = outputs + QStringLiteral("/c_押印.pdf");
    // This file is in the output folder and is also passed as an input, so it exists under the
    // very name that c.pdf's copy would get.
    ASSERT_TRUE(WriteFile(cStamped, BuildPdf(Pages(1))));
    const QByteArray cBefore = ReadFile(cStamped);

    QStringList arguments;
    // The failing files stand between good ones. A run that stopped at the first failure would
    // leave later outputs missing, and the order here is also the order expected of the messages.
    for (const QString& input : {good, broken, upper, missing, c, cStamped})
        arguments << QStringLiteral("--onto") << input;
    arguments << QStringLiteral("--output-folder") << outputs << folder.settings();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // A umask of 022 would give a new file the mode 0644. The stricter modes checked below can
    // therefore only come from the inputs.
    const RenderRun run = RunRender(arguments, env, [] { ::umask(022); });
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 1);
    const QStringList lines = run.errors.split(u'\n', Qt::SkipEmptyParts);
    // One line each for the broken file, the missing one and c.pdf. The line count also shows that
    // the successful files are not reported.
    ASSERT_EQ(lines.size(), 3) << run.errors.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("sealora-render: %1: ").arg(broken)));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("sealora-render: %1: ").arg(missing)));
    EXPECT_EQ(lines[2], QStringLiteral("sealora-render: %1: not stamped: the output %2 is one of "
                                       "the PDFs to stamp")
                            .arg(c, cStamped));

    QStringList made = QDir(outputs).entryList(QDir::Files | QDir::Hidden);
    made.sort();
    // Sorted by character code, which puts the capital B before the small letters, and "c_押印.pdf"
    // before "c_押印_押印.pdf" because the full stop comes before the underscore.
    EXPECT_EQ(made, (QStringList{QStringLiteral("B_押印.pdf"), QStringLiteral("a_押印.pdf"),
                                 QStringLiteral("c_押印.pdf"), QStringLiteral("c_押印_押印.pdf")}));
    // The file kept the bytes it had as an input. Its own stamped copy has the suffix a second
    // time and stands beside it.
    EXPECT_EQ(ReadFile(cStamped), cBefore);
    EXPECT_EQ(Inspect(outputs + QStringLiteral("/a_押印.pdf")).stampedPages, std::set<int>{1});
    EXPECT_EQ(Inspect(outputs + QStringLiteral("/B_押印.pdf")).stampedPages, std::set<int>{1});
    EXPECT_EQ(Inspect(outputs + QStringLiteral("/c_押印_押印.pdf")).stampedPages, std::set<int>{1});
    // A new copy of a file kept from others is kept as closely.
    EXPECT_EQ(Mode(outputs + QStringLiteral("/a_押印.pdf")), 0640u);
    EXPECT_EQ(Mode(outputs + QStringLiteral("/B_押印.pdf")), 0604u);

    // The same files without the failing ones: all done, nothing said.
    const RenderRun again =
        RunRender({QStringLiteral("--onto"), good, QStringLiteral("--onto"), upper,
                   QStringLiteral("--output-folder"), outputs, folder.settings()},
                  env);
    EXPECT_EQ(again.exitCode, 0) << again.errors.toStdString();
    EXPECT_TRUE(again.errors.isEmpty()) << again.errors.toStdString();
}

// A disk that takes 20,000 bytes a file: the long document's copy cannot be
// written, and the short ones around it still are.
TEST(OntoBatch, AWriteThatFailsStopsNoOtherFile) {
    // The long file is placed between the two short ones, so a run that gave up at the failure
    // would not reach the last.
    Folder folder;
    const QString outputs = folder.path(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkdir(outputs));
    const QString first = folder.pdf(QStringLiteral("first.pdf"), Pages(1));
    const QString longer = folder.pdf(QStringLiteral("long.pdf"), Pages(400));
    const QString last = folder.pdf(QStringLiteral("last.pdf"), Pages(1));
    // Makes sure that the input by itself is over the limit. Its stamped copy then is too, and the
    // write has to fail.
    ASSERT_GT(QFileInfo(longer).size(), 20000);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    const RenderRun run = RunRender({QStringLiteral("--onto"), first, QStringLiteral("--onto"),
                                     longer, QStringLiteral("--onto"), last,
                                     QStringLiteral("--output-folder"), outputs, folder.settings()},
                                    env, [] {
                                        ::signal(SIGXFSZ, SIG_IGN);
                                        // The same limit applies to each file separately, not to
                                        // their sum, so the two short copies are not affected by
                                        // the long one.
                                        const rlimit limit{20000, 20000};
                                        ::setrlimit(RLIMIT_FSIZE, &limit);
                                    });
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors.count(u'\n'), 1) << run.errors.toStdString();
    // The message names the output and not the input, as it is the output that could not be
    // written.
    EXPECT_TRUE(run.errors.startsWith(QStringLiteral("sealora-render: %1: cannot write")
                                          .arg(outputs + QStringLiteral("/long_押印.pdf"))))
        << run.errors.toStdString();
    QStringList made = QDir(outputs).entryList(QDir::Files | QDir::Hidden);
    made.sort();
    // Neither a partial copy of the long file nor a temporary one is left; hidden files are part
    // of the listing.
    EXPECT_EQ(made,
              (QStringList{QStringLiteral("first_押印.pdf"), QStringLiteral("last_押印.pdf")}));
    EXPECT_EQ(Inspect(outputs + QStringLiteral("/last_押印.pdf")).stampedPages, std::set<int>{1});
}

TEST(OntoBatch, TwoFilesOfOneNameAndAMissingFolderAreRefused) {
    // Both inputs are called in.pdf in different folders, so their copies would share one name in
    // the output folder.
    Folder folder;
    const QString first = folder.pdf(QStringLiteral("in.pdf"), Pages(1));
    ASSERT_TRUE(QDir().mkdir(folder.path(QStringLiteral("other"))));
    // Two pages against one in the first file. The number of pages then tells which of the two was
    // written.
    const QString second = folder.pdf(QStringLiteral("other/in.pdf"), Pages(2));
    const QString outputs = folder.path(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkdir(outputs));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    const RenderRun run =
        RunRender({QStringLiteral("--onto"), first, QStringLiteral("--onto"), second,
                   QStringLiteral("--output-folder"), outputs, folder.settings()},
                  env);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, QStringLiteral("sealora-render: %1: not stamped: the output %2 is an "
                                         "earlier file's too\n")
                              .arg(second, outputs + QStringLiteral("/in_押印.pdf")));
    // One page: the first file kept the name, and the second was refused and did not replace it.
    EXPECT_EQ(RunTool(QStringLiteral("qpdf"),
                      {QStringLiteral("--show-npages"), outputs + QStringLiteral("/in_押印.pdf")})
                  .out.trimmed(),
              "1");

    // The output folder must exist beforehand; the program says so and does not create it. The
    // message names the folder and not the input, as no file can be blamed.
    const RenderRun none =
        RunRender({QStringLiteral("--onto"), first, QStringLiteral("--output-folder"),
                   folder.path(QStringLiteral("none")), folder.settings()},
                  env);
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.errors, QStringLiteral("sealora-render: %1: no such folder\n")
                               .arg(folder.path(QStringLiteral("none"))));
}

// A new single output takes the input's permissions at most, too.
TEST(OntoOutput, ANewOutputIsNoMoreOpenThanItsInput) {
    Folder folder;
    const QString input = folder.pdf(QStringLiteral("in.pdf"), Pages(1));
    ASSERT_EQ(::chmod(QFile::encodeName(input).constData(), 0640), 0);
    const QString output = folder.path(QStringLiteral("out.pdf"));
    // With this umask a new file would get 0644 and be readable by everyone. The expected 0640
    // shows that the input's mode narrows it.
    const RenderRun run = Onto(input, {}, folder.settings(), output, [] { ::umask(022); });
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(Mode(output), 0640u);
}

// A password file from Windows' Notepad (a byte order mark, CR LF) or with
// blanks left at its end: the line as written is tried first, so a password
// that ends in a space still opens its file, then the line without them.
TEST(OntoEncrypted, APasswordFileWithAByteOrderMarkOrTrailingBlanksOpensTheFile) {
    Folder folder;
    const QString plain = folder.pdf(QStringLiteral("plain.pdf"), Pages(1));
    const QString bare = folder.path(QStringLiteral("bare.pdf"));
    const QString spaced = folder.path(QStringLiteral("spaced.pdf"));
    // Two files that differ in one blank at the end of the password. Whichever of them opens tells
    // which form of the line the program has tried.
    for (const auto& [file, password] :
         {std::pair{bare, QStringLiteral("right")}, std::pair{spaced, QStringLiteral("right ")}})
        Qpdf({QStringLiteral("--encrypt"), password, QStringLiteral("owner"), QStringLiteral("256"),
              QStringLiteral("--"), plain, file});
    const QString outputs = folder.path(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkdir(outputs));
    // One content for the password file, given without the final line end, which PasswordFile
    // adds. A line that ends in \r thus becomes a Windows line.
    struct Case {
        QByteArray line;
        bool opensBare;
        bool opensSpaced;
    };
    // "right " as written opens the spaced file, and without its blank the other one, so both
    // succeed. "right" with a blank and a tab matches neither as written and only the bare file
    // when trimmed. In the last line the blanks are inside, where they must not be removed, so
    // both files stay closed.
    const Case cases[] = {{"\xEF\xBB\xBFright\r", true, false},
                          {"right \t", true, false},
                          {"right ", true, true},
                          {"\xEF\xBB\xBFright ", true, true},
                          {"right  x", false, false}};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    for (const Case& c : cases) {
        // Shown in hexadecimal when a check fails, as the blanks and marks that set the cases
        // apart cannot be seen in plain text.
        SCOPED_TRACE(c.line.toHex().toStdString());
        // Removes the copies made in the previous pass. Otherwise a file that an earlier password
        // had opened would still be there when the checks below look for it.
        for (const QString& name : QDir(outputs).entryList(QDir::Files))
            QFile::remove(outputs + u'/' + name);
        const RenderRun run =
            RunRender({QStringLiteral("--onto"), bare, QStringLiteral("--onto"), spaced,
                       QStringLiteral("--password-file"), PasswordFile(folder, c.line),
                       QStringLiteral("--output-folder"), outputs, folder.settings()},
                      env);
        EXPECT_EQ(run.exitCode, c.opensBare && c.opensSpaced ? 0 : 1) << run.errors.toStdString();
        // Each file that stays closed gives one line: none for "right ", one where only the bare
        // file opens, two for the last case.
        EXPECT_EQ(run.errors.count(QStringLiteral("the password is wrong")),
                  int(!c.opensBare) + int(!c.opensSpaced))
            << run.errors.toStdString();
        EXPECT_EQ(QFile::exists(outputs + QStringLiteral("/bare_押印.pdf")), c.opensBare);
        EXPECT_EQ(QFile::exists(outputs + QStringLiteral("/spaced_押印.pdf")), c.opensSpaced);
        if (c.opensSpaced) {
            // The copy keeps the password of its input, so reading it takes the blank at the end
            // as well.
            EXPECT_EQ(Inspect(outputs + QStringLiteral("/spaced_押印.pdf"), "right ").stampedPages,
                      std::set<int>{1});
        }
    }
}

// --- Hostile pages -------------------------------------------------------------------

struct HostileCase {
    const char* name;
    FixturePage page;
    // 0 when the page can be read in some sensible way and stamped, 1 when it has to be refused.
    int exitCode;
};

// Makes a page whose dictionary is partly raw text. An empty box leaves the fixture's normal one,
// the extra keys go in unchecked, and `contents` set to false omits the fixture's own content, so
// that a case can supply another /Contents or none.
FixturePage Odd(std::optional<QByteArray> mediaBox, QByteArray extraKeys, bool contents = true) {
    FixturePage page;
    page.rawMediaBox = std::move(mediaBox);
    page.extraKeys = std::move(extraKeys);
    page.contents = contents;
    return page;
}

class OntoHostilePage : public ::testing::TestWithParam<HostileCase> {};

// Malformed page attributes are read as a viewer reads them (a missing or
// broken box is Letter, a strange /Rotate or /UserUnit counts as none); the
// program never crashes and either stamps a sound file or says why not.
TEST_P(OntoHostilePage, IsStampedSoundlyOrRefusedInOneLine) {
    // The expected exit code decides which half of the checks applies. A crash is excluded before
    // either.
    const HostileCase& c = GetParam();
    Folder folder;
    FixtureDocument doc;
    doc.extras = false;
    doc.pages = {c.page};
    const QString input = folder.pdf(QStringLiteral("in.pdf"), doc);
    const QString output = folder.path(QStringLiteral("out.pdf"));
    const RenderRun run = Onto(input, {}, folder.settings(), output);
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors.toStdString();
    // Success is not taken on trust from the exit code: the output has to pass qpdf's check and
    // really carry the seal on its page.
    if (run.exitCode == 0) {
        EXPECT_TRUE(QpdfCheckClean(output));
        EXPECT_EQ(Inspect(output).stampedPages, std::set<int>{1});
    } else {
        EXPECT_EQ(run.errors.count(QLatin1Char('\n')), 1) << run.errors.toStdString();
        // Unlike in the refusal suite no older output exists here, so a refusal has to leave the
        // path empty.
        EXPECT_FALSE(QFileInfo::exists(output));
    }
}

// The tiny box is well formed and so is taken at its word: 10 points are about 3.5 mm, and no seal
// fits there with a gap of 15 mm. In the case nameAlreadyTaken the page already uses the name
// /SealoraSeal for another object, so the drawing has to lead to a real form all the same.
INSTANTIATE_TEST_SUITE_P(
    Pages, OntoHostilePage,
    ::testing::Values(HostileCase{"rotateNotANumber", Odd({}, "/Rotate (ninety)"), 0},
                      HostileCase{"rotateOdd", Odd({}, "/Rotate 45"), 0},
                      // qpdf cannot read the page object at all.
                      HostileCase{"rotateHuge", Odd({}, "/Rotate 99999999999999999999"), 1},
                      HostileCase{"mediaBoxNotNumbers", Odd("[0 0 abc 842]", ""), 0},
                      HostileCase{"mediaBoxEmpty", Odd("[0 0 0 0]", ""), 0},
                      HostileCase{"mediaBoxShort", Odd("[0 0 595]", ""), 0},
                      HostileCase{"mediaBoxNotAnArray", Odd("42", ""), 0},
                      HostileCase{"mediaBoxHuge", Odd("[0 0 1e30 1e30]", ""), 0},
                      HostileCase{"mediaBoxTiny", Odd("[0 0 10 10]", ""), 1},
                      HostileCase{"cropBoxOutside", Odd({}, "/CropBox [2000 2000 3000 3000]"), 0},
                      HostileCase{"userUnitNegative", Odd({}, "/UserUnit -3"), 0},
                      HostileCase{"userUnitHuge", Odd({}, "/UserUnit 1e300"), 0},
                      HostileCase{"resourcesNotADictionary", Odd({}, "/Resources 42"), 0},
                      HostileCase{"xobjectsNotADictionary", Odd({}, "/Resources << /XObject 7 >>"),
                                  0},
                      HostileCase{"nameAlreadyTaken",
                                  Odd({}, "/Resources << /XObject << /SealoraSeal 3 0 R >> >>"), 0},
                      HostileCase{"noContents", Odd({}, "", false), 0},
                      HostileCase{"contentsNotAStream", Odd({}, "/Contents 42", false), 0}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

// A metadata stream that inflates to 256 MiB: qpdf's writer would store it
// decompressed, so it is refused after reading no more than 16 MiB of it,
// and the program's peak memory stays far below the stream's size.
TEST(OntoHostileFile, AnInflatingMetadataStreamIsRefusedWithoutInflatingIt) {
    Folder folder;
    // The compressed data is collected in memory by this buffer, which the deflate stage below
    // writes to.
    Pl_Buffer packed("bomb");
    Pl_Flate deflate("bomb", &packed, Pl_Flate::a_deflate);
    // One block of 1 MiB is fed in 256 times, so the test itself does not need to hold the 256 MiB
    // that the stream stands for.
    const std::string zeros(1 << 20, '\0');
    for (int i = 0; i < 256; ++i)
        deflate.write(reinterpret_cast<const unsigned char*>(zeros.data()), zeros.size());
    // Flushes what deflate still holds and marks the buffer as complete. It has to come before the
    // data is taken out.
    deflate.finish();
    const std::shared_ptr<Buffer> bomb = packed.getBufferSharedPointer();
    FixtureDocument doc;
    doc.metadata =
        QByteArray(reinterpret_cast<const char*>(bomb->getBuffer()), qsizetype(bomb->getSize()));
    // Names the filter for data that is already compressed, so the fixture's metadata stream is a
    // valid one that just happens to be very large once decoded.
    doc.metadataFilter = "/FlateDecode";
    const QString input = folder.pdf(QStringLiteral("in.pdf"), doc);
    const QString output = folder.path(QStringLiteral("out.pdf"));
    const RenderRun run = Onto(input, {}, folder.settings(), output);
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors.count(QLatin1Char('\n')), 1) << run.errors.toStdString();
    // The refusal must name the metadata, which tells it apart from a general failure such as
    // running out of memory.
    EXPECT_TRUE(run.errors.contains(QStringLiteral("metadata"))) << run.errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(output));
    // The largest child so far; this test's others (qpdf) are smaller still.
    struct rusage usage {};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
    // Linux gives this figure in kB, so the limit is 160 MiB. A program that held the whole
    // decoded stream would be above 256 MiB.
    EXPECT_LT(usage.ru_maxrss, 160 * 1024) << "peak resident kB of the children";
}

// --- Signed files: the seal appended as an annotation --------------------------------

// Per page from 1, the seal's stamp annotations on it: printed, with a name
// of their own and an appearance that draws a form.
std::vector<int> SealAnnotations(const QString& path) {
    // Opens the file and counts, page by page, the annotations that have every property expected
    // of a seal. One that lacks a property is left out, so a faulty seal shows as a lower count.
    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData());
    std::vector<int> counts;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        int count = 0;
        for (QPDFAnnotationObjectHelper& annotation : page.getAnnotations("/Stamp")) {
            QPDFObjectHandle object = annotation.getObjectHandle();
            QPDFObjectHandle appearance = annotation.getAppearanceStream("/N");
            // Flags equal to 4 mean that the Print bit alone is set: the seal appears on paper and
            // is neither hidden nor locked. The rectangle has to be well formed, because a viewer
            // fits the appearance into it.
            if (object.getKey("/Name").isNameAndEquals("/SealoraSeal") &&
                annotation.getFlags() == 4 && appearance.isStream() &&
                appearance.getDict().getKey("/Subtype").isNameAndEquals("/Form") &&
                object.getKey("/Rect").isRectangle())
                ++count;
        }
        // Pages without a seal are entered as 0, so the position in the list is always the page
        // number less one.
        counts.push_back(count);
    }
    return counts;
}

// What follows the input's bytes in the output, or nothing when the input
// is not a prefix of it.
QByteArray Appended(const QString& input, const QString& output) {
    // Compares the two files byte by byte from the start. An empty result means either that the
    // input was changed or that nothing was added, and the callers treat both as a failure.
    const QByteArray before = ReadFile(input);
    const QByteArray after = ReadFile(output);
    return after.startsWith(before) ? after.mid(before.size()) : QByteArray();
}

// The input's last startxref offset, which the update's /Prev names.
QByteArray LastStartXref(const QByteArray& bytes) {
    // Tied to the end of the file, so in a file with several updates it finds the newest offset
    // and not an earlier one. Without a match the result is empty.
    static const QRegularExpression last(QStringLiteral(R"(startxref\s+(\d+)\s+%%EOF\s*$)"));
    return last.match(QString::fromLatin1(bytes)).captured(1).toLatin1();
}

struct SignedFixtureCase {
    const char* name;
    FixtureDocument doc;
};

class OntoSignedFixture : public ::testing::TestWithParam<SignedFixtureCase> {};

// Stamps a file that counts as signed by its structure alone and checks that the seal arrives as
// an appended update, with the page's own content left as it was.
TEST_P(OntoSignedFixture, GetsTheSealAppendedAsAnAnnotation) {
    Folder folder;
    const QString input = folder.pdf(QStringLiteral("in.pdf"), GetParam().doc);
    const QByteArray before = ReadFile(input);
    const QString output = folder.path(QStringLiteral("out.pdf"));
    const RenderRun run = Onto(input, {}, folder.settings(), output);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.toStdString();
    const QByteArray appended = Appended(input, output);
    ASSERT_FALSE(appended.isEmpty()) << "the input is not a prefix of the output";
    // The fixture has a classic table, and the update has to continue it in the same form.
    EXPECT_TRUE(appended.contains("\nxref\n"));
    // The blank after the number is part of the search. Without it an offset such as 123 would
    // also be found at the beginning of 1234.
    EXPECT_TRUE(appended.contains("/Prev " + LastStartXref(before) + ' '))
        << appended.right(300).toStdString();
    EXPECT_TRUE(QpdfCheckClean(output));
    EXPECT_EQ(SealAnnotations(output), std::vector<int>{1});
    // Inspect looks for a seal in the page content. It must find none here, as changing the
    // content stream is what the annotation avoids.
    EXPECT_TRUE(Inspect(output).stampedPages.empty());
    EXPECT_EQ(PdfText(output), PdfText(input));
    EXPECT_EQ(ReadFile(input), before);
}

// Three signs that a file is to be appended to: a signature field with the flags, the field
// without them, and a certification at level 3, which allows annotations.
INSTANTIATE_TEST_SUITE_P(
    Inputs, OntoSignedFixture,
    ::testing::Values(SignedFixtureCase{"sigFlags", Signed(3)},
                      SignedFixtureCase{"signedFieldAlone", Signed(0)},
                      SignedFixtureCase{"certifiedAnnotationsAllowed", Certified(3)}),
    [](const ::testing::TestParamInfo<SignedFixtureCase>& info) { return info.param.name; });

// A throwaway certificate in an NSS database of the test's own, and poppler's
// pdfsig to sign with it and to check signatures.
class Signer {
public:
    // Sets up the database and the certificate once for a test; `ready_` tells whether both steps
    // worked. A constructor cannot use the ASSERT macros, so the test asks ready() afterwards. The
    // prefix sql: chooses the database format, and the folder has to be there before certutil
    // runs.
    explicit Signer(const Folder& folder)
        : nss_(QStringLiteral("sql:") + folder.path(QStringLiteral("nss"))) {
        QDir(folder.root()).mkdir(QStringLiteral("nss"));
        // certutil normally asks the user to type at random while it makes a key. Given a file
        // with -z it takes the noise from there. A SHA-512 hash is 64 bytes, so eight copies are
        // 512 bytes.
        const QString noise = folder.path(QStringLiteral("noise"));
        WriteFile(noise,
                  QCryptographicHash::hash(folder.root().toUtf8(), QCryptographicHash::Sha512)
                      .repeated(8));
        // The first call creates an empty database without a password, the second a self-signed
        // certificate that the database itself trusts, so that the signatures can be verified
        // against it. If the first fails the second is not tried.
        ready_ = RunTool(QStringLiteral("certutil"), {QStringLiteral("-N"), QStringLiteral("-d"),
                                                      nss_, QStringLiteral("--empty-password")})
                         .exitCode == 0 &&
                 RunTool(QStringLiteral("certutil"),
                         {QStringLiteral("-S"), QStringLiteral("-n"), QStringLiteral("sealtest"),
                          QStringLiteral("-s"), QStringLiteral("CN=Sealora Test"),
                          QStringLiteral("-x"), QStringLiteral("-t"), QStringLiteral("CT,C,C"),
                          QStringLiteral("-k"), QStringLiteral("rsa"), QStringLiteral("-g"),
                          QStringLiteral("2048"), QStringLiteral("-v"), QStringLiteral("12"),
                          QStringLiteral("-d"), nss_, QStringLiteral("-z"), noise})
                         .exitCode == 0;
    }
    // Asked before a Signer is made, so that a missing tool is reported by its name and not as a
    // certificate that could not be created.
    static bool available() {
        return QFileInfo::exists(QStringLiteral("/usr/bin/certutil")) &&
               QFileInfo::exists(QStringLiteral("/usr/bin/pdfsig"));
    }
    bool ready() const { return ready_; }
    // Adds one signature to `in` and writes the result to `out`. Signing that result again gives a
    // file with two signatures, the second laid over the first.
    bool sign(const QString& in, const QString& out) const {
        return RunTool(QStringLiteral("pdfsig"),
                       {QStringLiteral("-add-signature"), QStringLiteral("-nssdir"), nss_,
                        QStringLiteral("-nick"), QStringLiteral("sealtest"), in, out})
                   .exitCode == 0;
    }
    // Returns the report whatever pdfsig's exit code is. Callers judge by the text, which has an
    // entry for every signature.
    QByteArray verify(const QString& file) const {
        return RunTool(QStringLiteral("pdfsig"), {QStringLiteral("-nssdir"), nss_, file}).out;
    }

private:
    QString nss_;
    // False until both calls have succeeded.
    bool ready_ = false;
};

// The lines of pdfsig's report that start with `label`, in order.
QStringList ReportLines(const QByteArray& report, const char* label) {
    // The lines are indented in the report, so the blanks are removed before comparing and in what
    // is returned.
    QStringList lines;
    for (const QByteArray& line : report.split('\n'))
        if (line.trimmed().startsWith(label))
            lines << QString::fromUtf8(line.trimmed());
    return lines;
}

struct RealSignatureCase {
    const char* name;
    // When true the file is first rewritten with object streams, so the update that carries the
    // seal has to use a cross-reference stream as well.
    bool xrefStream;
    int signatures; // each one by pdfsig, in an update of its own
};

class OntoRealSignature : public ::testing::TestWithParam<RealSignatureCase> {};

// Signed for real, stamped on every page: the signed bytes stay a prefix,
// every signature stays valid over the same ranges, and the seal is drawn
// where the unsigned file gets it.
TEST_P(OntoRealSignature, EverySignatureStaysValidAndTheSealIsWhereAsked) {
    const RealSignatureCase& c = GetParam();
    // Missing tools make the test fail and not skip, so that a machine without them cannot pass
    // without having checked a signature.
    if (!Signer::available())
        FAIL() << "certutil (libnss3-tools) or pdfsig (poppler-utils) is missing: the install step brings both";
    Folder folder;
    const Signer signer(folder);
    ASSERT_TRUE(signer.ready());
    QString plain = folder.pdf(QStringLiteral("plain.pdf"), Pages(3));
    // Also replaces `plain`, so that the unsigned comparison at the end starts from the very file
    // that was signed.
    if (c.xrefStream) {
        const QString streams = folder.path(QStringLiteral("streams.pdf"));
        ASSERT_EQ(Qpdf({QStringLiteral("--object-streams=generate"), plain, streams}), QString());
        plain = streams;
    }
    QString input = plain;
    // Each round signs the file of the round before. With two signatures the first covers a
    // shorter part of the final file, and both parts must stay untouched.
    for (int n = 1; n <= c.signatures; ++n) {
        const QString next = folder.path(QStringLiteral("signed%1.pdf").arg(n));
        ASSERT_TRUE(signer.sign(input, next));
        input = next;
    }
    // The report before stamping is the measure for the one after it. It is checked first, as a
    // signature that was invalid from the start would prove nothing.
    const QByteArray report = signer.verify(input);
    ASSERT_EQ(ReportLines(report, "- Signature Validation:").size(), c.signatures)
        << report.toStdString();
    ASSERT_EQ(report.count("Signature is Valid."), c.signatures) << report.toStdString();
    // At this point the newest signature covers the whole file, so whatever is found after it
    // later comes from stamping.
    ASSERT_TRUE(report.contains("- Total document signed")) << report.toStdString();
    const QByteArray before = ReadFile(input);

    const QStringList place{QStringLiteral("--page"), QStringLiteral("all"), QStringLiteral("--at"),
                            QStringLiteral("20,30")};
    const QString output = folder.path(QStringLiteral("out.pdf"));
    const RenderRun run = Onto(input, place, folder.settings(), output);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.toStdString();
    EXPECT_EQ(ReadFile(input), before);

    const QByteArray appended = Appended(input, output);
    ASSERT_FALSE(appended.isEmpty()) << "the signed file is not a prefix of the output";
    // The update has to use the same kind of cross-reference data as the file it extends, so
    // exactly one of these two checks finds its text.
    EXPECT_EQ(appended.contains("/Type /XRef"), c.xrefStream);
    EXPECT_EQ(appended.contains("\nxref\n"), !c.xrefStream);
    EXPECT_TRUE(appended.contains("/Prev " + LastStartXref(before) + ' '));
    EXPECT_TRUE(QpdfCheckClean(output));

    const QByteArray after = signer.verify(output);
    // Counted and not just searched for, so that a second signature gone bad is not covered up by
    // a first that is still valid.
    EXPECT_EQ(after.count("Signature is Valid."), c.signatures) << after.toStdString();
    EXPECT_EQ(ReportLines(after, "- Signature Validation:").size(), c.signatures);
    // The same ranges as before show that the signatures were left alone and not made anew over
    // the longer file.
    EXPECT_EQ(ReportLines(after, "- Signed Ranges:"), ReportLines(report, "- Signed Ranges:"));
    EXPECT_EQ(SealAnnotations(output), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(PdfText(output), PdfText(input));

    // The same seal on the unsigned file goes into the page content; both
    // show the same ink in the same place.
    const QString unsignedOut = folder.path(QStringLiteral("unsigned_out.pdf"));
    ASSERT_EQ(Onto(plain, place, folder.settings(), unsignedOut).exitCode, 0);
    const int left = 0;
    const int top = 0;
    // 600 by 700 pixels from the top left corner. With the seal placed at 20 and 30 mm this leaves
    // 40 mm each way for the seal itself.
    const int width = int(60 * PixelsPerMm);
    const int height = int(70 * PixelsPerMm);
    const QImage page =
        RenderWindow(input, 1, left, top, width, height, folder.path(QStringLiteral("page")));
    const QImage annotated =
        RenderWindow(output, 1, left, top, width, height, folder.path(QStringLiteral("annotated")));
    const QImage drawn = RenderWindow(unsignedOut, 1, left, top, width, height,
                                      folder.path(QStringLiteral("drawn")));
    ASSERT_FALSE(page.isNull());
    ASSERT_FALSE(annotated.isNull());
    ASSERT_FALSE(drawn.isNull());
    // Both boxes are measured against the signed page before stamping, so anything already on that
    // page does not count as ink of the seal.
    const QRect want = InkBox(drawn, page);
    const QRect got = InkBox(annotated, page);
    ASSERT_FALSE(want.isEmpty());
    ASSERT_FALSE(got.isEmpty()) << "no seal on the signed page";
    // One pixel is a tenth of a millimetre. The two seals take different routes, page content and
    // annotation appearance, and have to meet in the same place.
    EXPECT_LE(std::abs(got.left() - want.left()), 1) << got.left() << " vs " << want.left();
    EXPECT_LE(std::abs(got.top() - want.top()), 1) << got.top() << " vs " << want.top();
    EXPECT_LE(std::abs(got.right() - want.right()), 1) << got.right() << " vs " << want.right();
    EXPECT_LE(std::abs(got.bottom() - want.bottom()), 1) << got.bottom() << " vs " << want.bottom();
}

// The case with two signatures checks that an update on top of earlier updates names the latest of
// them. The stream case covers files that have no classic table to continue.
INSTANTIATE_TEST_SUITE_P(Files, OntoRealSignature,
                         ::testing::Values(RealSignatureCase{"tableOneSignature", false, 1},
                                           RealSignatureCase{"tableTwoSignatures", false, 2},
                                           RealSignatureCase{"xrefStreamOneSignature", true, 1}),
                         [](const ::testing::TestParamInfo<RealSignatureCase>& info) {
                             return info.param.name;
                         });

} // namespace
} // namespace sealora::test
