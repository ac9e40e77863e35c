// The PDF window's arithmetic: zoom, moves kept on the page, the page choice
// as the pdf layer takes it, the default output name, and what the settings
// file remembers.

#include "placement.h"
#include "worker_protocol.h"

#include "ini_document.h"
#include "settings_keys.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sealora;
using namespace sealora::pdfwindow;

namespace {

// The seal's top-left corner can go no further than 210 - 21 = 189 mm across and 297 - 21 = 276 mm
// down on A4; both numbers recur in the expectations below.
constexpr SizeMm A4{210, 297};
constexpr SizeMm Seal{21, 21};

// A failed open gives a marker text and not empty bytes, so that a missing file can't pass for an
// empty one in a comparison.
QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Opened without QIODevice::Text, so that CRLF and CP932 bytes reach the disk exactly as given. A
// short write counts as failure too.
bool Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

} // namespace

// The scale is the smaller of the two ratios, area width over page width and area height over page
// height; the larger one would push the other side out of the area.
TEST(PreviewScale, FitsThePageInTheAreaKeepingItsShape) {
    // A4 portrait in 520 x 700: the height limits (700/297 < 520/210).
    const PreviewScale portrait = PreviewScale::Fitting(210, 297, 520, 700);
    EXPECT_DOUBLE_EQ(portrait.pixelsPerMm, 700.0 / 297);
    // A4 landscape: the width still limits, now 520/297.
    const PreviewScale landscape = PreviewScale::Fitting(297, 210, 520, 700);
    EXPECT_DOUBLE_EQ(landscape.pixelsPerMm, 520.0 / 297);
    // A tall strip: the height limits.
    EXPECT_DOUBLE_EQ(PreviewScale::Fitting(50, 700, 520, 700).pixelsPerMm, 1.0);
    // 700 / 350 = 2 is below 520 / 50 = 10.4, so the height decides and the strip is 100 px wide.
    EXPECT_DOUBLE_EQ(PreviewScale::Fitting(50, 350, 520, 700).pixelsPerMm, 2.0);
    // A0 and a poster are shown whole too, so that the window fits the
    // screen: the zoom goes below a pixel a millimetre.
    EXPECT_DOUBLE_EQ(PreviewScale::Fitting(841, 1189, 520, 450).pixelsPerMm, 450.0 / 1189);
    EXPECT_DOUBLE_EQ(PreviewScale::Fitting(5000, 5000, 520, 700).pixelsPerMm, 520.0 / 5000);
    // Nonsense sizes give a usable scale instead of zero or infinity.
    EXPECT_DOUBLE_EQ(PreviewScale::Fitting(0, 297, 520, 700).pixelsPerMm, 1.0);
    // A zero page side would mean a division by zero, and a zero area side a scale of 0, with
    // which pixels could not be turned back into millimetres. Either one falls back to 1 pixel a
    // millimetre.
    EXPECT_DOUBLE_EQ(PreviewScale::Fitting(210, 297, 0, 700).pixelsPerMm, 1.0);
}

// Fitting alone has no upper bound on the zoom for small pages, so the cap on pixels per
// millimetre has to apply after it. Large pages are held by the fit itself.
TEST(PreviewScale, NeitherATinyNorAHugePageMakesAHugeImage) {
    struct Case {
        double widthMm, heightMm, pixelsPerMm;
    };
    // A PDF point in millimetres, about 0.353. Fitting a page that small into 520 px would take
    // some 1474 pixels a millimetre, which the cap cuts down.
    const double point = 25.4 / 72;
    const Case cases[] = {
        {point, point, MaxPixelsPerMm}, // 1 x 1 pt: no 42,000 px seal
        {10, 10, MaxPixelsPerMm},       // a label
        {50, 50, 8},                    // 400 px: within the zoom's bound
        {5000, 100, 520.0 / 5000},      // a banner fits the width
        {100000, 2000, 520.0 / 100000}, // longer than any screen
        {2000, 5.0e6, 700.0 / 5.0e6},   // /UserUnit at its largest
    };
    for (const Case& c : cases) {
        const PreviewScale scale = PreviewScale::Fitting(c.widthMm, c.heightMm, 520, 700);
        EXPECT_DOUBLE_EQ(scale.pixelsPerMm, c.pixelsPerMm) << c.widthMm << " x " << c.heightMm;
        // The longer side decides the image's size. The small allowance covers the rounding of
        // dividing and then multiplying by the same length.
        EXPECT_LE(scale.toPixels(std::max(c.widthMm, c.heightMm)), MaxPreviewSide + 1e-6);
    }
}

