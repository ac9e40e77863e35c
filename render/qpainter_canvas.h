#pragma once

#include "canvas.h"

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QLineF>
#include <QList>
#include <QPoint>
#include <QRawFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class QPainter;
class QPaintDevice;

namespace sealora {

// One cell's text laid out once: the advance that sizes its character cell
// (rounded as QFontMetrics::horizontalAdvance rounds it) and the glyph runs,
// placed with the line's ascent as their baseline.
struct CellLayout {
    int advance = 0;
    qreal ascent = 0;
    QList<QGlyphRun> runs;
};
// The Canvas operations drawn with a QPainter on any paint device, with the
// pixel rules of the Windows GDI canvas that seal layouts are made for:
//  - pen width 0 or 1: one-pixel aliased lines that leave out their end
//    point, so a closed path draws each vertex once;
//  - pen width > 1: lines that wide, centred on the path, round caps and
//    joins; a negative width is ignored;
//  - fonts sized in points at 96 dpi (pixel height = round(size * 4 / 3));
//  - TextOut fills the text's character cell with the brush first.
// The painter must stay active while the canvas is used; the canvas sets the
// painter's pen, brush, font and render hints as each operation needs them.
class QPainterCanvas : public Canvas {
public:
    // What TextOut does with a text's character cell: fill it with the brush,
    // or clear it to transparent (for an image of the ink alone, where the
    // cell must still take away what lies under it).
    enum class Cells { Fill, Clear };

    // How lines are drawn: with the pixel rules above, or, where the painter
    // scales one seal pixel to several device pixels (a print-resolution
    // image), as antialiased strokes covering the same pixel squares, so the
    // scaled seal has smooth edges instead of enlarged pixel steps.
    enum class Lines { Pixels, Smooth };

    // The canvas starts with a black one-pixel pen, the brush `brush`, the
    // font `font` (its face stays when a seal names no face) in black.
    QPainterCanvas(QPainter& painter, const QFont& font, const QColor& brush,
                   Cells cells = Cells::Fill, Lines lines = Lines::Pixels);

    void SetPenColor(ColorValue color) override;
    void SetPenWidth(int width) override;
    void SetBrushColor(ColorValue color) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    // One-pixel lines of all the segments go to the painter at once.
    void Polyline(std::span<const QPoint> points) override;
    void SetFontName(const QString& name) override;
    void SetFontStyle(int styleBits) override;
    void SetFontSize(int points) override;
    void SetFontColor(ColorValue color) override;
    void TextOut(int x, int y, const QString& text) override;
    void Circle(double cx, double cy, double radius) override;
    void Segment(double x1, double y1, double x2, double y2) override;
    QSizeF TextBox(const QString& text) override;
    void PlacedText(double cx, double cy, const QString& text, double em, double scaleX,
                    double angle) override;

    const QFont& font() const { return font_; }
    int penWidth() const { return penWidth_; }
    // How many wide lines were drawn from their runs (WideLineRuns).
    int wideLinesFromRuns() const { return wideLinesFromRuns_; }

private:
    // The device's area in the painter's coordinates, widened by `margin`.
    QRect VisibleArea(int margin) const;
    void DrawThinLine(QPoint from, QPoint to);
    // Whether one-pixel lines go to the painter as runs in one drawRects.
    bool ThinLinesBatched() const;
    void DrawRuns();
    void DrawWideLine(QPoint from, QPoint to);
    // A wide line inside `area` drawn from its kept runs (WideLineRuns);
    // false, with nothing drawn, where the painter must stroke it.
    bool DrawWideLineRuns(QPoint from, QPoint to, const QRect& area);
    void DrawSmoothLine(QPoint from, QPoint to);

    QPainter& painter_;
    QColor penColor_{Qt::black};
    int penWidth_ = 1;
    QColor brushColor_;
    QFont font_;
    QColor fontColor_{Qt::black};
    QPoint position_;
    Cells cells_ = Cells::Fill;
    Lines lines_ = Lines::Pixels;
    int wideLinesFromRuns_ = 0;

    // The current font's cell height and primary face, looked up once per
    // font rather than once per cell.
    struct FontState {
        bool valid = false;
        int ascent = 0;
        int descent = 0;
        QRawFont face;
        // Which of the thread's remembered fonts these values came from.
        std::uint64_t generation = 0;
    };
    const FontState& CurrentFont();
    // A text of one character that the font's own face holds is one glyph
    // at its advance, which is all a shaper would make of it: true, with
    // singleRun_ holding the glyph and `advance` its rounded advance. False
    // for anything else, which takes the full text layout.
    bool SingleGlyph(const QString& text, int& advance);
    FontState fontState_;
    QGlyphRun singleRun_;
    quint32 singleGlyph_ = 0;
    QPointF singlePosition_;
    // What TextOut draws for one cell, worked out before anything is drawn.
    struct CellPlan {
        int x = 0;
        int y = 0;
        bool single = false;
        quint32 glyph = 0;
        CellLayout layout;
        std::optional<QRect> fill;
        QRect area;
    };
    // The area outside which a cell draws nothing.
    QRect CellArea() const;
    // False when the cell draws nothing at all.
    bool PlanCell(int x, int y, const QString& text, const QRect& area, CellPlan& plan);
    void DrawCell(const CellPlan& plan);
    void FillCell(const QRect& cell);
    void SetTextPen();
    // Whether the painter still holds the text pen (lines change it).
    bool textPenSet_ = false;
    // A one-pixel line's runs, kept between lines to reuse the storage.
    std::vector<QRect> runs_;
};

CellLayout LayOutCell(const QString& text, const QFont& font, QPaintDevice* device);

// Clips the segment a-b to `area` (Liang-Barsky); nullopt when nothing of it
// lies inside.
std::optional<QLineF> ClipSegment(QPointF a, QPointF b, const QRectF& area);

// Font pixel height for a size in points on a 96 dpi canvas.
int FontPixelSize(int points);

// Settles how a font is rasterised so that the same seal gives the same
// pixels on every platform plugin (offscreen, X11): fixed hinting, no
// sub-pixel antialiasing.
void PrepareDrawingFont(QFont& font);

// The pixels a one-pixel line from `from` to `to` covers, end point left out,
// limited to those whose major-axis coordinate lies within `area`, as runs:
// each rectangle one pixel high (or wide) along the line's major axis, in the
// order the line steps through them.
std::vector<QRect> ThinLineRuns(QPoint from, QPoint to, const QRect& area);

// The pixels the raster engine sets for a line `width` pixels wide (round
// caps, no antialiasing) from the centre of pixel `from` to the centre of
// pixel `to`, drawn by a painter whose transform moves by `shift` whole
// pixels, on an image of `size`: one rectangle per run of a row, each one
// pixel high, in the image's pixels. The engine works them out by drawing
// the line once on an image of its own of that size; the runs of the last
// few lines are kept, so that a seal drawn again in the same place takes its
// lines from them. (A line's pixels do not always move with it: where an
// edge meets pixel centres, which pixels it takes depends on where it lies.)
// nullptr for an image too large to copy.
const std::vector<QRect>* WideLineRuns(QPoint from, QPoint to, int width, QPoint shift, QSize size);

} // namespace sealora
