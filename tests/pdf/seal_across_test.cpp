// Several seals in one save, a seal across page joins (契印) and pages that
// already carry a seal: the geometry in plain numbers, the ink box of a
// drawing, and whole documents stamped through the library and drawn by
// poppler, MuPDF and Qt PDF.

#include "message_language.h"
#include "pdf_fixtures.h"
#include "seal_export.h"
#include "seal_ink.h"
#include "seal_onto_pdf.h"
#include "seal_slices.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace sealora::pdf {
namespace {

using test::BuildPdf;
using test::FixtureDocument;
using test::FixturePage;
using test::QpdfCheckClean;
using test::ReadFile;
using test::RunTool;
using test::WriteFile;

// --- The ink box of a drawing ------------------------------------------------

struct InkCase {
    // Becomes part of the gtest name through the lambda at the end of the table, so it has to be
    // unique there and hold only letters, digits or underscores.
    const char* name;
    const char* content;
    // Box expected in the content stream's own units, left, bottom, right, top; nullopt means that
    // InkBoxOfContent is to give no box at all.
    std::optional<PdfBox> ink;
};

class InkBoxTable : public ::testing::TestWithParam<InkCase> {};

TEST_P(InkBoxTable, CoversWhatIsPaintedAndNothingElse) {
    const InkCase& c = GetParam();
    const std::optional<PdfBox> ink = InkBoxOfContent(QByteArray(c.content));
    // Has to be an ASSERT: once both agree on having a value, the check for an absent one below
    // covers c.ink too, and neither is dereferenced while empty.
    ASSERT_EQ(ink.has_value(), c.ink.has_value()) << c.name;
    if (!ink)
        return;
    EXPECT_NEAR(ink->left, c.ink->left, 1e-6) << c.name;
    EXPECT_NEAR(ink->bottom, c.ink->bottom, 1e-6) << c.name;
    EXPECT_NEAR(ink->right, c.ink->right, 1e-6) << c.name;
    EXPECT_NEAR(ink->top, c.ink->top, 1e-6) << c.name;
}

// The stroke case grows the line by half its width on all four sides, its ends included: 10..30 at
// y 10 with width 4 gives 8..32 by 8..12. In scaledAndSaved the matrix doubles the width as well:
// the line runs from (5,5) to (25,5) with half width 1, so 4..26 by 4..6, and the unit square
// painted after Q, back in unscaled space, stretches that to 0,0. In curveBulge the height is
// 30t(1-t), at most 7.5 at t = 0.5. Text yields no box even with a filled square beside it.
INSTANTIATE_TEST_SUITE_P(
    Contents, InkBoxTable,
    ::testing::Values(
        InkCase{"filled", "10 10 20 30 re f", PdfBox{10, 10, 30, 40}},
        // A clip path and an unpainted path are no ink.
        InkCase{"clipAndNoPaint", "0 0 100 100 re W n 5 5 m 50 50 l n 10 10 20 30 re f",
                PdfBox{10, 10, 30, 40}},
        InkCase{"strokeWidth", "4 w 10 10 m 30 10 l S", PdfBox{8, 8, 32, 12}},
        InkCase{"scaledAndSaved", "q 2 0 0 2 5 5 cm 1 w 0 0 m 10 0 l S Q 0 0 1 1 re f",
                PdfBox{0, 0, 26, 6}},
        // A quarter circle of radius 10: its curve bulges past neither end.
        InkCase{"curve", "10 0 m 10 5.523 5.523 10 0 10 c f", PdfBox{0, 0, 10, 10}},
        // A curve whose control points lie beyond its extreme.
        InkCase{"curveBulge", "0 0 m 0 10 10 10 10 0 c f", PdfBox{0, 0, 10, 7.5}},
        InkCase{"text", "BT /F1 12 Tf (x) Tj ET 0 0 1 1 re f", std::nullopt},
        InkCase{"image", "/Im1 Do", std::nullopt}, InkCase{"nothing", "q Q", std::nullopt}),
    [](const ::testing::TestParamInfo<InkCase>& info) { return info.param.name; });

// --- The slices in plain numbers ----------------------------------------------

PageView PageOf(double widthMm, double heightMm) {
    // The box starts at the origin and is turned from millimetres into points, so positions on the
    // page can be checked in plain millimetres.
    return {{0, 0, widthMm * PointsPerMm, heightMm * PointsPerMm}, 0, 1.0};
}

// A drawing of 30 x 30 mm with its ink from 5 to 25 mm both ways.
constexpr double DrawingMm = 30;
// The 5 mm of blank around the ink is deliberate: offsets and shares count from the ink while
// topLeft is the drawing's corner, so mixing the two up shows as an error of 5 mm.
constexpr DrawingRect Ink{5, 5, 25, 25};

// Traced for Right: a quarter of 20 mm is 5 mm of ink on page 1, so the cut lies at 5 + 5 = 10 in
// the drawing. The drawing then starts at 210 - 10 on page 1 and at -10 on page 2. For Left, page
// 1 takes the last 5 mm of ink instead, the cut is at 25 - 5 = 20, and page 2 holds the rest at
// its right edge, 148 - 20. Bottom and Top do the same with heights.
TEST(SliceAcross, EachJoinPutsItsShareOnTheFirstPageAndTheRestOnTheNext) {
    struct Case {
        AcrossEdge edge;
        // The drawing's top-left on page 1 and on page 2, and the cut in the
        // drawing (across its width for Right/Left, its height else).
        SeenPoint first;
        // May be negative: the drawing then starts before the page's edge and only the part past
        // the cut is seen.
        SeenPoint second;
        // Measured from the drawing's left or top side, blank margin included, not from the ink.
        double cut;
    };
    // Page 1 is 210 x 297 mm, page 2 148 x 210; share 0.25 of the 20 mm ink.
    const Case cases[] = {
        {AcrossEdge::Right, {210 - 10, 40 - 5}, {-10, 40 - 5}, 10},
        {AcrossEdge::Left, {-20, 40 - 5}, {148 - 20, 40 - 5}, 20},
        {AcrossEdge::Bottom, {40 - 5, 297 - 10}, {40 - 5, -10}, 10},
        {AcrossEdge::Top, {40 - 5, -20}, {40 - 5, 210 - 20}, 20},
    };
    for (const Case& c : cases) {
        // In order: the edge, whether only odd pages are joined, the offset of the ink along the
        // edge in mm, and the share of the ink on the first page of a join.
        const AcrossPages across{c.edge, false, 40, 0.25};
        SliceProblem problem;
        // The two pages differ in size so that a position worked out from the wrong page's width
        // or height cannot pass by chance.
        const auto slices = SliceAcross({1, 2}, {PageOf(210, 297), PageOf(148, 210)}, across,
                                        DrawingMm, DrawingMm, Ink, &problem);
        ASSERT_TRUE(slices.has_value()) << int(c.edge);
        ASSERT_EQ(slices->size(), 2u);
        const SealSlice& a = (*slices)[0];
        const SealSlice& b = (*slices)[1];
        EXPECT_EQ(a.page, 1);
        EXPECT_EQ(b.page, 2);
        EXPECT_NEAR(a.topLeft.xMm, c.first.xMm, 1e-9) << int(c.edge);
        EXPECT_NEAR(a.topLeft.yMm, c.first.yMm, 1e-9) << int(c.edge);
        EXPECT_NEAR(b.topLeft.xMm, c.second.xMm, 1e-9) << int(c.edge);
        EXPECT_NEAR(b.topLeft.yMm, c.second.yMm, 1e-9) << int(c.edge);
        // The two shown parts meet at the cut and together hold the drawing.
        const bool vertical = c.edge == AcrossEdge::Right || c.edge == AcrossEdge::Left;
        // Near and far are the low and high ends of a slice's shown part along the cut direction,
        // in drawing coordinates; this lets one set of checks serve both directions.
        const double aNear = vertical ? a.shown.left : a.shown.top;
        const double aFar = vertical ? a.shown.right : a.shown.bottom;
        const double bNear = vertical ? b.shown.left : b.shown.top;
        const double bFar = vertical ? b.shown.right : b.shown.bottom;
        // With Right and Bottom the first page shows the drawing's low side, up to the cut; with
        // Left and Top it shows the high side, from the cut on.
        const bool firstBefore = c.edge == AcrossEdge::Right || c.edge == AcrossEdge::Bottom;
        EXPECT_NEAR(firstBefore ? aFar : aNear, c.cut, 1e-9) << int(c.edge);
        EXPECT_NEAR(firstBefore ? bNear : bFar, c.cut, 1e-9) << int(c.edge);
        // Inequalities, since the outer ends of the shown parts may reach past the drawing; they
        // only must not cut off any of it.
        EXPECT_LE(std::min(aNear, bNear), 0);
        EXPECT_GE(std::max(aFar, bFar), DrawingMm);
    }
}

// Slices come join by join, first page before second: joins 1-2 and 2-3 give 1, 2, 2, 3, so the
// middle page appears twice in a row.
TEST(SliceAcross, AMiddlePageCarriesTwoSlicesAndOddOnlyJoinsTheFronts) {
    const std::vector<PageView> views(3, PageOf(210, 297));
    // The problem pointer may be null when the caller doesn't want the reason.
    const auto slices = SliceAcross({1, 2, 3}, views, {AcrossEdge::Right, false, 10, 0.5},
                                    DrawingMm, DrawingMm, Ink, nullptr);
    ASSERT_TRUE(slices.has_value());
    std::vector<int> pages;
    for (const SealSlice& slice : *slices)
        pages.push_back(slice.page);
    EXPECT_EQ(pages, (std::vector<int>{1, 2, 2, 3}));
    EXPECT_EQ(JoinedPages({1, 2, 3, 4, 5}, true), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(JoinedPages({2, 3, 4}, false), (std::vector<int>{2, 3, 4}));
}

// The share must lie strictly between 0 and 1. A problem that belongs to no one page reports page
// 0, while OffPage names the page that has no room.
TEST(SliceAcross, RefusesABadShareTooFewPagesAndAnOffsetOffThePage) {
    struct Case {
        std::vector<int> pages;
        AcrossPages across;
        SliceProblem::Kind kind;
        int page;
    };
    // NaN has its own row because every ordering comparison with it is false: a test written as
    // "share <= 0 or share >= 1" would let it through.
    const Case cases[] = {
        {{1, 2}, {AcrossEdge::Right, false, 10, 0}, SliceProblem::Kind::Share, 0},
        {{1, 2}, {AcrossEdge::Right, false, 10, 1}, SliceProblem::Kind::Share, 0},
        {{1, 2}, {AcrossEdge::Top, false, 10, -0.5}, SliceProblem::Kind::Share, 0},
        {{1, 2}, {AcrossEdge::Left, false, 10, std::nan("")}, SliceProblem::Kind::Share, 0},
        {{4}, {AcrossEdge::Right, false, 10, 0.5}, SliceProblem::Kind::TooFewPages, 0},
        // Page 2 is 210 mm tall: 200 mm down leaves no room for 20 mm of ink.
        {{1, 2}, {AcrossEdge::Right, false, 200, 0.5}, SliceProblem::Kind::OffPage, 2},
        {{1, 2}, {AcrossEdge::Bottom, false, -1, 0.5}, SliceProblem::Kind::OffPage, 1},
    };
    for (const Case& c : cases) {
        std::vector<PageView> views;
        // Only the second page is the small one, so the 200 mm offset fits page 1 (200 + 20 <=
        // 297) and fails on page 2 (220 > 210).
        for (size_t i = 0; i < c.pages.size(); ++i)
            views.push_back(i == 1 ? PageOf(148, 210) : PageOf(210, 297));
        SliceProblem problem;
        EXPECT_FALSE(
            SliceAcross(c.pages, views, c.across, DrawingMm, DrawingMm, Ink, &problem).has_value());
        EXPECT_EQ(problem.kind, c.kind);
        EXPECT_EQ(problem.page, c.page);
    }
}

// --- Whole documents ------------------------------------------------------------

constexpr double PixelsPerMm = 12;

// Gives back the seal as a one-page PDF and its page size through sizeMm, which must not be null.
QByteArray SealPdf(SealKind kind, QSizeF* sizeMm) {
    SealToDraw seal;
    seal.kind = kind;
    // A fixed day keeps the date seal's drawing the same on every run.
    seal.today = QDate(2026, 12, 16);
    *sizeMm = SealPageSizeMm(seal);
    return RenderSealPdf(seal);
}

SealDrawing Drawing(SealKind kind) {
    QSizeF size;
    const QByteArray pdf = SealPdf(kind, &size);
    return {pdf, size.width(), size.height()};
}

// The seal's red, not the black of the page's text nor the white paper.
bool IsInk(QRgb pixel) {
    // Needs both a bright red channel and a clear lead over green and blue. Grey from smoothed
    // text edges, say (160,160,160), is bright enough but has no lead; a seal edge half blended
    // with the paper, say (210,130,130), still counts.
    return qRed(pixel) > 140 && qRed(pixel) - qGreen(pixel) > 60 && qRed(pixel) - qBlue(pixel) > 60;
}

using Renderer = std::function<std::vector<QImage>(const QString& pdf, const QString& stem)>;

// Each page as seen: its crop box, as the other two draw it.
std::vector<QImage> ByPoppler(const QString& pdf, const QString& stem) {
    // The resolution is in dots per inch: 12 pixels per mm times 25.4 is 304.8. All three
    // renderers use this scale, so that distances in pixels mean the same in each.
    RunTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-cropbox"), QStringLiteral("-r"), QString::number(PixelsPerMm * 25.4),
             QStringLiteral("-png"), pdf, stem});
    std::vector<QImage> pages;
    // Pages are read until a number has no image, so callers have to check how many came back.
    // pdftoppm pads page numbers to the width of the highest one, so these plain names hold for
    // documents of up to nine pages.
    for (int n = 1;; ++n) {
        QImage page(stem + QStringLiteral("-%1.png").arg(n));
        if (page.isNull())
            break;
        // InkMask reads scan lines as QRgb, so every renderer hands out 32-bit images.
        pages.push_back(page.convertToFormat(QImage::Format_RGB32));
    }
    return pages;
}