// Zoomed multiplies the fitted scale by the factor, then holds the result between the fitted scale
// and the tighter of two caps: the pixels per millimetre and the longest image side.
TEST(PreviewScale, ZoomStopsAtEitherCap) {
    struct Case {
        double widthMm, heightMm, fitted, factor, pixelsPerMm;
    };
    // The tighter cap depends on the page. For A4, 5000 / 297 is about 16.8, so the limit of 8
    // applies first; for A0, 5000 / 1189 is about 4.2, so the image side applies first.
    const Case cases[] = {
        {210, 297, 2, 2, 4},                         // A4: twice as close
        {210, 297, 2, 100, MaxPixelsPerMm},          // no closer than 8 px/mm
        {210, 297, 2, 0.25, 2},                      // never below the fitted zoom
        {841, 1189, 0.4, 100, 5000.0 / 1189},        // A0: no image over 5000 px
        {50, 50, MaxPixelsPerMm, 3, MaxPixelsPerMm}, // a label is at its cap
    };
    for (const Case& c : cases) {
        const PreviewScale zoomed = PreviewScale{c.fitted}.Zoomed(c.factor, c.widthMm, c.heightMm);
        EXPECT_DOUBLE_EQ(zoomed.pixelsPerMm, c.pixelsPerMm) << c.widthMm << " x " << c.factor;
        EXPECT_LE(zoomed.toPixels(std::max(c.widthMm, c.heightMm)), MaxPreviewSide + 1e-6);
        // MaxZoom is a factor on the fitted scale and not a scale itself, hence the
        // multiplication. For A0 fitted at 0.4 it is about 4.2 / 0.4 = 10.5. The outer max keeps
        // it from falling below 1, so a page already at its cap, such as the label, gets exactly
        // 1.
        EXPECT_DOUBLE_EQ(
            PreviewScale{c.fitted}.MaxZoom(c.widthMm, c.heightMm) * c.fitted,
            std::max(c.fitted,
                     std::min(MaxPixelsPerMm, MaxPreviewSide / std::max(c.widthMm, c.heightMm))));
    }
}

TEST(PreviewScale, MillimetresAndPixelsAreInverse) {
    const PreviewScale scale{2.5};
    EXPECT_DOUBLE_EQ(scale.toPixels(10), 25);
    EXPECT_DOUBLE_EQ(scale.toMm(25), 10);
    // Multiplying and then dividing may round in the last digit, so the way there and back is
    // compared within a tolerance.
    for (double mm : {0.0, 0.5, 13.25, 209.9})
        EXPECT_NEAR(scale.toMm(scale.toPixels(mm)), mm, 1e-12);
}

// Each axis is limited on its own to the range from 0 to page side minus seal side. When the seal
// is larger than the page that range would end below zero, 10 - 21 = -11, and 0 wins.
TEST(ClampToPage, KeepsTheWholeSealOnThePage) {
    struct Case {
        pdf::SeenPoint in;
        SizeMm page;
        SizeMm seal;
        pdf::SeenPoint out;
    };
    // NaN compares false with everything, so a plain pair of minimum and maximum may let it
    // through. The case below expects only the broken axis to go to 0 while the other keeps its
    // 40.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {{15, 15}, A4, Seal, {15, 15}},     // inside: unchanged
        {{-3, -0.1}, A4, Seal, {0, 0}},     // off the top-left corner
        {{200, 290}, A4, Seal, {189, 276}}, // off the bottom-right corner
        {{189, 276}, A4, Seal, {189, 276}}, // exactly at the far edges
        {{50, 50}, {10, 10}, Seal, {0, 0}}, // seal larger than the page
        {{nan, 40}, A4, Seal, {0, 40}},     // a broken number goes home
        {{1e300, 1e300}, A4, Seal, {189, 276}},
    };
    for (const Case& c : cases) {
        const pdf::SeenPoint out = ClampToPage(c.in, c.page, c.seal);
        // This comparison fails when either side is NaN, so it also proves that a real number came
        // out.
        EXPECT_DOUBLE_EQ(out.xMm, c.out.xMm) << c.in.xMm << "," << c.in.yMm;
        EXPECT_DOUBLE_EQ(out.yMm, c.out.yMm) << c.in.xMm << "," << c.in.yMm;
    }
}

