#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>

class QPainter;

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

// A rectangle holding all of PlacedTextPath's outline, found without placing
// the outline.
QRectF PlacedTextReach(const QFont& font, const QString& text, double cx, double cy, double em,
                       double scaleX, double angle, const QString& fontKey = {});

// Filling antialiased outlines costs far more than the 角印's cached glyph
// bitmaps, and a seal's preview and stamps draw the same shapes again and
// again. `draw` paints one shape in the opaque `color` with the painter's
// transform and hints onto a clear image of the device's size, all of its
// ink within the rectangle `reach` gives (in the painter's coordinates;
// antialiased edges may pass it by a pixel; asked only when the shape is
// drawn); what it leaves there (colour times coverage,
// premultiplied) is kept under
// `shapeKey` (which must tell every shape `draw` can paint apart) together
// with the painter's transform, device size, hints and `color`, and laid
// over the device. Laying the kept image over gives the very pixels the
// shape drawn directly gives, as the raster engine blends an opaque colour
// at a coverage exactly as it blends that colour premultiplied by it.
//
// Only where that holds (an RGB32 or premultiplied ARGB32 image at device
// pixel ratio 1, a transform that only scales and moves, no clip, full
// opacity, source-over) is anything drawn: false means nothing was, and the
// caller draws the shape itself.
bool DrawKeptShape(QPainter& painter, const QByteArray& shapeKey, const QColor& color,
                   const std::function<QRectF()>& reach,
                   const std::function<void(QPainter&)>& draw);

// Forgets every kept shape (the memory they hold goes back); the next
// drawing of each rasterises it again.
void ClearPlacedShapes();

// Off, DrawKeptShape serves nothing and every shape is drawn directly: the
// reference its pixels are held to. Off by default: a one-shot program
// (sealora-render) draws each shape once and would only pay for keeping it;
// the program, which stamps the same seal again and again, turns it on.
void SetShapesKept(bool kept);

// How many shapes are kept now.
int KeptShapeCount();

} // namespace sealora
