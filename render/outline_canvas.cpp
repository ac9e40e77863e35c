#include "outline_canvas.h"

#include "placed_text.h"
#include "qpainter_canvas.h"
#include "seal_image.h"

#include <QFontMetrics>
#include <QLineF>
#include <QPainter>
#include <QPainterPathStroker>
#include <QTextLayout>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace sealora {

namespace {

constexpr int MaxPenWidth = 4096;

// Whether no character of `text` runs right to left, so that its characters
// lie on the line in their own order.
bool LeftToRightOnly(const QString& text) {
    for (const QChar ch : text) {
        switch (ch.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
        case QChar::DirAN:
            return false;
        default:
            break;
        }
    }
    return true;
}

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
    // The cell's width as the pixel canvas lays the text out (LayOutCell).
    QTextLayout layout(text, font_);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return;
    const int advance = std::max(qRound(line.horizontalAdvance()), 0);
    if (x + qreal(advance) <= reach.left())
        return;

    const QRectF cell(x, y, advance, height);
    lastJoinable_ = false;
    if (!cell.isEmpty()) {
        if (cells_ == Cells::Clear) {
            cleared_.push_back(cell.toRect());
        } else {
            QPainterPath box;
            box.addRect(cell);
            shapes_.push_back({box, brushColor_, cleared_.size()});
        }
    }

    // Only the characters that can reach the box become outlines: a long
    // text costs its layout, not thousands of glyphs that nobody sees. Two
    // characters more on each side keep overhanging glyphs (italics, wide
    // bearings) whole; a text that fits is drawn whole, as it always was.
    // A part that starts inside the text is placed where the layout puts its
    // first character. For synthetic bold that is not quite where the whole
    // text's outline would put it (addText leaves out the emboldening's extra
    // advance), but it is where the pixel canvas draws it.
    int first = 0;
    int end = int(text.size());
    if (LeftToRightOnly(text)) {
        if (reach.left() > x) {
            first = line.xToCursor(reach.left() - x, QTextLine::CursorBetweenCharacters);
            for (int i = 0; i < 2 && first > 0; ++i)
                first = layout.previousCursorPosition(first);
        }
        if (reach.right() < x + qreal(advance)) {
            end = line.xToCursor(reach.right() - x, QTextLine::CursorBetweenCharacters);
            for (int i = 0; i < 2 && end < text.size(); ++i)
                end = layout.nextCursorPosition(end);
        }
    }
    if (end <= first)
        return;
    const QString seen = first == 0 && end == text.size() ? text : text.sliced(first, end - first);
    const qreal from = first == 0 ? 0.0 : line.cursorToX(first);

    // QPainterPath::addText draws the font's own decorations (underline,
    // strike-out) as outlines too; its layout is the one above.
    QPainterPath glyphs;
    glyphs.setFillRule(Qt::WindingFill);
    glyphs.addText(QPointF(x + from, qreal(y) + metrics.ascent()), font_, seen);
    if (!glyphs.isEmpty())
        shapes_.push_back({glyphs, fontColor_, cleared_.size()});
}

void OutlineCanvas::Circle(double cx, double cy, double radius) {
    if (!(radius > 0) || !std::isfinite(cx + cy + radius))
        return;
    QPainterPath ring;
    ring.addEllipse(QPointF(cx, cy), radius, radius);
    QPainterPathStroker stroker;
    stroker.setWidth(std::max(penWidth_, 1));
    AddInk(stroker.createStroke(ring), penColor_, false);
}

void OutlineCanvas::Segment(double x1, double y1, double x2, double y2) {
    if (!std::isfinite(x1 + y1 + x2 + y2))
        return;
    QPainterPath line;
    line.moveTo(x1, y1);
    line.lineTo(x2, y2);
    QPainterPathStroker stroker;
    stroker.setWidth(std::max(penWidth_, 1));
    stroker.setCapStyle(Qt::FlatCap);
    AddInk(stroker.createStroke(line), penColor_, false);
}

QSizeF OutlineCanvas::TextBox(const QString& text) { return PlacedTextBox(font_, text); }

void OutlineCanvas::PlacedText(double cx, double cy, const QString& text, double em,
                               double scaleX, double angle) {
    const QPainterPath path = PlacedTextPath(font_, text, cx, cy, em, scaleX, angle);
    if (!path.isEmpty())
        AddInk(path, fontColor_, false);
}

void OutlineCanvas::AddInk(const QPainterPath& path, const QColor& color, bool joinable) {
    if (joinable && lastJoinable_ && !shapes_.empty() && shapes_.back().color == color) {
        shapes_.back().path.addPath(path);
        return;
    }
    QPainterPath own = path;
    own.setFillRule(Qt::WindingFill);
    shapes_.push_back({own, color, cleared_.size()});
    lastJoinable_ = joinable;
}

qsizetype OutlineCanvas::elementCount() const {
    qsizetype count = 0;
    for (const Shape& shape : shapes_)
        count += shape.path.elementCount();
    return count;
}

void OutlineCanvas::Paint(QPainter& painter) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    for (const Shape& shape : shapes_) {
        if (shape.path.isEmpty())
            continue;
        // All the cells drawn above the shape, taken away in one subtraction.
        const QRectF bounds = shape.path.controlPointRect();
        QRegion above;
        bool covered = false;
        for (std::size_t i = shape.clearedFrom; i < cleared_.size() && !covered; ++i) {
            const QRectF cell(cleared_[i]);
            if (!cell.intersects(bounds))
                continue;
            covered = cell.contains(bounds);
            above += cleared_[i];
        }
        if (covered)
            continue;
        if (above.isEmpty()) {
            painter.fillPath(shape.path, shape.color);
            continue;
        }
        QPainterPath cells;
        cells.addRegion(above);
        const QPainterPath rest = shape.path.subtracted(cells);
        if (!rest.isEmpty())
            painter.fillPath(rest, shape.color);
    }
    painter.restore();
}

} // namespace sealora