// A step is added first and the result is then clamped, so a move that overshoots is shortened
// rather than refused: 3 - 5 = -2 becomes 0, and 274 + 5 = 279 becomes 276. Up lowers y, since y
// counts down from the page's top.
TEST(Nudge, HalfAMillimetreOrFiveWithShiftKeptOnThePage) {
    struct Case {
        Direction direction;
        bool shift;
        pdf::SeenPoint from;
        pdf::SeenPoint to;
    };
    const Case cases[] = {
        {Direction::Left, false, {10, 10}, {9.5, 10}},
        {Direction::Right, false, {10, 10}, {10.5, 10}},
        {Direction::Up, false, {10, 10}, {10, 9.5}},
        {Direction::Down, false, {10, 10}, {10, 10.5}},
        {Direction::Left, true, {10, 10}, {5, 10}},
        {Direction::Right, true, {10, 10}, {15, 10}},
        {Direction::Up, true, {10, 10}, {10, 5}},
        {Direction::Down, true, {10, 10}, {10, 15}},
        {Direction::Left, true, {3, 10}, {0, 10}},       // stops at the edge
        {Direction::Down, true, {10, 274}, {10, 276}},   // stops where the seal ends
        {Direction::Right, false, {189, 10}, {189, 10}}, // already at the edge
    };
    for (const Case& c : cases) {
        const pdf::SeenPoint to = Nudge(c.from, c.direction, c.shift, A4, Seal);
        EXPECT_DOUBLE_EQ(to.xMm, c.to.xMm) << int(c.direction) << c.shift;
        EXPECT_DOUBLE_EQ(to.yMm, c.to.yMm) << int(c.direction) << c.shift;
    }
}

// The pointer's travel in pixels is divided by the scale and added to the starting point: 40 / 2 =
// 20 gives 15 + 20 = 35, and -10 / 2 = -5 gives 10. The same clamp follows, so a drag far outside
// ends at the edges.
TEST(Dragged, ThePointersTravelAtTheZoomKeptOnThePage) {
    const PreviewScale scale{2};
    pdf::SeenPoint to = Dragged({15, 15}, QPointF(40, -10), scale, A4, Seal);
    EXPECT_DOUBLE_EQ(to.xMm, 35);
    EXPECT_DOUBLE_EQ(to.yMm, 10);
    to = Dragged({15, 15}, QPointF(-1000, 10000), scale, A4, Seal);
    EXPECT_DOUBLE_EQ(to.xMm, 0);
    EXPECT_DOUBLE_EQ(to.yMm, 276);
}

// Only ThisPage depends on the current page. Pages count from 1, and Last and All stay symbolic
// because the page count isn't known until the pdf layer resolves them.
TEST(ToSelection, EachChoiceNamesThePagesItMeans) {
    using Kind = pdf::PageSelection::Kind;
    struct Case {
        PagesWanted wanted;
        int current;
        Kind kind;
        long long first;
        long long last;
    };
    const Case cases[] = {
        {{PageChoice::ThisPage}, 3, Kind::Range, 3, 3},
        {{PageChoice::First}, 3, Kind::Range, 1, 1},
        {{PageChoice::Last}, 3, Kind::Last, 1, 1},
        {{PageChoice::All}, 3, Kind::All, 1, 1},
        {{PageChoice::Range, 2, 4}, 1, Kind::Range, 2, 4},
        {{PageChoice::Range, 4, 2}, 1, Kind::Range, 2, 4}, // given backwards
    };
    for (const Case& c : cases) {
        const pdf::PageSelection s = ToSelection(c.wanted, c.current);
        EXPECT_EQ(s.kind, c.kind) << int(c.wanted.choice);
        // The first and last numbers mean something for a range only; for the other kinds the ones
        // in the table are fillers and are not compared.
        if (c.kind == Kind::Range) {
            EXPECT_EQ(s.first, c.first) << int(c.wanted.choice);
            EXPECT_EQ(s.last, c.last) << int(c.wanted.choice);
        }
    }
    // And the pdf layer resolves them against a 5-page document as meant.
    const auto last = pdf::ResolvePages(ToSelection({PageChoice::Last}, 1), 5);
    // The result is an optional, so it must be known to hold a value before it is read.
    ASSERT_TRUE(last);
    EXPECT_EQ(last->first, 5);
    const auto all = pdf::ResolvePages(ToSelection({PageChoice::All}, 1), 5);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->first, 1);
    EXPECT_EQ(all->last, 5);
}

