#include "outline_canvas.h"

#include "qpainter_canvas.h"
#include "seal_image.h"

#include <QFontMetrics>
#include <QLineF>
#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace sealora {

namespace {

constexpr int MaxPenWidth = 4096;

} // namespace

OutlineCanvas::OutlineCanvas(const QFont& font, const QColor& brush, const QRectF& area,
                             Cells cells)
    : font_(font), brushColor_(brush), area_(area), cells_(cells) {
    PrepareDrawingFont(font_);
}

void OutlineCanvas::SetPenColor(ColorValue color) { penColor_ = ResolveColor(color); }

void OutlineCanvas::SetPenWidth(int width) {
    if (width >= 0)
        penWidth_ = std::min(width, MaxPenWidth);
}

void OutlineCanvas::SetBrushColor(ColorValue color) { brushColor_ = ResolveColor(color); }

void OutlineCanvas::MoveTo(int x, int y) { position_ = QPoint(x, y); }

void OutlineCanvas::LineTo(int x, int y) {
    const QPoint from = position_;
    const QPoint to(x, y);
    position_ = to;
    // The pixel canvas draws nothing for a line without length (a corner cut
    // of length 0), not even its start point.
    if (from == to)
        return;
    const bool thin = penWidth_ <= 1;
    const qreal width = thin ? 1.0 : qreal(penWidth_);
    const QRectF reach = area_.adjusted(-width - 2, -width - 2, width + 2, width + 2);
    const std::optional<QLineF> visible =
        ClipSegment(QPointF(from) + QPointF(0.5, 0.5), QPointF(to) + QPointF(0.5, 0.5), reach);
    if (!visible)
        return;
    QPainterPath line;
    line.moveTo(visible->p1());
    line.lineTo(visible->p2());
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    // A one-pixel line covers whole pixel squares, its end points included
    // (the next segment covers the end point anyway, as the path is closed).
    stroker.setCapStyle(thin ? Qt::SquareCap : Qt::RoundCap);
    stroker.setJoinStyle(thin ? Qt::MiterJoin : Qt::RoundJoin);
    AddInk(stroker.createStroke(line), penColor_, true);
}

void OutlineCanvas::SetFontName(const QString& name) {
    if (name.isEmpty())
        return;
    font_.setFamily(SubstituteFaceName(name));
}

void OutlineCanvas::SetFontStyle(int styleBits) {
    font_.setBold((styleBits & 1) != 0);
    font_.setItalic((styleBits & 2) != 0);
    font_.setUnderline((styleBits & 4) != 0);
    font_.setStrikeOut((styleBits & 8) != 0);
}

void OutlineCanvas::SetFontSize(int points) {
    const int pixels = std::abs(FontPixelSize(points));
    if (pixels > 0)
        font_.setPixelSize(pixels);
}

void OutlineCanvas::SetFontColor(ColorValue color) { fontColor_ = ResolveColor(color); }

void OutlineCanvas::TextOut(int x, int y, const QString& text) {
    if (text.isEmpty())
        return;
    // The metrics of the 96-dpi pixel canvas: the same cell and the same
    // glyph positions, whatever the surface's resolution.
    const QFontMetrics metrics(font_);
    const qreal height = qreal(metrics.ascent()) + metrics.descent();
    const qreal margin = font_.pixelSize() > 0 ? font_.pixelSize() : 64;
    const QRectF reach = area_.adjusted(-margin, -margin, margin, margin);
    if (x > reach.right() || y > reach.bottom() || y + height <= reach.top())
        return;
    const CellLayout layout = LayOutCell(text, font_, nullptr);
    if (x + qreal(layout.advance) <= reach.left())
        return;

    const QRectF cell(x, y, layout.advance, height);
    lastJoinable_ = false;
    if (!cell.isEmpty()) {
        if (cells_ == Cells::Clear) {
            QPainterPath cut;
            cut.addRect(cell);
            for (Shape& shape : shapes_)
                if (shape.path.controlPointRect().intersects(cell))
                    shape.path = shape.path.subtracted(cut);
        } else {
            QPainterPath box;
            box.addRect(cell);
            shapes_.push_back({box, brushColor_});
        }
    }

    // QPainterPath::addText draws the font's own decorations (underline,
    // strike-out) as outlines too; its layout is the one LayOutCell made.
    QPainterPath glyphs;
    glyphs.setFillRule(Qt::WindingFill);
    glyphs.addText(QPointF(x, qreal(y) + metrics.ascent()), font_, text);
    if (!glyphs.isEmpty())
        AddInk(glyphs, fontColor_, false);
}

void OutlineCanvas::AddInk(const QPainterPath& path, const QColor& color, bool joinable) {
    if (joinable && lastJoinable_ && !shapes_.empty() && shapes_.back().color == color) {
        shapes_.back().path.addPath(path);
        return;
    }
    QPainterPath own = path;
    own.setFillRule(Qt::WindingFill);
    shapes_.push_back({own, color});
    lastJoinable_ = joinable;
}

void OutlineCanvas::Paint(QPainter& painter) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    for (const Shape& shape : shapes_)
        if (!shape.path.isEmpty())
            painter.fillPath(shape.path, shape.color);
    painter.restore();
}

} // namespace sealora
