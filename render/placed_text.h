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

// The text's box at an em of one pixel (Canvas::TextBox). `fontKey` is
// font.key(), which a caller measuring many texts in one font can make once;
// empty, it is made here.
QSizeF PlacedTextBox(const QFont& font, const QString& text, const QString& fontKey = {});

// The outline that Canvas::PlacedText fills.
QPainterPath PlacedTextPath(const QFont& font, const QString& text, double cx, double cy,
                            double em, double scaleX, double angle,
                            const QString& fontKey = {});

} // namespace sealora