std::vector<QImage> ByMupdf(const QString& pdf, const QString& stem) {
    // mutool fills %d with the page number, which gives the same names as pdftoppm writes for a
    // short document, so the reading loop is the same.
    RunTool(QStringLiteral("mutool"),
            {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"),
             QString::number(PixelsPerMm * 25.4), QStringLiteral("-o"),
             stem + QStringLiteral("-%d.png"), pdf});
    std::vector<QImage> pages;
    for (int n = 1;; ++n) {
        QImage page(stem + QStringLiteral("-%1.png").arg(n));
        if (page.isNull())
            break;
        pages.push_back(page.convertToFormat(QImage::Format_RGB32));
    }
    return pages;
}

// Renders in memory and so has no use for the stem; a document that can't be loaded gives no
// pages, which the callers' page count check catches.
std::vector<QImage> ByQtPdf(const QString& pdf, const QString&) {
    QPdfDocument document;
    std::vector<QImage> pages;
    if (document.load(pdf) != QPdfDocument::Error::None)
        return pages;
    for (int n = 0; n < document.pageCount(); ++n) {
        const QSizeF points = document.pagePointSize(n);
        // render() takes a size in pixels instead of a resolution, so the size is worked out from
        // the page's points at the shared scale and rounded to whole pixels.
        const QSize pixels(int(std::lround(points.width() / PointsPerMm * PixelsPerMm)),
                           int(std::lround(points.height() / PointsPerMm * PixelsPerMm)));
        QImage page(pixels, QImage::Format_RGB32);
        // The rendered image can be transparent where nothing is drawn; laying it over white gives
        // those pixels the colour of paper.
        page.fill(Qt::white);
        const QImage drawn = document.render(n, pixels);
        // The temporary painter ends with this statement, before the page is copied into the list.
        QPainter(&page).drawImage(0, 0, drawn);
        pages.push_back(page);
    }
    return pages;
}