// Only a final .pdf is replaced, in any case, and the new ending is in lower case. Other dots stay
// in the name, a name without the ending gains one, and a file called just .pdf keeps that as its
// stem, so that the result never starts with the suffix.
TEST(DefaultOutputPath, BesideTheInputWithTheSuffixBeforePdf) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"/home/a/請求書.pdf", "/home/a/請求書_押印.pdf"},
        {"/home/a/invoice.PDF", "/home/a/invoice_押印.pdf"},
        {"/home/a/report.v2.pdf", "/home/a/report.v2_押印.pdf"},
        {"/home/a/scan", "/home/a/scan_押印.pdf"},
        {"/home/a/.pdf", "/home/a/.pdf_押印.pdf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DefaultOutputPath(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// A position is a corner plus distances from that corner's two edges. LandsAt turns it into the
// seal's top-left for a given page, and PositionOf turns that back, so one remembered position
// suits pages of different sizes.
TEST(Corners, TheSealLandsWhereThePdfLayerPutsItAndBack) {
    struct Case {
        Corner corner;
        SizeMm page;
        pdf::SeenPoint topLeft; // of a 21 mm seal 15 mm from that corner's edges
        bool fits;
    };
    constexpr SizeMm Landscape{297, 210};
    constexpr SizeMm Card{91, 55};
    // From a far edge both the margin and the seal are taken off: 210 - 15 - 21 = 174 across on
    // A4. On the 30 mm page 30 - 15 - 21 = -6, which LandsAt reports unclamped so that FitsOn can
    // say no.
    const Case cases[] = {
        {Corner::TopRight, A4, {174, 15}, true},
        {Corner::TopRight, Landscape, {261, 15}, true},
        {Corner::TopLeft, Landscape, {15, 15}, true},
        {Corner::BottomRight, A4, {174, 261}, true},
        {Corner::BottomLeft, Landscape, {15, 174}, true},
        {Corner::BottomLeft, {30, 30}, {15, -6}, false}, // off the top
        {Corner::TopRight, Card, {55, 15}, true},
    };
    for (const Case& c : cases) {
        const pdf::SealPosition position = MeasuredFrom(c.corner, 15, 15);
        EXPECT_EQ(CornerOf(position), c.corner);
        const pdf::SeenPoint at = LandsAt(position, c.page, Seal);
        EXPECT_DOUBLE_EQ(at.xMm, c.topLeft.xMm);
        EXPECT_DOUBLE_EQ(at.yMm, c.topLeft.yMm);
        EXPECT_EQ(FitsOn(at, c.page, Seal), c.fits);
        // The pdf layer's own arithmetic, on a page of that size in points.
        pdf::PageView view;
        // The view is in points, with the top edge as the fourth value. Rotation and user unit
        // keep their defaults, so the seen page has the same size as the one in millimetres.
        view.visible = {0, 0, c.page.width * pdf::PointsPerMm, c.page.height * pdf::PointsPerMm};
        const pdf::SeenPoint seen = pdf::SealTopLeftSeen(view, position.x, position.y, 21, 21);
        // The window and the pdf layer must agree, or the preview would show the seal where the
        // file doesn't have it. The detour through points rounds, hence the tolerance.
        EXPECT_NEAR(seen.xMm, at.xMm, 1e-9);
        EXPECT_NEAR(seen.yMm, at.yMm, 1e-9);
        EXPECT_EQ(pdf::FitsOnPage(view, seen, 21, 21), c.fits);
        if (c.fits) {
            const pdf::SealPosition back = PositionOf(at, c.corner, c.page, Seal);
            EXPECT_NEAR(back.x.mm, 15, 1e-9);
            EXPECT_NEAR(back.y.mm, 15, 1e-9);
            EXPECT_EQ(CornerOf(back), c.corner);
        }
    }
    // A seal larger than the page sits at its top-left corner, 0 from a far edge.
    const pdf::SealPosition big = PositionOf({0, 0}, Corner::BottomRight, {10, 10}, Seal);
    // The distance to the right edge would be 10 - 0 - 21 = -11; it is raised to 0, as a negative
    // distance has no meaning here.
    EXPECT_DOUBLE_EQ(big.x.mm, 0);
    EXPECT_DOUBLE_EQ(big.y.mm, 0);
}

// In the text a minus sign marks a distance from the right or bottom edge. It has to survive on
// zero as well: in -0,-7.5 the first sign is all that tells bottom right from bottom left, and a
// test for a value below 0 would miss it.
TEST(RememberedTexts, RoundTripAndRejectNonsense) {
    struct Case {
        Corner corner;
        double x, y;
        const char* text;
    };
    const Case cases[] = {
        {Corner::TopLeft, 15, 20.5, "15,20.5"}, {Corner::TopLeft, 0.125, 3.333, "0.13,3.33"},
        {Corner::TopRight, 15, 15, "-15,15"},   {Corner::BottomRight, 0, 7.5, "-0,-7.5"},
        {Corner::BottomLeft, 30, 0, "30,-0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PositionText(MeasuredFrom(c.corner, c.x, c.y)), QString::fromLatin1(c.text));
        const auto back = ParsePositionText(QString::fromLatin1(c.text));
        ASSERT_TRUE(back) << c.text;
        EXPECT_EQ(CornerOf(*back), c.corner) << c.text;
        // The text keeps two decimals, so a value may move by up to half a step, 0.005, as 0.125
        // does on becoming 0.13. The rest is room for rounding.
        EXPECT_NEAR(back->x.mm, c.x, 0.0051) << c.text;
        EXPECT_NEAR(back->y.mm, c.y, 0.0051) << c.text;
    }
    for (const char* bad : {"", "15", "15,", "a,b", "--1,5", "1,2,3", "nan,1", "inf,1", "1e9,1"})
        EXPECT_FALSE(ParsePositionText(QString::fromLatin1(bad))) << bad;

    const PagesWanted all[] = {{PageChoice::ThisPage},
                               {PageChoice::First},
                               {PageChoice::Last},
                               {PageChoice::All},
                               {PageChoice::Range, 2, 7}};
    for (const PagesWanted& wanted : all) {
        const auto back = ParsePagesText(PagesText(wanted));
        ASSERT_TRUE(back) << PagesText(wanted).toStdString();
        EXPECT_EQ(back->choice, wanted.choice);
        if (wanted.choice == PageChoice::Range) {
            EXPECT_EQ(back->rangeFirst, 2);
            EXPECT_EQ(back->rangeLast, 7);
        }
    }
    // The words are case-sensitive and pages start at 1. A backwards range such as 5-2 is refused
    // here, although ToSelection puts one in order when it comes from a PagesWanted.
    for (const char* bad : {"", "ALL", "0-3", "5-2", "1-", "-3", "1-2-3", "x"})
        EXPECT_FALSE(ParsePagesText(QString::fromLatin1(bad))) << bad;
}

TEST(RememberedSettings, WrittenOnlyWhenStoredAndReadBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("STAMP.INI"));
    // A file of the Windows program, CP932 with CRLF.
    // "ｶﾞｲﾄﾞMSG=1" in CP932.
    const QByteArray old = "[Par]\r\n\xb6\xde\xb2\xc4\xdeMSG=1\r\n";
    ASSERT_TRUE(Write(path, old));

    // Reading leaves the file alone and gives the defaults.
    Remembered read = ReadRemembered(path);
    EXPECT_EQ(Bytes(path), old);
    // The command line's default: 15 mm from the right edge and the top.
    EXPECT_EQ(CornerOf(read.position), Corner::TopRight);
    EXPECT_DOUBLE_EQ(read.position.x.mm, 15);
    EXPECT_DOUBLE_EQ(read.position.y.mm, 15);
    EXPECT_EQ(read.pages.choice, PageChoice::ThisPage);

    // Corner, distances and page choice all differ from the defaults, so reading them back can't
    // succeed by falling back.
    ASSERT_TRUE(StoreRemembered(
        path, {MeasuredFrom(Corner::TopLeft, 120.5, 33), {PageChoice::Range, 2, 3}}));
    const QByteArray stored = Bytes(path);
    // The old lines stay as they were; the new ones are in the file's code
    // page ("PDF押印位置" in CP932).
    EXPECT_TRUE(stored.startsWith(old)) << stored.toStdString();
    EXPECT_TRUE(stored.contains("PDF\x89\x9f\x88\xf3\x88\xca\x92\x75=120.5,33\r\n"))
        << stored.toStdString();
    // Read through IniDocument as well, so that the stored texts are checked apart from
    // ReadRemembered, which could hide an error made the same way in both directions.
    const auto doc = IniDocument::Read(path);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->Value(keys::SectionPar, keys::KeyPdfSealPosition), QStringLiteral("120.5,33"));
    EXPECT_EQ(doc->Value(keys::SectionPar, keys::KeyPdfSealPages), QStringLiteral("2-3"));
    read = ReadRemembered(path);
    // A position remembered from the top-left stays there.
    EXPECT_EQ(CornerOf(read.position), Corner::TopLeft);
    EXPECT_DOUBLE_EQ(read.position.x.mm, 120.5);
    EXPECT_DOUBLE_EQ(read.position.y.mm, 33);
    EXPECT_EQ(read.pages.choice, PageChoice::Range);
    EXPECT_EQ(read.pages.rangeFirst, 2);
    EXPECT_EQ(read.pages.rangeLast, 3);

    // Storing the same again changes nothing.
    ASSERT_TRUE(StoreRemembered(path, read));
    // Comparing bytes also catches a key written twice or moved, which reading the values back
    // would not show.
    EXPECT_EQ(Bytes(path), stored);
}

