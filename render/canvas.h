#pragma once

#include "seal_settings.h"

#include <QPoint>
#include <QSizeF>
#include <QString>

#include <span>

namespace sealora {

// The drawing operations the seal renderer uses, in the terms of the settings
// (colour values, point sizes, style bits). QPainterCanvas draws them; tests
// record them.
class Canvas {
public:
    virtual ~Canvas() = default;

    virtual void SetPenColor(ColorValue color) = 0;
    virtual void SetPenWidth(int width) = 0; // 0 or 1: one-pixel lines; negative: ignored
    virtual void SetBrushColor(ColorValue color) = 0;
    virtual void MoveTo(int x, int y) = 0;
    virtual void LineTo(int x, int y) = 0;
    // MoveTo the first point, then LineTo each of the others in turn.
    virtual void Polyline(std::span<const QPoint> points) {
        if (points.empty())
            return;
        MoveTo(points.front().x(), points.front().y());
        for (const QPoint& point : points.subspan(1))
            LineTo(point.x(), point.y());
    }
    virtual void SetFontName(const QString& name) = 0; // empty: keep the current face
    virtual void SetFontStyle(int styleBits) = 0;
    virtual void SetFontSize(int points) = 0;
    virtual void SetFontColor(ColorValue color) = 0;
    // Fills the text's character cell with the brush, then draws the glyphs
    // with their cell's top-left corner at (x, y).
    virtual void TextOut(int x, int y, const QString& text) = 0;

    // The round seals' operations, in seal pixels as real numbers: their
    // shapes are drawn smooth (antialiased) on every surface, not with the
    // pixel rules above, and their glyphs are outlines scaled to any size.
    //
    // A circle and a straight line, stroked with the pen's colour and width
    // (0 or 1: one pixel), flat ends.
    virtual void Circle(double cx, double cy, double radius) = 0;
    virtual void Segment(double x1, double y1, double x2, double y2) = 0;
    // The size of `text`'s box in the current face and style at an em of one
    // pixel: its advance and its line height (ascent + descent).
    virtual QSizeF TextBox(const QString& text) = 0;
    // Draws `text` in the font colour, no cell filled, at an em of `em`
    // pixels, its box squeezed across to `scaleX` of its width, so that the
    // box's centre lies on (cx, cy) and the text is turned `angle` degrees
    // clockwise about it.
    virtual void PlacedText(double cx, double cy, const QString& text, double em, double scaleX,
                            double angle) = 0;
};

} // namespace sealora