// The ink of an image as a mask with box sums, so that "is there ink within
// r pixels of here" is four look-ups.
class InkMask {
public:
    // Builds a summed-area table in one pass: entry (x, y) holds the ink pixels above and to the
    // left of that corner, so pixel (x, y) is counted first in entry (x + 1, y + 1). The image
    // must have 32 bits a pixel for the scan line cast.
    explicit InkMask(const QImage& image) : width_(image.width()), height_(image.height()) {
        // One extra row and column stay zero, so that neither the recurrence below nor count()
        // needs a special case at the top and left borders.
        sums_.assign(size_t(width_ + 1) * size_t(height_ + 1), 0);
        for (int y = 0; y < height_; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            // Each entry is its own pixel plus the sum to the left plus the sum above, minus the
            // corner that both of those hold.
            for (int x = 0; x < width_; ++x)
                at(x + 1, y + 1) =
                    (IsInk(line[x]) ? 1 : 0) + at(x, y + 1) + at(x + 1, y) - at(x, y);
        }
    }
    int width() const { return width_; }
    int height() const { return height_; }
    // A box of one pixel; the mask itself isn't kept, only its sums.
    bool ink(int x, int y) const { return count(x, y, x, y) > 0; }
    // Ink pixels in [x0, x1] x [y0, y1], clipped to the image.
    long count(int x0, int y0, int x1, int y1) const {
        // Clipping lets callers pass windows that hang over the border or dwarf the image; a
        // window wholly outside ends up inverted and counts 0.
        x0 = std::max(x0, 0), y0 = std::max(y0, 0);
        x1 = std::min(x1, width_ - 1), y1 = std::min(y1, height_ - 1);
        if (x0 > x1 || y0 > y1)
            return 0;
        // Both ends are inclusive, hence the + 1. For the box 2..3 by 2..3 this is sum(4,4) -
        // sum(2,4) - sum(4,2) + sum(2,2), the last giving back the corner taken off twice.
        return sum(x1 + 1, y1 + 1) - sum(x0, y1 + 1) - sum(x1 + 1, y0) + sum(x0, y0);
    }
    // Smallest rectangle around all ink. Uniting with a null QRect gives the other one, so the
    // first ink pixel starts the box, and an image without ink returns a null one.
    QRect box() const {
        QRect found;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                if (ink(x, y))
                    found |= QRect(x, y, 1, 1);
        return found;
    }

private:
    // Takes table coordinates, one more than the pixel's both ways; the row stride is width_ + 1.
    long& at(int x, int y) { return sums_[size_t(y) * size_t(width_ + 1) + size_t(x)]; }
    long sum(int x, int y) const { return sums_[size_t(y) * size_t(width_ + 1) + size_t(x)]; }
    int width_;
    int height_;
    std::vector<long> sums_;
};

