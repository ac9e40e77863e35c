/*
 * Draws a seal as one or two chamfered outlines and then a square grid of character cells, all
 * through Canvas calls. The outlines go first, so a cell that overlaps a line is painted over it.
 * Pen, brush and font are set before the calls that use them, since the canvas keeps them as
 * state. Coordinates are summed in 64 bits and wrapped to 32 before they reach the canvas.
 */
#include "draw_seal.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace sealora {

namespace {

// Coordinates follow 32-bit two's-complement arithmetic, as the settings
// file's values are unbounded 32-bit integers. Sums are formed in 64 bits and
// wrapped back, which keeps the result defined for any input.
int Wrap(std::int64_t value) {
    // For example, 2147483647 + 5 comes back as -2147483644.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

// Number of columns and rows for the pitch: exact texts "1".."6", else 6.
int PitchGridCount(const QString& gridSize, bool& drawCells) {
    const int n = GridCount(gridSize);
    drawCells = n > 0;
    return drawCells ? n : GridMax;
}

} // namespace

int RoundHalfEven(double value) {
    if (std::isnan(value))
        return 0;
    // The default floating-point environment rounds to nearest, ties to even.
    const double rounded = std::nearbyint(value);
    // Converting a double outside int's range is undefined, so large values and infinities are
    // clamped before the cast.
    if (rounded >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(rounded);
}

void DrawSeal(Canvas& canvas, const SealSettings& seal, const CellTextSource& cells) {
    const std::int64_t L = seal.FrameLeft;
    const std::int64_t T = seal.FrameTop;
    const std::int64_t R = seal.FrameRight;
    const std::int64_t B = seal.FrameBottom;
    const std::int64_t C = seal.Chamfer;

    canvas.SetPenColor(seal.PenColor);
    canvas.SetPenWidth(seal.PenWidth);
    canvas.SetBrushColor(clWhite);

    // Each side moves inward by G, and the first point is repeated to close the path. With L = T =
    // 10, C = 3 and G = 2 it starts (12, 15), (15, 12).
    auto outline = [&canvas, L, T, R, B, C](std::int64_t G) {
        const std::array<QPoint, 9> points{
            QPoint(Wrap(L + G), Wrap(T + C + G)), QPoint(Wrap(L + C + G), Wrap(T + G)),
            QPoint(Wrap(R - C - G), Wrap(T + G)), QPoint(Wrap(R - G), Wrap(T + C + G)),
            QPoint(Wrap(R - G), Wrap(B - C - G)), QPoint(Wrap(R - C - G), Wrap(B - G)),
            QPoint(Wrap(L + C + G), Wrap(B - G)), QPoint(Wrap(L + G), Wrap(B - C - G)),
            QPoint(Wrap(L + G), Wrap(T + C + G))};
        canvas.Polyline(points);
    };
    outline(0);
    if (seal.LineKind != 0)
        outline(seal.LineGap);

    canvas.SetFontName(seal.FontName);
    canvas.SetFontStyle(seal.FontStyle & 0xFF);
    canvas.SetFontSize(seal.FontSize);
    canvas.SetFontColor(seal.FontColor);

    bool drawCells = false;
    const int n = PitchGridCount(seal.GridSize, drawCells);

    const int x0 = Wrap(L + 5);
    const int y0 = Wrap(T + 5);
    int px = 0;
    int py = 0;
    if (seal.AutoPitch == QLatin1String("Y")) {
        // A frame 100 wide leaves 90 between the margins; four columns give 22.5, which rounds to
        // the even 22.
        px = RoundHalfEven(static_cast<double>(Wrap(R - 5 - x0)) / n);
        py = RoundHalfEven(static_cast<double>(Wrap(B - 5 - y0)) / n);
    } else {
        px = py = RoundHalfEven(static_cast<double>(seal.Pitch) / n);
    }

    if (!drawCells)
        return;
    for (int c = 1; c <= n; ++c) {
        for (int r = 1; r <= n; ++r) {
            const CellOffsetXY& offset = seal.offset(c, r);
            // Column 1 is the rightmost: with n = 3 and px = 20, columns 1, 2 and 3 start at x0 +
            // 40, x0 + 20 and x0.
            const int x = Wrap(std::int64_t{x0} + std::int64_t{n - c} * px + offset.x);
            const int y = Wrap(std::int64_t{y0} + std::int64_t{r - 1} * py + offset.y);
            canvas.TextOut(x, y, cells(c, r));
        }
    }
}

void DrawSeal(Canvas& canvas, const SealSettings& seal) {
    DrawSeal(canvas, seal, [&seal](int c, int r) { return seal.cell(c, r); });
}

} // namespace sealora
