#pragma once

#include <QFont>
#include <QPainterPath>
#include <QSizeF>
#include <QString>

namespace sealora {

// The round seals' text, shared by the pixel and the outline canvas so that
// both draw the same shapes: glyph outlines taken once at a large reference
// size, without hinting, and scaled, so any em (a fraction of a pixel
// included) keeps the face's proportions.

// The text's box at an em of one pixel (Canvas::TextBox).
QSizeF PlacedTextBox(const QFont& font, const QString& text);

// The outline that Canvas::PlacedText fills.
QPainterPath PlacedTextPath(const QFont& font, const QString& text, double cx, double cy,
                            double em, double scaleX, double angle);

} // namespace sealora
