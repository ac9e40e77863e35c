#pragma once

// Where a seal goes on a PDF page, worked out in plain numbers: the user
// gives millimetres on the page as a viewer shows it (top-left origin, y
// downwards, /Rotate applied, the crop box alone visible), and the page's
// content stream needs a matrix in its own user space. Nothing here knows
// the PDF file; the caller reads the page's boxes and keys.

namespace sealora::pdf {

constexpr double PointsPerMm = 72.0 / 25.4;

// A rectangle in user space with left <= right and bottom <= top.
struct PdfBox {
    double left = 0;
    double bottom = 0;
    double right = 0;
    double top = 0;

    double width() const { return right - left; }
    double height() const { return top - bottom; }
    bool empty() const { return !(width() > 0 && height() > 0); }
};

// The box of two corners given in any order, as PDF rectangles may be.
PdfBox NormalizedBox(double x1, double y1, double x2, double y2);
// The part of both; empty when they do not meet.
PdfBox Intersection(const PdfBox& a, const PdfBox& b);

// What of a page a viewer shows, and how.
struct PageView {
    PdfBox visible;        // the crop box clipped to the media box
    int rotation = 0;      // clockwise on display: 0, 90, 180 or 270
    double userUnit = 1.0; // points per user-space unit
};

// /Rotate as a viewer takes it: any multiple of 90, negative ones too, as
// 0 to 270; anything else counts as 0.
int NormalizedRotation(long long rotate);
// /UserUnit: a positive finite number of sane size, else 1.
double SaneUserUnit(double userUnit);

// The page as seen, in millimetres.
double ViewWidthMm(const PageView& view);
double ViewHeightMm(const PageView& view);

// One coordinate of the seal's position as the user gives it: the distance
// from the near edge (left, top) to the seal's near edge, or, when
// `fromFarEdge`, from the far edge (right, bottom) to the seal's far edge.
struct EdgeOffset {
    double mm = 0;
    bool fromFarEdge = false;
};

// The seal's top-left corner in millimetres from the top-left corner of the
// page as seen.
struct SeenPoint {
    double xMm = 0;
    double yMm = 0;
};
SeenPoint SealTopLeftSeen(const PageView& view, EdgeOffset x, EdgeOffset y, double sealWidthMm,
                          double sealHeightMm);

// True when a seal of that size at `topLeft` lies within the page as seen
// (a hundredth of a millimetre of slack for rounding).
bool FitsOnPage(const PageView& view, SeenPoint topLeft, double sealWidthMm, double sealHeightMm);

// x' = a x + c y + e, y' = b x + d y + f: PDF's order of a "cm" operator.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    double mapX(double x, double y) const { return a * x + c * y + e; }
    double mapY(double x, double y) const { return b * x + d * y + f; }
};
// `outer` applied after `inner`.
Affine Then(const Affine& inner, const Affine& outer);

// From millimetres on the page as seen (y downwards) to user space.
Affine SeenToUser(const PageView& view);

// The matrix that draws a form, whose own top-left corner is at
// (formLeft, formTop) in points, upright on the page as seen with that
// corner at `topLeft` and one form point one printed point long.
Affine SealMatrix(const PageView& view, SeenPoint topLeft, double formLeft, double formTop);

} // namespace sealora::pdf
