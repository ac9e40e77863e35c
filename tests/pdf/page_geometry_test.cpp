// Millimetres on the page as seen to PDF user space, worked by hand for
// each /Rotate, an offset box, a user unit and both kinds of edge.

#include "page_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace sealora::pdf {
namespace {

// Places a seal on pages that share one offset box and compares the outcome with coordinates
// worked by hand. SealTopLeftSeen turns two edge offsets into the seal's top-left corner in
// millimetres as the viewer sees the page, SealMatrix turns that corner into a map from the seal's
// form to user space, and three mapped corners are checked. The later tests cover what surrounds
// this path: the seen size, cleaning of rotation, user unit and box values, the check that a seal
// fits, and the order of matrix products.
constexpr double P = 72.0 / 25.4; // points in a millimetre
// An absolute margin, needed because 72 / 25.4 has no exact binary form and the two ways of
// working out a corner round differently.
constexpr double Tolerance = 1e-6;

struct Point {
    double x;
    double y;
};

// Three corners that are not in a line settle all six numbers of an affine map, so the fourth
// corner needs no check. A mirrored or wrongly turned seal would miss at least one of them.
struct PlacementCase {
    std::string name;
    int rotation;
    // Points in one user space unit. At 2, a length in millimetres takes half as many units.
    double userUnit;
    EdgeOffset x;
    EdgeOffset y;
    // Where the seal's corners as seen land in user space.
    Point topLeft;
    Point topRight;
    Point bottomLeft;
};

// The page box is offset from the origin: 720 x 360 units from (100, 50),
// 254 x 127 mm at one point a unit. The seal is 10 mm square, and its form
// has its top-left corner at (0, 65) like the seal's own PDF page.
constexpr PdfBox Box{100, 50, 820, 410};
constexpr double SealMm = 10;
// The form's y grows upwards, so the seal's bottom edge lies at 65 - 10 * P, about 36.65.
constexpr double FormTop = 65;

class SealPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(SealPlacement, CornersLandWhereTheViewerShowsThem) {
    const PlacementCase& c = GetParam();
    const PageView view{Box, c.rotation, c.userUnit};
    // The offsets count from the edges of the page as turned for viewing, not from the edges of
    // the box, so the rotation has to be known already here.
    const SeenPoint at = SealTopLeftSeen(view, c.x, c.y, SealMm, SealMm);
    // 0 and FormTop name the form's own top-left corner, the point that the matrix must carry to
    // the seen position.
    const Affine m = SealMatrix(view, at, 0, FormTop);
    const auto expectAt = [&m](double fx, double fy, Point want, const char* corner) {
        EXPECT_NEAR(m.mapX(fx, fy), want.x, Tolerance) << corner;
        EXPECT_NEAR(m.mapY(fx, fy), want.y, Tolerance) << corner;
    };
    expectAt(0, FormTop, c.topLeft, "top-left");
    expectAt(SealMm * P, FormTop, c.topRight, "top-right");
    expectAt(0, FormTop - SealMm * P, c.bottomLeft, "bottom-left");
}

const EdgeOffset X5{5, false};
const EdgeOffset Y8{8, false};
// Counts from the far edge to the seal's near side: on the upright page, 254 mm wide, a 10 mm seal
// has its left edge at 254 - 5 - 10 = 239 mm. Turned by 90 the page is 127 mm wide and the same
// offset gives 112 mm.
const EdgeOffset Right5{5, true};
const EdgeOffset Bottom8{8, true};

INSTANTIATE_TEST_SUITE_P(
    Pages, SealPlacement,
    ::testing::Values(PlacementCase{"upright",
                                    0,
                                    1,
                                    X5,
                                    Y8,
                                    {100 + 5 * P, 410 - 8 * P},
                                    {100 + 15 * P, 410 - 8 * P},
                                    {100 + 5 * P, 410 - 18 * P}},
                      // Turned clockwise: the box's bottom-left corner is seen top-left,
                      // seen x runs up the box and seen y along it to the right.
                      PlacementCase{"rotate90",
                                    90,
                                    1,
                                    X5,
                                    Y8,
                                    {100 + 8 * P, 50 + 5 * P},
                                    {100 + 8 * P, 50 + 15 * P},
                                    {100 + 18 * P, 50 + 5 * P}},
                      PlacementCase{"rotate180",
                                    180,
                                    1,
                                    X5,
                                    Y8,
                                    {820 - 5 * P, 50 + 8 * P},
                                    {820 - 15 * P, 50 + 8 * P},
                                    {820 - 5 * P, 50 + 18 * P}},
                      PlacementCase{"rotate270",
                                    270,
                                    1,
                                    X5,
                                    Y8,
                                    {820 - 8 * P, 410 - 5 * P},
                                    {820 - 8 * P, 410 - 15 * P},
                                    {820 - 18 * P, 410 - 5 * P}},
                      // Two points a unit: half as many units for the same millimetres.
                      PlacementCase{"userUnit2",
                                    0,
                                    2,
                                    X5,
                                    Y8,
                                    {100 + 2.5 * P, 410 - 4 * P},
                                    {100 + 7.5 * P, 410 - 4 * P},
                                    {100 + 2.5 * P, 410 - 9 * P}},
                      // From the right and bottom edges to the seal's right and bottom.
                      PlacementCase{"farEdges",
                                    0,
                                    1,
                                    Right5,
                                    Bottom8,
                                    {820 - 15 * P, 50 + 18 * P},
                                    {820 - 5 * P, 50 + 18 * P},
                                    {820 - 15 * P, 50 + 8 * P}},
                      PlacementCase{"farEdgesRotate90",
                                    90,
                                    1,
                                    Right5,
                                    Bottom8,
                                    {820 - 18 * P, 410 - 15 * P},
                                    {820 - 18 * P, 410 - 5 * P},
                                    {820 - 8 * P, 410 - 15 * P}},
                      PlacementCase{"farEdgesRotate270",
                                    270,
                                    1,
                                    Right5,
                                    Bottom8,
                                    {100 + 18 * P, 50 + 15 * P},
                                    {100 + 18 * P, 50 + 5 * P},
                                    {100 + 8 * P, 50 + 15 * P}},
                      PlacementCase{"farEdgesUserUnit2",
                                    0,
                                    2,
                                    Right5,
                                    Bottom8,
                                    {820 - 7.5 * P, 50 + 9 * P},
                                    {820 - 2.5 * P, 50 + 9 * P},
                                    {820 - 7.5 * P, 50 + 4 * P}}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

struct SizeCase {
    int rotation;
    double userUnit;
    double widthMm;
    double heightMm;
};

class SeenSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SeenSize, TurnedPagesSwapWidthAndHeight) {
    const SizeCase& c = GetParam();
    // The box's offset must not count: its width is 820 - 100 = 720 units, which is 254 mm at one
    // point a unit.
    const PageView view{Box, c.rotation, c.userUnit};
    EXPECT_NEAR(ViewWidthMm(view), c.widthMm, Tolerance);
    EXPECT_NEAR(ViewHeightMm(view), c.heightMm, Tolerance);
}

// With 3 points a unit, 720 units are 2160 points or 762 mm. The last row combines both effects:
// turned by 90 at half a point a unit, the seen width comes from the box's height, 360 * 0.5 = 180
// points or 63.5 mm.
INSTANTIATE_TEST_SUITE_P(Pages, SeenSize,
                         ::testing::Values(SizeCase{0, 1, 254, 127}, SizeCase{90, 1, 127, 254},
                                           SizeCase{180, 1, 254, 127}, SizeCase{270, 1, 127, 254},
                                           SizeCase{0, 3, 762, 381}, SizeCase{90, 0.5, 63.5, 127}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                             // Test names cannot hold a decimal point, so the unit is written in
                             // tenths: 0.5 gives "rotate90unit5" and 3 gives "rotate0unit30".
                             return "rotate" + std::to_string(info.param.rotation) + "unit" +
                                    std::to_string(int(info.param.userUnit * 10));
                         });

TEST(Rotation, MultiplesOfNinetyAnyWayRound) {
    // Whole quarter turns come back as 0, 90, 180 or 270, also from below zero: -450 is -90 after
    // one full turn, hence 270. Other angles count as no rotation and are not rounded, so 91 gives
    // 0. The smallest long long is there because negating it would overflow.
    const std::pair<long long, int> cases[] = {
        {0, 0},      {90, 90},
        {180, 180},  {270, 270},
        {360, 0},    {450, 90},
        {-90, 270},  {-180, 180},
        {-450, 270}, {720, 0},
        {45, 0},     {91, 0},
        {-1, 0},     {std::numeric_limits<long long>::min(), 0}};
    for (const auto& [rotate, want] : cases)
        EXPECT_EQ(NormalizedRotation(rotate), want) << rotate;
}

TEST(UserUnit, OnlyPositiveFiniteSaneValuesCount) {
    // A value that cannot be used is replaced by 1, the PDF default, and not clamped: 1e9 gives 1
    // too. Usable values pass through unchanged, so exact comparison is right here.
    const std::pair<double, double> cases[] = {{1, 1},
                                               {2.5, 2.5},
                                               {0.25, 0.25},
                                               {0, 1},
                                               {-2, 1},
                                               {1e9, 1},
                                               {std::numeric_limits<double>::quiet_NaN(), 1},
                                               {std::numeric_limits<double>::infinity(), 1}};
    for (const auto& [unit, want] : cases)
        EXPECT_EQ(SaneUserUnit(unit), want) << unit;
}

TEST(Boxes, CornersInAnyOrderAndTheirCommonPart) {
    // A PDF rectangle may name any two opposite corners; here the upper right one comes first and
    // has to be swapped.
    const PdfBox box = NormalizedBox(600, 800, 10, 20);
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.bottom, 20);
    EXPECT_EQ(box.right, 600);
    EXPECT_EQ(box.top, 800);

    // The larger of the left and bottom values and the smaller of the right and top ones: left is
    // max(10, 300) = 300 and top is min(800, 400) = 400.
    const PdfBox both = Intersection(box, PdfBox{300, -5, 900, 400});
    EXPECT_EQ(both.left, 300);
    EXPECT_EQ(both.bottom, 20);
    EXPECT_EQ(both.right, 600);
    EXPECT_EQ(both.top, 400);

    // The boxes lie side by side, left 700 against right 600, and having nothing in common must
    // read as empty. So must a box of no width, whatever its height.
    EXPECT_TRUE(Intersection(box, PdfBox{700, 0, 900, 100}).empty());
    EXPECT_TRUE(NormalizedBox(5, 5, 5, 90).empty());
}

TEST(Fit, TheSealMustLieWithinThePageAsSeen) {
    const PageView upright{Box, 0, 1}; // 254 x 127 mm
    const PageView turned{Box, 90, 1}; // 127 x 254 mm
    // The limits are inclusive: a seal as large as the page fits, and so does one that ends
    // exactly on the far edges, 244 + 10 = 254.
    EXPECT_TRUE(FitsOnPage(upright, {0, 0}, 254, 127));
    EXPECT_TRUE(FitsOnPage(upright, {244, 117}, 10, 10));
    EXPECT_FALSE(FitsOnPage(upright, {244.1, 0}, 10, 10));
    EXPECT_FALSE(FitsOnPage(upright, {0, 117.1}, 10, 10));
    EXPECT_FALSE(FitsOnPage(upright, {-0.1, 0}, 10, 10));
    EXPECT_FALSE(FitsOnPage(upright, {0, -0.1}, 10, 10));
    // Both answers would be reversed on the upright page: 244 + 10 fits only the turned height of
    // 254, and 120 + 10 is too much only for the turned width of 127.
    EXPECT_TRUE(FitsOnPage(turned, {0, 244}, 10, 10));
    EXPECT_FALSE(FitsOnPage(turned, {120, 0}, 10, 10));
}

TEST(Matrix, ThenAppliesTheInnerMatrixFirst) {
    const Affine scale{2, 0, 0, 3, 0, 0};
    const Affine shift{1, 0, 0, 1, 10, 20};
    // The first argument acts first: 1 * 2 + 10 = 12 and 1 * 3 + 20 = 23. The other way round the
    // shift gets scaled as well, (1 + 10) * 2 = 22 and (1 + 20) * 3 = 63.
    const Affine both = Then(scale, shift);
    EXPECT_DOUBLE_EQ(both.mapX(1, 1), 12);
    EXPECT_DOUBLE_EQ(both.mapY(1, 1), 23);
    const Affine other = Then(shift, scale);
    EXPECT_DOUBLE_EQ(other.mapX(1, 1), 22);
    EXPECT_DOUBLE_EQ(other.mapY(1, 1), 63);
}

} // namespace
} // namespace sealora::pdf