TEST(RememberedSettings, DamagedValuesFallBackToTheDefaults) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("STAMP.INI"));
    // The file doesn't exist yet; the document starts without it, and Commit creates it.
    IniDocument doc = IniDocument::ReadForWriting(path);
    doc.SetValue(keys::SectionPar, keys::KeyPdfSealPosition, u"-5,abc");
    doc.SetValue(keys::SectionPar, keys::KeyPdfSealPages, u"9-1");
    doc.Commit(path);
    const Remembered read = ReadRemembered(path);
    // A half-readable value is dropped as a whole: the good -5 is not combined with a default for
    // abc. The one text checks the corner and both distances together.
    EXPECT_EQ(PositionText(read.position), QStringLiteral("-15,15"));
    EXPECT_EQ(read.pages.choice, PageChoice::ThisPage);
    // A missing file reads as the defaults too.
    EXPECT_EQ(PositionText(ReadRemembered(dir.filePath(QStringLiteral("none.ini"))).position),
              QStringLiteral("-15,15"));
}

namespace {

// An answer is an envelope of status and body. DecodeAnswer takes off the envelope first, and only
// then can DecodeOutline or DecodeStamped read the body that belongs to the request.
TEST(WorkerProtocol, AnswersComeBackAsTheyWent) {
    pdf::PdfOutline outline;
    pdf::PageView turned;
    // These fractions are exact in binary, so the values can be compared for equality after the
    // trip through text.
    turned.visible = {10.5, 20.25, 605.5, 862.125};
    turned.rotation = 270;
    turned.userUnit = 1.5;
    // Three pages are needed for the sealed page 3 to exist, since the decoder checks the list
    // against the page count.
    outline.pages = {pdf::PageView{{0, 0, 595, 842}, 0, 1}, turned, turned};
    outline.sealedPages = {1, 3};
    WorkerAnswer answer;
    answer.status = WorkerAnswer::Status::Ok;
    answer.body = EncodeOutline(outline);
    const std::optional<WorkerAnswer> back = DecodeAnswer(EncodeAnswer(answer));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->status, WorkerAnswer::Status::Ok);
    const std::optional<pdf::PdfOutline> pages = DecodeOutline(back->body);
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->pages.size(), 3u);
    EXPECT_EQ(pages->pages[1].visible.top, 862.125);
    EXPECT_EQ(pages->pages[1].rotation, 270);
    EXPECT_EQ(pages->pages[1].userUnit, 1.5);
    EXPECT_EQ(pages->sealedPages, (std::vector<int>{1, 3}));
    // Sealed pages the document lacks, out of order or before the pages
    // make no outline.
    const QByteArray body = EncodeOutline(outline);
    const QByteArray sealed = "sealed 1 3\n";
    // The cut below goes by this line's length, so the body must really end with it; otherwise the
    // bad bodies would be broken in some other way than intended.
    ASSERT_TRUE(body.endsWith(sealed));
    const QByteArray views = body.chopped(sealed.size());
    // Page 4 is past the three pages, and 1 1 shows that the numbers must rise strictly. A second
    // sealed line is refused even when it repeats a valid one.
    for (const QByteArray& bad :
         {views + "sealed 4\n", views + "sealed 3 1\n", views + "sealed 1 1\n",
          views + "sealed x\n", sealed + views, views + sealed + sealed})
        EXPECT_FALSE(DecodeOutline(bad)) << bad.toStdString();
    // The sealed line is optional: page lines alone mean that no page is sealed.
    EXPECT_TRUE(DecodeOutline(views)->sealedPages.empty());

    pdf::StampedPdf stamped;
    // The length is given because the data holds a zero byte, at which the constructor would
    // otherwise stop. 24 covers the 23 bytes written here and the literal's closing zero, so a
    // zero at the very end is tested too.
    stamped.bytes = QByteArray("%PDF-1.7\n\0binary\nstream", 24);
    // Warnings travel one to a line, so a line break inside one is turned into a space; left in,
    // it would be read as the start of the next warning.
    stamped.warnings = {QStringLiteral("警告: 一つ目"), QStringLiteral("two\nlines")};
    const std::optional<pdf::StampedPdf> file = DecodeStamped(EncodeStamped(stamped));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->bytes, stamped.bytes);
    EXPECT_EQ(file->warnings,
              (QStringList{QStringLiteral("警告: 一つ目"), QStringLiteral("two lines")}));
}