// The fraction of ink pixels of `a` with no ink of `b` within `radius`.
double Unmatched(const InkMask& a, const InkMask& b, int radius) {
    // Looks one way only: ink that b has and a lacks goes unseen, so callers run it both ways
    // round.
    long ink = 0;
    long lonely = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.ink(x, y)) {
                ++ink;
                // The window is a square of 2 * radius + 1 pixels a side, not a circle, so a match
                // on the diagonal may lie a little further off than radius.
                if (b.count(x - radius, y - radius, x + radius, y + radius) == 0)
                    ++lonely;
            }
    // No ink at all counts as wholly unmatched: a blank rendering must fail the comparison, not
    // pass it for want of pixels to check.
    return ink == 0 ? 1 : double(lonely) / double(ink);
}

// Mirrored over the diagonal: a top or bottom edge becomes a left or right
// one, the distance from the left one from the top.
QImage Transposed(const QImage& image) {
    // The matrix sends (x, y) to (y, x), so the bottom row becomes the right column and the top
    // row the left one. Applying it twice gives the first image back.
    return image.transformed(QTransform(0, 1, 1, 0, 0, 0));
}

// One way of setting a seal across pages, with the joins it should make and the pages it should
// leave alone; the test takes the expected pages from here and not from the library's slices.
struct AcrossCase {
    const char* name;
    SealKind kind;
    AcrossPages across;
    // In the form that ParsePageList reads, such as "all" or "2-3"; the test dereferences the
    // result unchecked, so it has to parse.
    const char* pages;
    std::vector<std::pair<int, int>> joins; // the pages joined, from 1
    std::vector<int> bare;                  // pages that carry no slice
};

// Three pages of three sizes: A4, A5 with a crop box away from its media
// box's corner (the page as seen is the crop box), and A4 landscape by
// /Rotate 90.
FixtureDocument Contract() {
    // The crop box makes page 2 as seen 380 x 550 points, about 134 x 194 mm, smaller than its A5
    // media box; a slice placed by the media box would miss the visible edge.
    FixtureDocument doc;
    doc.pages = {FixturePage{}, FixturePage{}, FixturePage{}};
    doc.pages[1].width = 419.528;
    doc.pages[1].height = 595.276;
    doc.pages[1].cropBox = std::vector<double>{20, 30, 400, 580};
    doc.pages[2].rotate = 90;
    return doc;
}

