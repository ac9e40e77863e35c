/*
 * Measures the ink of a content stream by running it as a small interpreter that tracks only
 * geometry. InkBoxOfContent reads token by token: numbers pile up as operands until an operator
 * uses them. Path operators map their points through the current matrix into one extent, and a
 * painting operator merges that extent into the ink box and starts a new path. Matrix and line
 * width follow q and Q, while the path and the current point lie outside that saved state.
 * Whatever cannot be measured ends the walk with nullopt rather than a box that is too small.
 */
#include "seal_ink.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace sealora::pdf {

namespace {

struct Point {
    double x = 0;
    double y = 0;
};

// A box that grows to take points; empty until the first.
struct Extent {
    bool any = false;
    PdfBox box;

    void add(Point p) {
        if (!any) {
            box = {p.x, p.y, p.x, p.y};
            any = true;
            return;
        }
        box = {std::min(box.left, p.x), std::min(box.bottom, p.y), std::max(box.right, p.x),
               std::max(box.top, p.y)};
    }
    // Merges the other box, widened by `grow` on every side: a line from (0, 0) to (10, 0) with
    // grow 1 gives -1, -1, 11, 1. An empty extent must add nothing, or its zero box would pull the
    // origin in.
    void add(const Extent& other, double grow) {
        if (!other.any)
            return;
        add({other.box.left - grow, other.box.bottom - grow});
        add({other.box.right + grow, other.box.top + grow});
    }
};

// The extreme points of one coordinate of a cubic Bézier segment: its ends
// and where its derivative is zero.
void CubicExtremes(double p0, double p1, double p2, double p3, std::vector<double>& ts) {
    // The derivative divided by 3 is a*t*t + b*t + c. For 0, 1, 1, 0 this gives a = 0, b = -2, c =
    // 1, so the linear case yields t = 0.5, where the curve reaches 0.75 though its control points
    // reach 1. Roots outside 0 to 1 are passed on too, and the caller must drop them.
    const double a = -p0 + 3 * p1 - 3 * p2 + p3;
    const double b = 2 * (p0 - 2 * p1 + p2);
    const double c = p1 - p0;
    if (std::abs(a) < 1e-12) {
        if (std::abs(b) > 1e-12)
            ts.push_back(-c / b);
        return;
    }
    const double discriminant = b * b - 4 * a * c;
    if (discriminant < 0)
        return;
    const double root = std::sqrt(discriminant);
    ts.push_back((-b + root) / (2 * a));
    ts.push_back((-b - root) / (2 * a));
}

double Cubic(double p0, double p1, double p2, double p3, double t) {
    const double u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

struct State {
    Affine ctm;
    double lineWidth = 1;
};

Point Map(const Affine& m, double x, double y) {
    return {m.mapX(x, y), m.mapY(x, y)};
}

} // namespace

std::optional<PdfBox> InkBoxOfContent(const QByteArray& content) {
    // The buffer borrows the bytes without copying, so `content` must outlive the tokenizing. The
    // const_cast only suits Buffer's constructor; the bytes are just read.
    Buffer held(reinterpret_cast<unsigned char*>(const_cast<char*>(content.constData())),
                size_t(content.size()));
    const auto input = std::make_shared<BufferInputSource>("seal drawing", &held);
    QPDFTokenizer tokenizer;
    tokenizer.allowEOF();

    std::vector<State> saved;
    State state;
    std::vector<double> operands;
    Extent path;
    Extent ink;
    Point current;
    Point subpathStart;
    try {
        for (;;) {
            // The last argument makes a malformed token come back as tt_bad instead of throwing.
            const QPDFTokenizer::Token token = tokenizer.readToken(input, "seal drawing", true);
            const QPDFTokenizer::token_type_e type = token.getType();
            if (type == QPDFTokenizer::tt_eof)
                break;
            if (type == QPDFTokenizer::tt_bad)
                return std::nullopt;
            if (type == QPDFTokenizer::tt_integer || type == QPDFTokenizer::tt_real) {
                operands.push_back(QByteArray::fromStdString(token.getValue()).toDouble());
                continue;
            }
            if (type != QPDFTokenizer::tt_word) {
                // Names, strings and arrays are the operands of operators
                // that paint nothing (gs, cs, d).
                operands.clear();
                continue;
            }
            const std::string& op = token.getValue();
            const auto has = [&](size_t count) { return operands.size() >= count; };
            // Counts from the end of the list, so surplus leading numbers are ignored: with 9 1 2
            // before l, arg(0, 2) is 1. Check has(count) first, as a shorter list would make the
            // index wrap.
            const auto arg = [&](size_t i, size_t count) {
                return operands[operands.size() - count + i];
            };
            const auto lineTo = [&](Point to) {
                path.add(Map(state.ctm, to.x, to.y));
                current = to;
            };
            const auto curveTo = [&](Point p1, Point p2, Point p3) {
                const Point p0 = current;
                // Mapped before the extremes are sought, because under a rotation the extremes
                // along the output axes are not those of the unmapped curve. An affine map of the
                // control points gives the mapped curve exactly.
                const Point q[4] = {Map(state.ctm, p0.x, p0.y), Map(state.ctm, p1.x, p1.y),
                                    Map(state.ctm, p2.x, p2.y), Map(state.ctm, p3.x, p3.y)};
                std::vector<double> ts{0, 1};
                CubicExtremes(q[0].x, q[1].x, q[2].x, q[3].x, ts);
                CubicExtremes(q[0].y, q[1].y, q[2].y, q[3].y, ts);
                for (double t : ts)
                    if (t >= 0 && t <= 1)
                        path.add({Cubic(q[0].x, q[1].x, q[2].x, q[3].x, t),
                                  Cubic(q[0].y, q[1].y, q[2].y, q[3].y, t)});
                current = p3;
            };
            if (op == "q") {
                saved.push_back(state);
            } else if (op == "Q") {
                if (!saved.empty()) {
                    state = saved.back();
                    saved.pop_back();
                }
            } else if (op == "cm" && has(6)) {
                const Affine m{arg(0, 6), arg(1, 6), arg(2, 6), arg(3, 6), arg(4, 6), arg(5, 6)};
                // The new matrix goes first, since cm maps into the space that was in force before
                // it.
                state.ctm = Then(m, state.ctm);
            } else if (op == "w" && has(1)) {
                state.lineWidth = std::abs(arg(0, 1));
            } else if (op == "m" && has(2)) {
                // `current` stays in unmapped coordinates; only what goes into the extent is
                // mapped.
                current = subpathStart = {arg(0, 2), arg(1, 2)};
                path.add(Map(state.ctm, current.x, current.y));
            } else if (op == "l" && has(2)) {
                lineTo({arg(0, 2), arg(1, 2)});
            } else if (op == "c" && has(6)) {
                curveTo({arg(0, 6), arg(1, 6)}, {arg(2, 6), arg(3, 6)}, {arg(4, 6), arg(5, 6)});
            } else if (op == "v" && has(4)) {
                curveTo(current, {arg(0, 4), arg(1, 4)}, {arg(2, 4), arg(3, 4)});
            } else if (op == "y" && has(4)) {
                curveTo({arg(0, 4), arg(1, 4)}, {arg(2, 4), arg(3, 4)}, {arg(2, 4), arg(3, 4)});
            } else if (op == "re" && has(4)) {
                const double x = arg(0, 4), y = arg(1, 4), w = arg(2, 4), h = arg(3, 4);
                // All four corners are needed, as a rotating or skewing matrix can make any of
                // them the extreme one.
                for (const Point corner :
                     {Point{x, y}, Point{x + w, y}, Point{x, y + h}, Point{x + w, y + h}})
                    path.add(Map(state.ctm, corner.x, corner.y));
                current = subpathStart = {x, y};
            } else if (op == "h") {
                // Adds no point: the subpath's start is already in the extent.
                current = subpathStart;
            } else if (op == "f" || op == "F" || op == "f*") {
                ink.add(path, 0);
                path = {};
            } else if (op == "S" || op == "s" || op == "B" || op == "B*" || op == "b" ||
                       op == "b*") {
                // Half the line's width, in the larger of the two directions
                // the matrix scales.
                const Affine& m = state.ctm;
                // With the matrix 2 0 0 3 0 0 and width 1 the scale is 3, so the box grows by 1.5
                // on every side.
                const double scale = std::max(std::hypot(m.a, m.b), std::hypot(m.c, m.d));
                ink.add(path, state.lineWidth * scale / 2);
                path = {};
            } else if (op == "n") {
                path = {};
            } else if (op == "BT" || op == "Do" || op == "sh" || op == "BI" || op == "ID" ||
                       op == "EI" || op == "d0" || op == "d1") {
                // Leaving at BI also keeps the tokenizer from reading an inline image's binary
                // data as operators.
                return std::nullopt;
            }
            // Also reached for operators not handled above, so that the numbers of a colour
            // operator, say, never reach the next path operator.
            operands.clear();
        }
    } catch (const QPDFExc&) {
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!ink.any || ink.box.empty())
        return std::nullopt;
    return ink.box;
}

} // namespace sealora::pdf
