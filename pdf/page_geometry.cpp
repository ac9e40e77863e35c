/*
 * Places a seal in millimetres on the page as displayed and turns that place into a matrix for the
 * page's user space. The page's raw box, rotation and unit values are first normalized into a
 * PageView; from it SealTopLeftSeen finds the corner, FitsOnPage judges it and SealMatrix builds
 * the matrix. The functions keep no state, and placing does not check the fit.
 */
#include "page_geometry.h"

#include <algorithm>
#include <cmath>

namespace sealora::pdf {

namespace {

// Beyond this a user unit describes no page anyone prints (the format
// itself allows at most 14,400 inches a side).
constexpr double MaxUserUnit = 75000.0;

constexpr double FitSlackMm = 0.01;

bool Turned(const PageView& view) {
    return view.rotation == 90 || view.rotation == 270;
}

double MmPerUnit(const PageView& view) {
    return view.userUnit / PointsPerMm;
}

} // namespace

PdfBox NormalizedBox(double x1, double y1, double x2, double y2) {
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

PdfBox Intersection(const PdfBox& a, const PdfBox& b) {
    PdfBox box{std::max(a.left, b.left), std::max(a.bottom, b.bottom), std::min(a.right, b.right),
               std::min(a.top, b.top)};
    // Boxes that lie apart give left > right or bottom > top here; a zero box is returned in place
    // of such an inverted one.
    if (box.empty())
        return {};
    return box;
}

int NormalizedRotation(long long rotate) {
    if (rotate % 90 != 0)
        return 0;
    // The remainder keeps the sign of a negative angle, hence the second step: -90 becomes 270,
    // and 450 becomes 90.
    return int(((rotate % 360) + 360) % 360);
}

double SaneUserUnit(double userUnit) {
    if (!std::isfinite(userUnit) || userUnit <= 0 || userUnit > MaxUserUnit)
        return 1.0;
    return userUnit;
}

double ViewWidthMm(const PageView& view) {
    const double units = Turned(view) ? view.visible.height() : view.visible.width();
    return units * MmPerUnit(view);
}

double ViewHeightMm(const PageView& view) {
    const double units = Turned(view) ? view.visible.width() : view.visible.height();
    return units * MmPerUnit(view);
}

SeenPoint SealTopLeftSeen(const PageView& view, EdgeOffset x, EdgeOffset y, double sealWidthMm,
                          double sealHeightMm) {
    SeenPoint point;
    // On a page 210 mm wide, a 20 mm seal 15 mm from the right edge starts at 210 - 15 - 20 = 175.
    // A seal too large for the page comes out negative, which FitsOnPage refuses.
    point.xMm = x.fromFarEdge ? ViewWidthMm(view) - x.mm - sealWidthMm : x.mm;
    point.yMm = y.fromFarEdge ? ViewHeightMm(view) - y.mm - sealHeightMm : y.mm;
    return point;
}

bool FitsOnPage(const PageView& view, SeenPoint topLeft, double sealWidthMm, double sealHeightMm) {
    return topLeft.xMm >= -FitSlackMm && topLeft.yMm >= -FitSlackMm &&
           topLeft.xMm + sealWidthMm <= ViewWidthMm(view) + FitSlackMm &&
           topLeft.yMm + sealHeightMm <= ViewHeightMm(view) + FitSlackMm;
}

// The inner shift passes through the outer matrix too: a shift of 3 followed by a scale of 2 moves
// by 6, so the order matters.
Affine Then(const Affine& inner, const Affine& outer) {
    return {inner.a * outer.a + inner.b * outer.c,
            inner.a * outer.b + inner.b * outer.d,
            inner.c * outer.a + inner.d * outer.c,
            inner.c * outer.b + inner.d * outer.d,
            inner.e * outer.a + inner.f * outer.c + outer.e,
            inner.e * outer.b + inner.f * outer.d + outer.f};
}

Affine SeenToUser(const PageView& view) {
    // Millimetres seen to user units, still with y downwards.
    const double k = 1.0 / MmPerUnit(view);
    const PdfBox& box = view.visible;
    // Turning the page clockwise on display brings a different corner of
    // the box to the top-left, and the seen axes run along other edges.
    Affine turn;
    // The last two numbers are the box corner displayed at the top-left, which keeps boxes away
    // from the origin right. At 90, a point 10 units right and 20 down as seen is (left + 20,
    // bottom + 10) in user space.
    switch (view.rotation) {
    case 90:
        turn = {0, 1, 1, 0, box.left, box.bottom};
        break;
    case 180:
        turn = {-1, 0, 0, 1, box.right, box.bottom};
        break;
    case 270:
        turn = {0, -1, -1, 0, box.right, box.top};
        break;
    default:
        turn = {1, 0, 0, -1, box.left, box.top};
        break;
    }
    return Then(Affine{k, 0, 0, k, 0, 0}, turn);
}

Affine SealMatrix(const PageView& view, SeenPoint topLeft, double formLeft, double formTop) {
    // Form points to seen millimetres: the form's y runs upwards.
    const double mm = 1.0 / PointsPerMm;
    // The shift cancels the form's own corner, so (formLeft, formTop) lands exactly on topLeft,
    // and a point 72 below it in the form lands 25.4 mm lower.
    const Affine formToSeen{mm, 0, 0, -mm, topLeft.xMm - formLeft * mm, topLeft.yMm + formTop * mm};
    return Then(formToSeen, SeenToUser(view));
}

} // namespace sealora::pdf