class SealAcrossPages : public ::testing::TestWithParam<AcrossCase> {};

// Laid edge to edge, each join's two slices show the seal as it is drawn
// whole, in all three renderers; the rest of the pages stay bare.
TEST_P(SealAcrossPages, TheSlicesOfEachJoinRebuildTheSeal) {
    // Stamps the document once, then for each renderer cuts a strip from both sides of every join,
    // lays the strips side by side and compares them with the seal file drawn by the same
    // renderer. Using one renderer for both sides keeps differences between renderers out of the
    // result.
    const AcrossCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString input = dir.filePath(QStringLiteral("contract.pdf"));
    ASSERT_TRUE(WriteFile(input, BuildPdf(Contract())));
    const SealDrawing seal = Drawing(c.kind);
    ASSERT_FALSE(seal.pdf.isEmpty());
    const QString sealFile = dir.filePath(QStringLiteral("seal.pdf"));
    ASSERT_TRUE(WriteFile(sealFile, seal.pdf));

    StampOptions options;
    // The corner position stays at its default here; the last field is what sets the seal across
    // the page edges.
    options.seals.push_back({seal, *ParsePageList(QString::fromLatin1(c.pages)), {}, c.across});
    const StampedPdf stamped = StampSealOntoPdf(input, options);
    const QString output = dir.filePath(QStringLiteral("stamped.pdf"));
    ASSERT_TRUE(WriteFile(output, stamped.bytes));
    EXPECT_TRUE(QpdfCheckClean(output));
    EXPECT_TRUE(stamped.warnings.isEmpty()) << stamped.warnings.join(u'\n').toStdString();
    // One form for the seal, however many slices.
    EXPECT_EQ(stamped.bytes.count("/Subtype /Form"), 1) << c.name;

    const bool vertical = c.across.edge == AcrossEdge::Right || c.across.edge == AcrossEdge::Left;
    // Whether the first page of a join lies left of the cut once top and bottom edges have been
    // transposed: Right and Bottom put it there, Left and Top put the second page there.
    const bool firstOnLeft =
        c.across.edge == AcrossEdge::Right || c.across.edge == AcrossEdge::Bottom;
    // Half a millimetre is 6 pixels at this scale, room for rounding and smoothing at the slices'
    // edges.
    const int radius = int(0.5 * PixelsPerMm);
    const std::pair<const char*, Renderer> renderers[] = {
        {"pdftoppm", ByPoppler}, {"mutool", ByMupdf}, {"QPdfDocument", ByQtPdf}};
    for (const auto& [renderer, render] : renderers) {
        std::vector<QImage> pages = render(output, dir.filePath(QStringLiteral("page")));
        std::vector<QImage> whole = render(sealFile, dir.filePath(QStringLiteral("seal")));
        ASSERT_EQ(pages.size(), 3u) << renderer;
        ASSERT_EQ(whole.size(), 1u) << renderer;
        for (int bare : c.bare)
            EXPECT_EQ(InkMask(pages[size_t(bare - 1)]).count(0, 0, 1 << 20, 1 << 20), 0)
                << renderer << " page " << bare;
        // Transposing here and again for the pages below turns top and bottom joins into left and
        // right ones, so only one layout has to be compared.
        QImage sealImage = vertical ? whole[0] : Transposed(whole[0]);
        const InkMask sealMask(sealImage);
        const QRect ink = sealMask.box();
        ASSERT_FALSE(ink.isEmpty()) << renderer;
        const int margin = int(2 * PixelsPerMm);
        // Each side's strip is as wide as the whole ink plus 2 mm, so that any share fits and
        // stray ink just past the seal is still caught.
        const int band = ink.width() + margin;
        // Ink columns left of the cut. For the "left" case with a first share of 0.4 the first
        // page lies on the right, so 0.6 of the width goes here.
        const int shareLeft = int(std::lround(
            (firstOnLeft ? c.across.firstShare : 1 - c.across.firstShare) * ink.width()));
        for (const auto& [first, second] : c.joins) {
            // The page whose right edge is in the join, and the one whose
            // left edge is, with the seal's cut between them.
            QImage left = pages[size_t((firstOnLeft ? first : second) - 1)];
            // For Left and Top the roles swap: with join 1-2, page 2 gives its right edge and page
            // 1 its left.
            QImage right = pages[size_t((firstOnLeft ? second : first) - 1)];
            if (!vertical) {
                left = Transposed(left);
                right = Transposed(right);
            }
            // The offset runs to the top of the ink, so starting one margin higher puts the ink at
            // row margin in the joined strip: 60 mm gives 720 - 24 = 696.
            const int top = int(std::lround(c.across.offsetMm * PixelsPerMm)) - margin;
            QImage joined(2 * band, ink.height() + 2 * margin, QImage::Format_RGB32);
            joined.fill(Qt::white);
            QImage expected = joined;
            {
                // The inner block ends both painters before the masks read the images.
                QPainter painter(&joined);
                // Takes the last columns of the left page, counted from its own width since the
                // pages differ in size; the right page adds its first columns from the middle on,
                // so the join falls at column band.
                painter.drawImage(0, 0, left, left.width() - band, top, band, joined.height());
                painter.drawImage(band, 0, right, 0, top, band, joined.height());
                QPainter seal(&expected);
                // Shifts the whole seal so that its ink starts at row margin and has shareLeft
                // columns before the join, the same place the slices should rebuild.
                seal.drawImage(band - shareLeft - ink.left(), margin - ink.top(), sealImage);
            }
            const InkMask got(joined);
            const InkMask want(expected);
            const std::string where = std::string(renderer) + " " + c.name + " pages " +
                                      std::to_string(first) + "-" + std::to_string(second);
            // Every ink pixel of either lies within 0.5 mm of the other's.
            EXPECT_LT(Unmatched(got, want, radius), 0.001) << where;
            // The first direction finds ink that shouldn't be there, this one finds ink that is
            // missing; less than one pixel in a thousand may stray.
            EXPECT_LT(Unmatched(want, got, radius), 0.001) << where;
            // The fractions above could hide a thin sliver lost or added at an outer edge, as it
            // is few pixels out of many; the boxes show it.
            const QRect gotBox = got.box();
            const QRect wantBox = want.box();
            EXPECT_LE(std::abs(gotBox.left() - wantBox.left()), radius) << where;
            EXPECT_LE(std::abs(gotBox.right() - wantBox.right()), radius) << where;
            EXPECT_LE(std::abs(gotBox.top() - wantBox.top()), radius) << where;
            EXPECT_LE(std::abs(gotBox.bottom() - wantBox.bottom()), radius) << where;
            // Both pages carry ink right at the join: no gap at the paper's
            // edge.
            EXPECT_GT(got.count(band - 2, 0, band - 1, joined.height()), 0) << where;
            // Two columns on each side of the join must hold some ink; the 0.5 mm tolerance above
            // would otherwise forgive a narrow white gap between the slices.
            EXPECT_GT(got.count(band, 0, band + 1, joined.height()), 0) << where;
        }
    }
}

