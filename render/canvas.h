#pragma once

#include "seal_settings.h"

#include <QString>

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
    virtual void SetFontName(const QString& name) = 0; // empty: keep the current face
    virtual void SetFontStyle(int styleBits) = 0;
    virtual void SetFontSize(int points) = 0;
    virtual void SetFontColor(ColorValue color) = 0;
    // Fills the text's character cell with the brush, then draws the glyphs
    // with their cell's top-left corner at (x, y).
    virtual void TextOut(int x, int y, const QString& text) = 0;
};

} // namespace sealora
