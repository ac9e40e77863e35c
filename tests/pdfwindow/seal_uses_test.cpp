// The PDF window's several seals and files without a window: a 契印's slices
// on each page of its joins, the ink it is cut at, the seals read from
// settings files, the files stepped through and where their copies go.

#include "file_batch.h"
#include "seal_uses.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace sealora;
using namespace sealora::pdfwindow;

namespace {

// Checks the slices of a seal laid across page joins, the seals made from settings files, the
// batch of files and the names and messages of their copies. Sizes and places are in millimetres,
// and the slice tests share this seal of 24 x 20 mm, the ink box inside it and pages built by
// ViewOf. A slice pairs a part of the drawing with the rectangle it covers on the page. The tests
// that need files make them in a temporary folder of their own.
constexpr SizeMm Seal{24, 20};

// Page boxes are in points, so the size is converted here and the expected places can be written
// in mm.
pdf::PageView ViewOf(double widthMm, double heightMm) {
    return {{0, 0, widthMm * pdf::PointsPerMm, heightMm * pdf::PointsPerMm}, 0, 1};
}
const pdf::PageView A4 = ViewOf(210, 297);

// The tolerance absorbs the rounding of converting between mm and points.
void ExpectNear(const QRectF& got, const QRectF& want, const char* what) {
    EXPECT_NEAR(got.left(), want.left(), 1e-6) << what;
    EXPECT_NEAR(got.top(), want.top(), 1e-6) << what;
    EXPECT_NEAR(got.width(), want.width(), 1e-6) << what;
    EXPECT_NEAR(got.height(), want.height(), 1e-6) << what;
}
// The drawing's ink, inside a blank margin of 2 mm on the left and top.
const QRectF Ink(2, 2, 20, 16);

// The expected slices stand in the order AcrossSlices returns them, the join with the page before
// first, then the join with the page after.
struct SliceCase {
    const char* name;
    pdf::AcrossEdge edge;
    int page; // of the joined 1, 2, 3
    std::vector<SealSlice> slices;
};

// With a share of a quarter and an offset of 100 mm: a right edge cuts at
// x = 2 + 5 = 7 mm of the drawing, a left edge at 22 - 5 = 17 mm, a bottom
// edge at y = 2 + 4 = 6 mm and a top edge at 18 - 4 = 14 mm.
const SliceCase SliceCases[] = {
    {"RightFirst", pdf::AcrossEdge::Right, 1, {{{0, 0, 7, 20}, {203, 98, 7, 20}}}},
    {"RightMiddle",
     pdf::AcrossEdge::Right,
     2,
     {{{7, 0, 17, 20}, {0, 98, 17, 20}}, {{0, 0, 7, 20}, {203, 98, 7, 20}}}},
    {"RightLast", pdf::AcrossEdge::Right, 3, {{{7, 0, 17, 20}, {0, 98, 17, 20}}}},
    {"LeftFirst", pdf::AcrossEdge::Left, 1, {{{17, 0, 7, 20}, {0, 98, 7, 20}}}},
    {"LeftLast", pdf::AcrossEdge::Left, 3, {{{0, 0, 17, 20}, {193, 98, 17, 20}}}},
    {"BottomFirst", pdf::AcrossEdge::Bottom, 1, {{{0, 0, 24, 6}, {98, 291, 24, 6}}}},
    {"BottomLast", pdf::AcrossEdge::Bottom, 3, {{{0, 6, 24, 14}, {98, 0, 24, 14}}}},
    {"TopFirst", pdf::AcrossEdge::Top, 1, {{{0, 14, 24, 6}, {98, 0, 24, 6}}}},
    {"TopLast", pdf::AcrossEdge::Top, 3, {{{0, 0, 24, 14}, {98, 283, 24, 14}}}},
};

class AcrossSlicesTest : public testing::TestWithParam<SliceCase> {};

// The offset runs to the ink, not to the drawing: 100 mm less the 2 mm margin puts the drawing at
// 98. On the middle page of a right-edge seal the remaining 24 - 7 = 17 mm start at x = 0, and the
// next join's 7 mm start at 210 - 7 = 203.
TEST_P(AcrossSlicesTest, CutAtTheInkAndLaidAtTheEdges) {
    const SliceCase& c = GetParam();
    pdf::AcrossPages across;
    across.edge = c.edge;
    across.firstShare = 0.25;
    across.offsetMm = 100;
    const std::vector<SealSlice> slices =
        AcrossSlices(across, {1, 2, 3}, c.page, {A4, A4, A4}, Seal, Ink);
    // Stops the test on a wrong count, since the loop indexes both lists.
    ASSERT_EQ(slices.size(), c.slices.size());
    for (size_t i = 0; i < slices.size(); ++i) {
        ExpectNear(slices[i].part, c.slices[i].part, "part");
        ExpectNear(slices[i].onPage, c.slices[i].onPage, "on the page");
    }
}

// GoogleTest takes only letters, digits and underscores in these names, and each must be unique.
INSTANTIATE_TEST_SUITE_P(Edges, AcrossSlicesTest, testing::ValuesIn(SliceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AcrossSlices, TheTwoSlicesOfAJoinMakeTheWholeSealOnPagesOfTheirOwnSizes) {
    pdf::AcrossPages across; // right edge, a third on the first page
    across.offsetMm = 50;
    // A landscape page before a portrait one: each slice must be laid by the width of its own
    // page, 297 mm for the first.
    const std::vector<pdf::PageView> views{ViewOf(297, 210), A4};
    const std::vector<SealSlice> first = AcrossSlices(across, {1, 2}, 1, views, Seal, Ink);
    const std::vector<SealSlice> second = AcrossSlices(across, {1, 2}, 2, views, Seal, Ink);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    ExpectNear(first[0].part.united(second[0].part), QRectF(0, 0, Seal.width, Seal.height),
               "both parts");
    EXPECT_NEAR(first[0].onPage.right(), 297, 1e-6);
    EXPECT_NEAR(second[0].onPage.left(), 0, 1e-6);
    // The share is of the ink's width, not the drawing's: the cut lies at 2 + 20 / 3, about 8.67
    // mm, where a third of the drawing would be 8 mm.
    EXPECT_NEAR(first[0].part.right() - Ink.left(), Ink.width() / 3, 1e-9);
}

TEST(AcrossSlices, NoSliceWherePagesJoinNothingOrTheSealLeavesThePage) {
    pdf::AcrossPages across;
    across.offsetMm = 50;
    const std::vector<pdf::PageView> five(5, A4);
    // A single page has no join, and in the next case page 2 is not among the joined pages 1 and
    // 3.
    EXPECT_TRUE(AcrossSlices(across, {2}, 2, five, Seal, Ink).empty());
    EXPECT_TRUE(AcrossSlices(across, {1, 3}, 2, five, Seal, Ink).empty());
    // The odd pages alone: page 3 is the second page of the join 1-3 and
    // the first of 3-5.
    across.oddOnly = true;
    EXPECT_EQ(AcrossSlices(across, {1, 2, 3, 4, 5}, 3, five, Seal, Ink).size(), 2u);
    EXPECT_TRUE(AcrossSlices(across, {1, 2, 3, 4, 5}, 2, five, Seal, Ink).empty());
    // Past the bottom of the page, and a page the document lacks.
    across.oddOnly = false;
    // The drawing would start at 290 - 2 = 288 mm and end at 308, past the page's 297.
    across.offsetMm = 290;
    EXPECT_TRUE(AcrossSlices(across, {1, 2}, 1, five, Seal, Ink).empty());
    across.offsetMm = 50;
    // The document has five pages, so the join of 5 with 6 lacks its second page and page 5 gets
    // no slice either.
    EXPECT_TRUE(AcrossSlices(across, {5, 6}, 5, five, Seal, Ink).empty());
}

TEST(InkShare, TheInkedPartOfAnImage) {
    QImage image(100, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // An image without ink counts as inked all over, not as an empty rectangle.
    EXPECT_EQ(InkShare(image), QRectF(0, 0, 1, 1));
    // The temporary painter ends with this statement, so the image is complete before it is
    // measured.
    QPainter(&image).fillRect(QRect(10, 5, 80, 40), Qt::red);
    // Shares of the image's own size: 10 / 100 and 5 / 50 for the corner, 80 / 100 and 40 / 50 for
    // the extent.
    EXPECT_EQ(InkShare(image), QRectF(0.1, 0.1, 0.8, 0.8));
}

// The arguments after the choice are the page shown and the page count. The choice's own two
// numbers matter for a range alone, and a range reaching past the last page gives no pages instead
// of being cut to 2-3.
TEST(WantedPages, ThePagesTheChoiceNames) {
    EXPECT_EQ(WantedPages({PageChoice::ThisPage, 1, 1}, 2, 3), (std::vector<int>{2}));
    EXPECT_EQ(WantedPages({PageChoice::Last, 1, 1}, 1, 3), (std::vector<int>{3}));
    EXPECT_EQ(WantedPages({PageChoice::All, 1, 1}, 1, 3), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(WantedPages({PageChoice::Range, 2, 3}, 1, 3), (std::vector<int>{2, 3}));
    EXPECT_TRUE(WantedPages({PageChoice::Range, 2, 4}, 1, 3).empty());
}

TEST(ToSealUse, CarriesTheSealItsPlaceAndItsJoins) {
    PlacedSeal seal;
    seal.drawing = {"%PDF-seal", 21, 22};
    seal.position = {{30, true}, {40, false}};
    seal.pages = {PageChoice::ThisPage, 1, 1};
    // The page shown, 4, replaces the choice of this page, so the use names the fixed range 4-4.
    pdf::SealUse use = ToSealUse(seal, 4);
    EXPECT_EQ(use.seal.pdf, QByteArray("%PDF-seal"));
    EXPECT_DOUBLE_EQ(use.seal.heightMm, 22);
    ASSERT_EQ(use.pages.parts.size(), 1u);
    EXPECT_EQ(use.pages.parts[0].first, 4);
    EXPECT_EQ(use.pages.parts[0].last, 4);
    EXPECT_DOUBLE_EQ(use.position.x.mm, 30);
    EXPECT_TRUE(use.position.x.fromFarEdge);
    EXPECT_DOUBLE_EQ(use.position.y.mm, 40);
    EXPECT_FALSE(use.across);
    seal.across = pdf::AcrossPages{pdf::AcrossEdge::Bottom, true, 12, 0.5};
    use = ToSealUse(seal, 1);
    ASSERT_TRUE(use.across);
    EXPECT_EQ(use.across->edge, pdf::AcrossEdge::Bottom);
    EXPECT_TRUE(use.across->oddOnly);
}

// A settings file of a seal's own, as the user's folder holds them.
bool WriteSettings(const QString& path, const QByteArray& par) {
    QFile file(path);
    // UTF-8 by its byte-order mark.
    const QByteArray text = "\xEF\xBB\xBF[Par]\r\n" + par + "\r\n[文字]\r\n11=社\r\n";
    // A short write counts as failure too, and the file is closed on return, before MakeSeal reads
    // it.
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

TEST(MakeSeal, EachKindOfTheSettingsAndTheKindASavedCopyChose) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath(QStringLiteral("STAMP.INI"));
    // These settings name no kind, so the kind passed to MakeSeal decides.
    ASSERT_TRUE(WriteSettings(ini, "x=1"));
    const QDate day(2027, 1, 4);
    const std::pair<SealKind, QString> kinds[] = {{SealKind::Square, QStringLiteral("角印")},
                                                  {SealKind::Round, QStringLiteral("丸印")},
                                                  {SealKind::Date, QStringLiteral("日付印")}};
    for (const auto& [kind, label] : kinds) {
        const MadeSeal made = MakeSeal(ini, kind, day);
        ASSERT_TRUE(made.placed) << made.problem.toStdString();
        EXPECT_EQ(made.placed->label, label);
        EXPECT_EQ(made.toDraw.kind, kind);
        EXPECT_TRUE(made.placed->drawing.pdf.startsWith("%PDF"));
        EXPECT_GT(made.placed->drawing.widthMm, 0);
        // The placed drawing must have the size SealPageSizeMm gives for the same seal.
        EXPECT_DOUBLE_EQ(made.placed->drawing.widthMm, SealPageSizeMm(made.toDraw).width());
        EXPECT_FALSE(SealPreviewImage(made.toDraw, QSize(40, 40)).isNull());
    }
    // A saved copy brings the kind it chose, and its name.
    const QString copy = dir.filePath(QStringLiteral("受領印.STP"));
    ASSERT_TRUE(WriteSettings(copy, QStringLiteral("印種類=2").toUtf8()));
    // Without a kind from the caller the file's own choice holds, here 2 for the date seal. The
    // label is then the file's base name with the kind in brackets.
    const MadeSeal saved = MakeSeal(copy, std::nullopt, day);
    ASSERT_TRUE(saved.placed);
    EXPECT_EQ(saved.toDraw.kind, SealKind::Date);
    EXPECT_EQ(saved.placed->label, QStringLiteral("受領印（日付印）"));
}

TEST(MakeSeal, AGuardedCopyOrAMissingFileGivesNoSeal) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString copy = dir.filePath(QStringLiteral("代表者印.STP"));
    ASSERT_TRUE(WriteSettings(copy, QStringLiteral("起動時PAS確認=1").toUtf8()));
    // With no kind passed, the start-up password flag in the file stops the seal: guarded is set
    // and nothing is placed. The same file with a kind passed gives a seal below.
    const MadeSeal guarded = MakeSeal(copy, std::nullopt, QDate(2027, 1, 4));
    EXPECT_TRUE(guarded.guarded);
    EXPECT_FALSE(guarded.placed);
    // The settings in force passed their check at start-up.
    EXPECT_TRUE(MakeSeal(copy, SealKind::Square, QDate(2027, 1, 4)).placed);
    const MadeSeal missing =
        MakeSeal(dir.filePath(QStringLiteral("none.STP")), std::nullopt, QDate(2027, 1, 4));
    EXPECT_FALSE(missing.placed);
    EXPECT_FALSE(missing.problem.isEmpty());
}

// Leaves the position at its default, whose 15 mm the batch test counts on.
PlacedSeal Named(const char* label) {
    PlacedSeal seal;
    seal.label = QString::fromUtf8(label);
    return seal;
}

TEST(FileBatch, FilesTakenOnceAndSealsSharedUntilAFileHasItsOwnPlaces) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString a = dir.filePath(QStringLiteral("a.pdf"));
    const QString b = dir.filePath(QStringLiteral("b.pdf"));
    for (const QString& path : {a, b}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The third path is a.pdf spelled differently and must not become a third file. Adding b.pdf
    // again returns false, as nothing new came in.
    FileBatch batch({a, b, dir.filePath(QStringLiteral("./a.pdf"))});
    EXPECT_EQ(batch.paths(), (QStringList{a, b}));
    EXPECT_FALSE(batch.add({b}));

    batch.addSeal(Named("角印"));
    // From here file 1 has its own copy of the seals, so the 50 mm set through sealsOf(1) leaves
    // file 0 at 15.
    batch.setOwnPlaces(1, true);
    batch.sealsOf(1)[0].position.x.mm = 50;
    EXPECT_DOUBLE_EQ(batch.sealsOf(0)[0].position.x.mm, 15);
    EXPECT_DOUBLE_EQ(batch.sealsOf(1)[0].position.x.mm, 50);
    // A seal added or taken off goes for every file, its own places kept.
    batch.addSeal(Named("日付印"));
    ASSERT_EQ(batch.sealsOf(1).size(), 2u);
    // Index 0 is the first seal added; it goes from the shared list and from file 1's own, leaving
    // the second in both.
    batch.removeSeal(0);
    ASSERT_EQ(batch.sealsOf(1).size(), 1u);
    EXPECT_EQ(batch.sealsOf(1)[0].label, QStringLiteral("日付印"));
    EXPECT_EQ(batch.sealsOf(0)[0].label, QStringLiteral("日付印"));
    batch.sealsOf(1)[0].position.x.mm = 70;
    // Giving up its own places drops the 70 mm, and file 1 shows the shared 15 again.
    batch.setOwnPlaces(1, false);
    EXPECT_FALSE(batch.ownPlaces(1));
    EXPECT_DOUBLE_EQ(batch.sealsOf(1)[0].position.x.mm, 15);
}

TEST(PlanOutputs, BesideEachInputOrInOneFolderAndNeverOverAnotherFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath(QStringLiteral("x"));
    QDir(dir.path()).mkpath(QStringLiteral("y"));
    const QString first = dir.filePath(QStringLiteral("x/請求書.pdf"));
    // The copy's extension is written in lower case, so this input and the first want the same
    // name once they share a folder.
    const QString second = dir.filePath(QStringLiteral("y/請求書.PDF"));
    const QString stamped = dir.filePath(QStringLiteral("x/請求書_押印.pdf"));
    for (const QString& path : {first, second, stamped}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    std::vector<PlannedOutput> plans = PlanOutputs({first, second}, std::nullopt);
    ASSERT_EQ(plans.size(), 2u);
    // The copy's name is planned although that file exists already: here it is not one of the
    // inputs.
    EXPECT_EQ(plans[0].output, stamped);
    EXPECT_EQ(plans[1].output, dir.filePath(QStringLiteral("y/請求書_押印.pdf")));

    const QString out = dir.filePath(QStringLiteral("out"));
    // In one folder the first input gets the name; the second gets an empty output and a problem
    // text instead of a numbered name.
    plans = PlanOutputs({first, second}, out);
    EXPECT_EQ(plans[0].output, out + QStringLiteral("/請求書_押印.pdf"));
    EXPECT_TRUE(plans[1].output.isEmpty());
    EXPECT_EQ(plans[1].problem, QStringLiteral("押印したPDFの名前 請求書_押印.pdf "
                                               "がほかのファイルと重なるため保存しませんでした"));

    // A stamped copy among the inputs is never replaced by another's.
    plans = PlanOutputs({stamped, first}, std::nullopt);
    // The stamped copy gets the suffix a second time. The plan for the other input would land on
    // that stamped input, so it has no output.
    EXPECT_EQ(plans[0].output, dir.filePath(QStringLiteral("x/請求書_押印_押印.pdf")));
    EXPECT_TRUE(plans[1].output.isEmpty());
}

TEST(OutcomeLine, SavedAsOrWhyNot) {
    // The line shows the input by its file name and the output by its full path. Warnings follow
    // in one pair of brackets, joined by a Japanese comma.
    EXPECT_EQ(OutcomeLine(QStringLiteral("/d/a.pdf"), QStringLiteral("/d/a_押印.pdf"), {}),
              QStringLiteral("a.pdf: /d/a_押印.pdf に保存しました"));
    EXPECT_EQ(OutcomeLine(QStringLiteral("/d/a.pdf"), QStringLiteral("/d/a_押印.pdf"), {},
                          {QStringLiteral("警告: 1 ページ目にはすでに印影があります"),
                           QStringLiteral("警告: 2 ページ目にはすでに印影があります")}),
              QStringLiteral(
                  "a.pdf: /d/a_押印.pdf に保存しました（警告: 1 ページ目にはすでに印影があります、"
                  "警告: 2 ページ目にはすでに印影があります）"));
    // No output path means the save failed. The line break in the reason becomes a space, which
    // keeps the report at one line per file.
    EXPECT_EQ(OutcomeLine(QStringLiteral("/d/b.pdf"), std::nullopt,
                          QStringLiteral("ページがありません。\n3 ページ目")),
              QStringLiteral("b.pdf: 保存できませんでした（ページがありません。 3 ページ目）"));
}

} // namespace