// Between them the cases use all four edges and all three pages, the cropped and the rotated one
// included. bottomOddOnly joins page 1 straight to page 3 and leaves page 2 bare. Shares other
// than one half make a swap of the two sides visible.
INSTANTIATE_TEST_SUITE_P(
    Edges, SealAcrossPages,
    ::testing::Values(
        AcrossCase{"right",
                   SealKind::Round,
                   {AcrossEdge::Right, false, 60, 1.0 / 3},
                   "all",
                   {{1, 2}, {2, 3}},
                   {}},
        AcrossCase{
            "left", SealKind::Date, {AcrossEdge::Left, false, 150, 0.4}, "1-2", {{1, 2}}, {3}},
        AcrossCase{"bottomOddOnly",
                   SealKind::Square,
                   {AcrossEdge::Bottom, true, 40, 0.5},
                   "all",
                   {{1, 3}},
                   {2}},
        AcrossCase{
            "top", SealKind::Round, {AcrossEdge::Top, false, 30, 0.3}, "2-3", {{2, 3}}, {1}}),
    [](const ::testing::TestParamInfo<AcrossCase>& info) { return info.param.name; });

// The refusal comes as a PdfStampError for the whole call, so no half-stamped document is
// returned.
TEST(SealAcrossPages, ABadShareOrOffsetIsOneMessage) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString input = dir.filePath(QStringLiteral("contract.pdf"));
    ASSERT_TRUE(WriteFile(input, BuildPdf(Contract())));
    // The offset of 200 mm fits page 1 but lies below the end of page 2, which is about 194 mm
    // tall as seen, so the message has to name page 2.
    const std::pair<AcrossPages, QString> cases[] = {
        {{AcrossEdge::Right, false, 60, 1.5},
         Localized(QStringLiteral("the share of a seal across pages on the first page must be "
                                  "more than 0 and less than 1"),
                   QStringLiteral("契印の前のページに掛かる割合は 0 より大きく 1 "
                                  "より小さくしてください"))},
        {{AcrossEdge::Right, false, 200, 0.5},
         Localized(QStringLiteral("at that offset the seal across pages runs off page 2"),
                   QStringLiteral("その位置では契印が 2 ページ目からはみ出します"))},
    };
    for (const auto& [across, message] : cases) {
        StampOptions options;
        options.seals.push_back({Drawing(SealKind::Round), *ParsePageList(u"all"), {}, across});
        try {
            StampSealOntoPdf(input, options);
            // Reached only when stamping didn't throw; the expected message then tells which case
            // it was.
            ADD_FAILURE() << message.toStdString();
        } catch (const PdfStampError& error) {
            EXPECT_EQ(error.message(), message);
        }
    }
}

// --- Several seals, and pages that already carry one -----------------------------

QString SealedWarning(int page) {
    // Has to match the library's wording exactly, since the tests compare whole strings; Localized
    // picks the language the same way for both cases.
    return Localized(QStringLiteral("warning: page %1 already carries a seal").arg(page),
                     QStringLiteral("警告: %1 ページ目にはすでに印影があります").arg(page));
}

