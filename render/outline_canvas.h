#pragma once

#include "canvas.h"

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QString>

#include <cstddef>
#include <vector>

class QPainter;

namespace sealora {

// The Canvas operations as filled outlines in seal pixels, for surfaces
// without pixels (SVG, PDF), which also cannot erase what lies under a
// character cell. It keeps the geometry of the pixel canvas (QPainterCanvas)
// and drops only its pixel snapping:
//  - a one-pixel line is the band of pixel squares it covers, a wider line
//    the same round-capped stroke centred on the pixel centres;
//  - a text's glyphs are outlines, placed as the 96-dpi layout places them,
//    so that a file shows the seal without the fonts installed;
//  - a character cell is the same rectangle. With Cells::Fill it is filled
//    with the brush; with Cells::Clear it is cut out of everything drawn
//    before it, so that the result is ink alone on no background.
// Nothing is drawn until Paint().
//
// A text keeps only the glyphs that reach the drawing box, and each shape is
// cut once, by all the cells above it together: path subtraction costs time
// growing with the square of a path's size, so cutting whole long texts cell
// by cell took minutes.
class OutlineCanvas : public Canvas {
public:
    enum class Cells { Fill, Clear };

    // `area` is the drawing box (seal pixels); what lies well outside it is
    // dropped, as the pixel canvas clips it.
    OutlineCanvas(const QFont& font, const QColor& brush, const QRectF& area, Cells cells);

    void SetPenColor(ColorValue color) override;
    void SetPenWidth(int width) override;
    void SetBrushColor(ColorValue color) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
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

    // Fills every shape in drawing order, antialiased, in the painter's
    // current coordinates (seal pixels, scaled as the surface needs).
    void Paint(QPainter& painter) const;

    // Path elements held for painting: what a drawing costs, for checks that
    // it grows with what can be seen rather than with the texts' length.
    qsizetype elementCount() const;

private:
    struct Shape {
        QPainterPath path;
        QColor color;
        // Cells drawn from cleared_[clearedFrom] on lie above this shape.
        std::size_t clearedFrom = 0;
    };

    // Adds `path` in `color`, joining it to the last shape when that is the
    // same colour and is still open for lines.
    void AddInk(const QPainterPath& path, const QColor& color, bool joinable);

    QFont font_;
    QColor penColor_{Qt::black};
    int penWidth_ = 1;
    QColor brushColor_;
    QColor fontColor_{Qt::black};
    QPoint position_;
    QRectF area_;
    Cells cells_;
    std::vector<Shape> shapes_;
    std::vector<QRect> cleared_; // Cells::Clear cells, in drawing order
    bool lastJoinable_ = false;
};

} // namespace sealora