// An exception can't cross to another process, so RefusalOf turns it into an answer and
// ThrowRefusal makes the same kind of exception from it again. Callers can then tell a wrong
// password from a missing one or from a locked file.
TEST(WorkerProtocol, RefusalsKeepTheirKind) {
    const pdf::PdfStampError refused(QStringLiteral("壊れています"));
    const pdf::PdfPasswordError missing(QStringLiteral("暗号化"), false);
    const pdf::PdfPasswordError wrong(QStringLiteral("違います"), true);
    const pdf::PdfLockedError locked(QStringLiteral("変更が禁止されています"));
    // The casts give the list a single element type. RefusalOf therefore sees only a reference to
    // the base and has to find the real kind itself, while the addresses tell the handlers which
    // error was sent.
    for (const pdf::PdfStampError* error :
         {&refused, static_cast<const pdf::PdfStampError*>(&missing),
          static_cast<const pdf::PdfStampError*>(&wrong),
          static_cast<const pdf::PdfStampError*>(&locked)}) {
        const std::optional<WorkerAnswer> answer = DecodeAnswer(EncodeAnswer(RefusalOf(*error)));
        ASSERT_TRUE(answer);
        // The handlers for the derived kinds must come before the one for PdfStampError, which
        // would catch them all.
        try {
            ThrowRefusal(*answer);
        } catch (const pdf::PdfLockedError& thrown) {
            EXPECT_EQ(error, &locked);
            EXPECT_EQ(thrown.message(), error->message());
            continue;
        } catch (const pdf::PdfPasswordError& thrown) {
            EXPECT_NE(error, &refused);
            EXPECT_EQ(thrown.wrong(), error == &wrong);
            EXPECT_EQ(thrown.message(), error->message());
            continue;
        } catch (const pdf::PdfStampError& thrown) {
            EXPECT_EQ(error, &refused);
            EXPECT_EQ(answer->status, WorkerAnswer::Status::Refused);
            EXPECT_EQ(thrown.message(), error->message());
            continue;
        }
        // Every handler continues with the next error, so this line is reached only when
        // ThrowRefusal returns normally.
        ADD_FAILURE() << "nothing thrown";
    }
}

TEST(WorkerProtocol, WhatIsNoAnswerIsRefused) {
    for (const char* bytes : {"", "ok", "maybe\n", "OK\nrest"})
        EXPECT_FALSE(DecodeAnswer(QByteArray(bytes))) << bytes;
    // A page line has exactly six numbers: four for the visible box, then rotation and user unit.
    // One too few or too many is refused, as are nan, a box of zero width and a body without
    // pages.
    for (const char* body : {"", "\n", "0 0 595 842 0\n", "0 0 595 842 0 1 9\n",
                             "0 0 nan 842 0 1\n", "0 0 0 842 0 1\n", "a b c d e f\n"})
        EXPECT_FALSE(DecodeOutline(QByteArray(body))) << body;
    // The body starts with the number of warnings. It must be a number, not negative, and followed
    // by that many lines; 2 with a single line after it is a cut-off answer.
    for (const char* body : {"", "x\n", "-1\n", "2\nonly one\n"})
        EXPECT_FALSE(DecodeStamped(QByteArray(body))) << body;
}

} // namespace