// Our stamp annotations on each page.
std::vector<int> StampAnnotations(const QString& path) {
    // Reads the saved file back with qpdf and returns one count per page, in page order. Stamps
    // are told apart by their /Name, so a stamp annotation from elsewhere isn't counted.
    QPDF pdf;
    pdf.processFile(path.toLocal8Bit().constData());
    std::vector<int> counts;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        int count = 0;
        for (QPDFAnnotationObjectHelper& annotation : page.getAnnotations("/Stamp"))
            count += annotation.getObjectHandle().getKey("/Name").isNameAndEquals("/SealoraSeal");
        counts.push_back(count);
    }
    return counts;
}

// Red ink inside the page area of `image` that the rectangle in mm names.
long InkIn(const QImage& image, double x, double y, double width, double height) {
    // Edges are truncated to whole pixels and the far ones are included. Each call builds the mask
    // of the whole image anew.
    return InkMask(image).count(int(x * PixelsPerMm), int(y * PixelsPerMm),
                                int((x + width) * PixelsPerMm), int((y + height) * PixelsPerMm));
}

// A 丸印 at the far corner of pages 1 and 3, a 日付印 at the near corner of
// pages 2 and 3, and a 契印 across all three: each seal's form once, each
// seal where asked.
StampOptions ThreeSeals(SealDrawing round, SealDrawing date) {
    // In the positions the flag says that the distance runs from the far edge: {10, true}, {12,
    // true} leaves 10 mm to the right and 12 mm at the bottom, while false measures from the left
    // or top. Seals across pages leave the position at its default.
    StampOptions options;
    options.seals.push_back(
        {round, *ParsePageList(u"1,3"), {{10, true}, {12, true}}, std::nullopt});
    options.seals.push_back(
        {date, *ParsePageList(u"2-3"), {{20, false}, {25, false}}, std::nullopt});
    options.seals.push_back(
        {round, *ParsePageList(u"all"), {}, AcrossPages{AcrossEdge::Right, false, 100, 0.5}});
    return options;
}

// Expects the layout of ThreeSeals on a three-page document, and its numbers must change along
// with that function. Returns void because the ASSERT macros need it.
void CheckThreeSeals(const QString& output, const SealDrawing& round, const SealDrawing& date,
                     const QString& stem) {
    const std::vector<QImage> pages = ByPoppler(output, stem);
    ASSERT_EQ(pages.size(), 3u);
    for (int n = 1; n <= 3; ++n) {
        const QImage& page = pages[size_t(n - 1)];
        // Taken from the rendered page, so that the far corner is found on each page whatever its
        // size, crop or rotation.
        const double w = page.width() / PixelsPerMm;
        const double h = page.height() / PixelsPerMm;
        const bool hasRound = n != 2;
        const bool hasDate = n != 1;
        // Compares presence both ways: ink where the seal belongs, and none on the page that
        // wasn't asked for.
        EXPECT_EQ(InkIn(page, w - 10 - round.widthMm, h - 12 - round.heightMm, round.widthMm,
                        round.heightMm) > 0,
                  hasRound)
            << "page " << n;
        EXPECT_EQ(InkIn(page, 20, 25, date.widthMm, date.heightMm) > 0, hasDate) << "page " << n;
        // The 契印 at the edges, 100 mm down.
        EXPECT_EQ(InkIn(page, w - 3, 100, 3, round.heightMm) > 0, n != 3) << "page " << n;
        // Page 1 has no join before it and page 3 none after it, so page 1 is bare at its left
        // edge and page 3 at its right; page 2 has ink at both.
        EXPECT_EQ(InkIn(page, 0, 100, 3, round.heightMm) > 0, n != 1) << "page " << n;
    }
}

TEST(SeveralSeals, EachGoesOnItsPagesAndASecondStampWarnsOfTheFirst) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString input = dir.filePath(QStringLiteral("in.pdf"));
    ASSERT_TRUE(WriteFile(input, BuildPdf(Contract())));
    const SealDrawing round = Drawing(SealKind::Round);
    const SealDrawing date = Drawing(SealKind::Date);
    EXPECT_TRUE(ReadPdfOutline(input, std::nullopt).sealedPages.empty());

    // Seals of one save overlap in their pages, yet none of them counts as already there for the
    // others: the warnings stay empty.
    const StampedPdf stamped = StampSealOntoPdf(input, ThreeSeals(round, date));
    EXPECT_TRUE(stamped.warnings.isEmpty()) << stamped.warnings.join(u'\n').toStdString();
    const QString output = dir.filePath(QStringLiteral("out.pdf"));
    ASSERT_TRUE(WriteFile(output, stamped.bytes));
    EXPECT_TRUE(QpdfCheckClean(output));
    // Three uses of two drawings: a form for each drawing, shared by every
    // page and every use.
    EXPECT_EQ(stamped.bytes.count("/Subtype /Form"), 2);
    CheckThreeSeals(output, round, date, dir.filePath(QStringLiteral("plain")));
    EXPECT_EQ(ReadPdfOutline(output, std::nullopt).sealedPages, (std::vector<int>{1, 2, 3}));

    StampOptions again;
    again.seals.push_back({date, *ParsePageList(u"1,3"), {}, std::nullopt});
    const StampedPdf twice = StampSealOntoPdf(output, again);
    // One warning for each page about to be stamped again, in page order; page 2 is sealed too but
    // isn't asked for, so it isn't named.
    EXPECT_EQ(twice.warnings, QStringList({SealedWarning(1), SealedWarning(3)}));
    ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("twice.pdf")), twice.bytes));
    EXPECT_TRUE(QpdfCheckClean(dir.filePath(QStringLiteral("twice.pdf"))));
}

// A throwaway certificate in an NSS database of the test's own.
bool MakeSigner(const QString& nss, const QString& noise) {
    // certutil takes its random seed from this file through -z; without it, it would ask for
    // keystrokes and the test would hang.
    WriteFile(noise, QByteArray(4096, 'n'));
    // The database has to exist before the second call can put a certificate in it; && keeps that
    // order and stops if creating it fails. The empty password avoids a prompt.
    return RunTool(QStringLiteral("certutil"), {QStringLiteral("-N"), QStringLiteral("-d"), nss,
                                                QStringLiteral("--empty-password")})
                   .exitCode == 0 &&
           RunTool(QStringLiteral("certutil"),
                   {QStringLiteral("-S"), QStringLiteral("-n"), QStringLiteral("sealtest"),
                    QStringLiteral("-s"), QStringLiteral("CN=Sealora Test"), QStringLiteral("-x"),
                    QStringLiteral("-t"), QStringLiteral("CT,C,C"), QStringLiteral("-k"),
                    QStringLiteral("rsa"), QStringLiteral("-g"), QStringLiteral("2048"),
                    QStringLiteral("-v"), QStringLiteral("12"), QStringLiteral("-d"), nss,
                    QStringLiteral("-z"), noise})
                   .exitCode == 0;
}

TEST(SeveralSeals, ASignedFileKeepsEverySignatureAndGetsEachSealAsAnnotations) {
    // Missing tools fail the test instead of skipping it, so a machine set up without them can't
    // pass unnoticed.
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/certutil")) ||
        !QFileInfo::exists(QStringLiteral("/usr/bin/pdfsig")))
        FAIL() << "certutil (libnss3-tools) or pdfsig (poppler-utils) is missing: the install step brings both";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // certutil is given this directory for its database, so it is made first; the "sql:" prefix
    // chooses NSS's SQLite format.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("nss")));
    const QString nss = QStringLiteral("sql:") + dir.filePath(QStringLiteral("nss"));
    ASSERT_TRUE(MakeSigner(nss, dir.filePath(QStringLiteral("noise"))));
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    ASSERT_TRUE(WriteFile(plain, BuildPdf(Contract())));
    QString input = plain;
    // Each round signs the result of the one before: plain gives signed1, signed1 gives signed2,
    // so the last file carries two signatures.
    for (int n = 1; n <= 2; ++n) {
        const QString next = dir.filePath(QStringLiteral("signed%1.pdf").arg(n));
        ASSERT_EQ(RunTool(QStringLiteral("pdfsig"),
                          {QStringLiteral("-add-signature"), QStringLiteral("-nssdir"), nss,
                           QStringLiteral("-nick"), QStringLiteral("sealtest"), input, next})
                      .exitCode,
                  0);
        input = next;
    }
    const auto verify = [&](const QString& file) {
        return RunTool(QStringLiteral("pdfsig"), {QStringLiteral("-nssdir"), nss, file}).out;
    };
    // Checked before stamping as well, so that a later drop in the count can only come from the
    // stamping.
    ASSERT_EQ(verify(input).count("Signature is Valid."), 2);

    const SealDrawing round = Drawing(SealKind::Round);
    const SealDrawing date = Drawing(SealKind::Date);
    const StampedPdf stamped = StampSealOntoPdf(input, ThreeSeals(round, date));
    const QString output = dir.filePath(QStringLiteral("out.pdf"));
    ASSERT_TRUE(WriteFile(output, stamped.bytes));
    // The stamped file must begin with the signed one byte for byte: signatures cover byte ranges
    // of the file, so seals may only be appended.
    EXPECT_TRUE(stamped.bytes.startsWith(ReadFile(input)));
    EXPECT_TRUE(QpdfCheckClean(output));
    const QByteArray report = verify(output);
    EXPECT_EQ(report.count("Signature is Valid."), 2) << report.toStdString();
    // 丸印 + 契印 slice on page 1, 日付印 + two slices on page 2, all three on 3.
    EXPECT_EQ(StampAnnotations(output), (std::vector<int>{2, 3, 3}));
    // The same look as for an unsigned file is expected, though the seals are annotations here.
    CheckThreeSeals(output, round, date, dir.filePath(QStringLiteral("signed")));
    EXPECT_EQ(ReadPdfOutline(output, std::nullopt).sealedPages, (std::vector<int>{1, 2, 3}));

    StampOptions again;
    again.seals.push_back({date, *ParsePageList(u"2"), {}, std::nullopt});
    const StampedPdf twice = StampSealOntoPdf(output, again);
    // Shows that a seal held in an annotation is also found as one already on the page.
    EXPECT_EQ(twice.warnings, QStringList({SealedWarning(2)}));
    const QString twiceFile = dir.filePath(QStringLiteral("twice.pdf"));
    ASSERT_TRUE(WriteFile(twiceFile, twice.bytes));
    // A second round of seals is appended after the first and must leave both signatures valid
    // too.
    EXPECT_EQ(verify(twiceFile).count("Signature is Valid."), 2);
}

} // namespace
} // namespace sealora::pdf
