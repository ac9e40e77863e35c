#include "qpainter_canvas.h"

#include "placed_text.h"
#include "seal_image.h"

#include <QBrush>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QLineF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QTextLayout>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <optional>
#include <unordered_map>

namespace sealora {

namespace {

// Pen widths and font sizes beyond these give nothing more on any real
// drawing box, and keep the rasteriser's fixed-point coordinates in range.
constexpr int MaxPenWidth = 4096;
constexpr int MaxFontPixelSize = 4096;

// Walks the one-pixel line from `from` to `to` (end point left out) within
// `area`, handing `visit` each horizontal or vertical run of its pixels as a
// rectangle, so a line costs one fill per run rather than one per pixel.
template <typename Visit>
void ForEachThinLineRun(QPoint from, QPoint to, const QRect& area, Visit&& visit) {
    const std::int64_t dx = std::int64_t{to.x()} - from.x();
    const std::int64_t dy = std::int64_t{to.y()} - from.y();
    const std::uint64_t adx = static_cast<std::uint64_t>(dx < 0 ? -dx : dx);
    const std::uint64_t ady = static_cast<std::uint64_t>(dy < 0 ? -dy : dy);
    if (adx == 0 && ady == 0)
        return;
    const bool xMajor = adx >= ady;
    const std::uint64_t major = xMajor ? adx : ady;
    const std::uint64_t minor = xMajor ? ady : adx;
    const int majorStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const int minorStep = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const std::int64_t majorStart = xMajor ? from.x() : from.y();
    const std::int64_t minorStart = xMajor ? from.y() : from.x();
    const std::int64_t areaLow = xMajor ? area.left() : area.top();
    const std::int64_t areaHigh = xMajor ? area.right() : area.bottom();
    const std::int64_t minorLow = xMajor ? area.top() : area.left();
    const std::int64_t minorHigh = xMajor ? area.bottom() : area.right();

    // Step i covers major coordinate majorStart + majorStep * i; only the
    // steps inside the area are visited, so far-away lines cost nothing.
    std::int64_t first = majorStep > 0 ? areaLow - majorStart : majorStart - areaHigh;
    std::int64_t last = majorStep > 0 ? areaHigh - majorStart : majorStart - areaLow;
    first = std::max<std::int64_t>(first, 0);
    last = std::min<std::int64_t>(last, static_cast<std::int64_t>(major) - 1);
    if (first > last)
        return;
    // A horizontal or vertical line is one run (most of a seal's lines).
    if (minor == 0) {
        if (minorStart < minorLow || minorStart > minorHigh)
            return;
        const std::int64_t a = majorStart + majorStep * first;
        const std::int64_t b = majorStart + majorStep * last;
        const std::int64_t low = std::min(a, b);
        const int length = int(std::max(a, b) - low + 1);
        visit(xMajor ? QRect(int(low), int(minorStart), length, 1)
                     : QRect(int(minorStart), int(low), 1, length));
        return;
    }

    // The minor coordinate is the ideal one rounded to the nearest pixel, a
    // tie staying on the start point's side (as in Bresenham's stepping):
    // i * minor / major rounded, kept as a quotient and remainder that each
    // step advances by minor. Both factors are below 2^32, so the product
    // fits 64 bits.
    const std::uint64_t product = static_cast<std::uint64_t>(first) * minor;
    std::uint64_t quotient = product / major;
    std::uint64_t remainder = product % major;

    bool open = false;
    std::int64_t runStart = 0; // major coordinate of the run's first pixel
    std::int64_t runEnd = 0;   // and of its last
    std::int64_t runMinor = 0;
    auto flush = [&] {
        if (!open)
            return;
        const std::int64_t low = std::min(runStart, runEnd);
        const int length = int(std::max(runStart, runEnd) - low + 1);
        visit(xMajor ? QRect(int(low), int(runMinor), length, 1)
                    : QRect(int(runMinor), int(low), 1, length));
        open = false;
    };
    for (std::int64_t i = first;; ++i) {
        const std::uint64_t shift = quotient + (2 * remainder > major ? 1 : 0);
        const std::int64_t m = majorStart + majorStep * i;
        const std::int64_t n = minorStart + minorStep * static_cast<std::int64_t>(shift);
        if (n < minorLow || n > minorHigh) {
            flush();
        } else if (open && n == runMinor) {
            runEnd = m;
        } else {
            flush();
            open = true;
            runStart = runEnd = m;
            runMinor = n;
        }
        if (i == last)
            break;
        remainder += minor;
        if (remainder >= major) {
            remainder -= major;
            ++quotient;
        }
    }
    flush();
}

// The last font a canvas on this thread used, as the painter resolved it
// for its device, with its metrics, its primary face and the glyphs of single
// characters looked up in that face. A seal is drawn again and again in the
// same font (each repaint makes a new canvas); any other font or device
// replaces the whole entry, and `generation` tells a canvas whether the
// entry is still the one it read its font from.
struct RememberedFont {
    bool valid = false;
    std::uint64_t generation = 0;
    QFont font;
    int dpiX = 0;
    int dpiY = 0;
    int ascent = 0;
    int descent = 0;
    QRawFont face;
    // A character's glyph and rounded advance; glyph 0: not one glyph of
    // this face.
    struct Glyph {
        quint32 index = 0;
        int advance = 0;
    };
    std::unordered_map<char32_t, Glyph> glyphs;
};

RememberedFont& Remembered() {
    thread_local RememberedFont remembered;
    return remembered;
}

template <typename T> void AppendKey(QByteArray& key, const T& value) {
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void AppendKey(QByteArray& key, const QString& text) {
    AppendKey(key, text.size());
    key.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// Whether the raster engine fills `face`'s glyphs as outlines under
// `transform` instead of taking them from its glyph cache: its test, with its
// limit (QT_MAX_CACHED_GLYPH_SIZE, 64 pixels unless the environment sets
// another), on the face's pixel size times the transform's linear scale.
bool GlyphsFilledAsOutlines(const QRawFont& face, const QTransform& transform) {
    static const int maxCachedSquared = [] {
        const int set = qEnvironmentVariableIntValue("QT_MAX_CACHED_GLYPH_SIZE");
        const int size = set != 0 ? set : 64;
        return size * size;
    }();
    const qreal pixelSize = face.pixelSize();
    return pixelSize * pixelSize * std::abs(transform.determinant()) > maxCachedSquared;
}

// Glyphs filled as outlines cost an antialiased path fill each on every
// draw; a seal's cells are drawn again on every stamp, so their ink is kept
// (see DrawKeptShape) under everything that makes it: the canvas font, the
// face, the glyphs and where they go. Glyphs the engine caches itself, and
// runs with lines (drawn apart from the glyphs), are left to the painter:
// false means nothing was drawn.
// `fontKey` gives the canvas font's key, asked only for glyphs that are kept
// (making it costs more than drawing a cached glyph).
template <typename FontKey>
bool DrawKeptGlyphs(QPainter& painter, QPointF origin, const QGlyphRun& run, FontKey&& fontKey) {
    // Asked for every cell: the cheap tests come first.
    if (run.underline() || run.overline() || run.strikeOut())
        return false;
    const QTransform& world = painter.worldTransform();
    const QRawFont face = run.rawFont();
    if (!face.isValid() || !GlyphsFilledAsOutlines(face, world))
        return false;
    // The engine tests the whole transform; a window or viewport would also
    // put the scratch image's drawing elsewhere.
    if (painter.combinedTransform() != world)
        return false;
    const QPen pen = painter.pen();
    if (pen.style() == Qt::NoPen || pen.brush().style() != Qt::SolidPattern)
        return false;
    const QColor color = pen.color();
    const QList<quint32> indexes = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    if (indexes.isEmpty() || indexes.size() != positions.size())
        return false;

    QByteArray key("glyphs");
    key.reserve(128 + indexes.size() * qsizetype(sizeof(quint32) + sizeof(QPointF)));
    AppendKey(key, origin.x());
    AppendKey(key, origin.y());
    AppendKey(key, fontKey());
    AppendKey(key, face.familyName());
    AppendKey(key, face.styleName());
    AppendKey(key, face.pixelSize());
    AppendKey(key, int(face.weight()));
    AppendKey(key, int(face.style()));
    AppendKey(key, int(face.hintingPreference()));
    AppendKey(key, indexes.size());
    key.append(reinterpret_cast<const char*>(indexes.constData()),
               indexes.size() * qsizetype(sizeof(quint32)));
    for (const QPointF& p : positions) {
        AppendKey(key, p.x());
        AppendKey(key, p.y());
    }
    // The glyphs' boxes with half an em around them: an emboldened or
    // overhanging outline may pass its box, and what lies outside the reach
    // would be left behind on the scratch image.
    const auto reach = [&] {
        QRectF box;
        for (qsizetype i = 0; i < indexes.size(); ++i)
            box |= face.boundingRect(indexes[i]).translated(origin + positions[i]);
        const qreal margin = face.pixelSize() / 2 + 2;
        return box.adjusted(-margin, -margin, margin, margin);
    };
    const auto draw = [&](QPainter& p) {
        p.setPen(pen);
        p.drawGlyphRun(origin, run);
    };
    return DrawKeptShape(painter, key, color, reach, draw);
}

} // namespace

// Clips the segment a-b to `area` (Liang-Barsky); nullopt when nothing of it
// lies inside.
std::optional<QLineF> ClipSegment(QPointF a, QPointF b, const QRectF& area) {
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    double t0 = 0.0;
    double t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - area.left(), area.right() - a.x(), a.y() - area.top(),
                         area.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return std::nullopt;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return std::nullopt;
    }
    return QLineF(a.x() + t0 * dx, a.y() + t0 * dy, a.x() + t1 * dx, a.y() + t1 * dy);
}

CellLayout LayOutCell(const QString& text, const QFont& font, QPaintDevice* device) {
    QTextLayout layout(text, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    CellLayout out;
    if (!line.isValid())
        return out;
    // The advance counts trailing spaces too: a full-width space still
    // fills a whole character cell.
    out.advance = std::max(qRound(line.horizontalAdvance()), 0);
    out.ascent = line.ascent();
    out.runs = layout.glyphRuns();
    return out;
}

int FontPixelSize(int points) {
    // Rounded half away from zero like the Windows MulDiv; in 64 bits so any
    // size converts without overflow.
    const std::int64_t scaled = std::int64_t{points} * 96;
    const std::int64_t magnitude = (std::llabs(scaled) + 36) / 72;
    return static_cast<int>(std::min<std::int64_t>(magnitude, MaxFontPixelSize)) *
           (points < 0 ? -1 : 1);
}

void PrepareDrawingFont(QFont& font) {
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    font.setKerning(false);
}

namespace {

// The shift of a transform that only moves by whole pixels (not too far for
// pixel arithmetic in int), or nullopt.
std::optional<QPoint> WholePixelShift(const QTransform& transform) {
    if (transform.type() > QTransform::TxTranslate)
        return std::nullopt;
    const qreal dx = transform.dx();
    const qreal dy = transform.dy();
    if (dx != std::trunc(dx) || dy != std::trunc(dy) || !(std::abs(dx) < 1e6) ||
        !(std::abs(dy) < 1e6))
        return std::nullopt;
    return QPoint(int(dx), int(dy));
}

// The image a painter draws on with the raster engine, or nullptr (a
// widget, a vector device, another engine).
const QImage* RasterImage(QPainter& painter) {
    const QPaintDevice* device = painter.device();
    const QPaintEngine* engine = painter.paintEngine();
    if (device == nullptr || device->devType() != QInternal::Image || engine == nullptr ||
        engine->type() != QPaintEngine::Raster)
        return nullptr;
    return static_cast<const QImage*>(device);
}

// The stroke of a line `width` pixels wide at pixel size: round caps and
// joins, no antialiasing. The canvas's lines and the runs kept of them are
// both drawn by it, so that they take the same pixels. The canvas's lines and the runs kept of them
// are both drawn by it, so that they take the same pixels.
void StrokeWideLine(QPainter& painter, const QColor& color, int width, const QLineF& line) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(line);
}

} // namespace

const std::vector<QRect>* WideLineRuns(QPoint from, QPoint to, int width, QPoint shift,
                                       QSize size) {
    if (width < 2 || size.isEmpty() || qint64(size.width()) * size.height() > (qint64(1) << 22))
        return nullptr;
    struct Kept {
        QPoint from;
        QPoint to;
        int width;
        QPoint shift;
        QSize size;
        std::vector<QRect> runs;
    };
    // A seal's outline has four lines, eight with a double outline.
    constexpr std::size_t KeptLines = 16;
    thread_local std::deque<Kept> kept;
    for (const Kept& line : kept)
        if (line.from == from && line.to == to && line.width == width && line.shift == shift &&
            line.size == size)
            return &line.runs;

    // The engine's own stroke, as it would draw it on the device: an image
    // of the device's size, the same transform, the same line. Only the
    // line's box is cleared and read; the rest of the image is never touched.
    QImage scratch(size, QImage::Format_RGB32);
    if (scratch.isNull())
        return nullptr;
    const QPoint start = QPoint(std::min(from.x(), to.x()), std::min(from.y(), to.y())) + shift;
    const QPoint end = QPoint(std::max(from.x(), to.x()), std::max(from.y(), to.y())) + shift;
    // Caps reach half the width past each end; the engine rounds at most a
    // pixel further.
    const int margin = width / 2 + 2;
    const QRect box = QRect(start, end).adjusted(-margin, -margin, margin, margin) & scratch.rect();
    const QRgb white = qRgb(255, 255, 255);
    for (int y = box.top(); y <= box.bottom(); ++y)
        std::fill_n(reinterpret_cast<QRgb*>(scratch.scanLine(y)) + box.left(), box.width(), white);
    {
        QPainter painter(&scratch);
        painter.setTransform(QTransform::fromTranslate(shift.x(), shift.y()));
        const QPointF half(0.5, 0.5);
        StrokeWideLine(painter, Qt::black, width, QLineF(QPointF(from) + half, QPointF(to) + half));
    }
    Kept line{from, to, width, shift, size, {}};
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
        for (int x = box.left(); x <= box.right();) {
            if (row[x] == white) {
                ++x;
                continue;
            }
            const int begin = x;
            while (x <= box.right() && row[x] != white)
                ++x;
            line.runs.emplace_back(begin, y, x - begin, 1);
        }
    }
    if (kept.size() == KeptLines)
        kept.pop_front();
    kept.push_back(std::move(line));
    return &kept.back().runs;
}

std::vector<QRect> ThinLineRuns(QPoint from, QPoint to, const QRect& area) {
    std::vector<QRect> runs;
    ForEachThinLineRun(from, to, area, [&runs](const QRect& run) { runs.push_back(run); });
    return runs;
}

QPainterCanvas::QPainterCanvas(QPainter& painter, const QFont& font, const QColor& brush,
                               Cells cells, Lines lines)
    : painter_(painter), brushColor_(brush), font_(font), cells_(cells), lines_(lines) {
    PrepareDrawingFont(font_);
}

void QPainterCanvas::SetPenColor(ColorValue color) {
    penColor_ = ResolveColor(color);
}

void QPainterCanvas::SetPenWidth(int width) {
    if (width >= 0)
        penWidth_ = std::min(width, MaxPenWidth);
}

void QPainterCanvas::SetBrushColor(ColorValue color) {
    brushColor_ = ResolveColor(color);
}

void QPainterCanvas::MoveTo(int x, int y) { position_ = QPoint(x, y); }

void QPainterCanvas::LineTo(int x, int y) {
    const QPoint to(x, y);
    if (lines_ == Lines::Smooth)
        DrawSmoothLine(position_, to);
    else if (penWidth_ <= 1)
        DrawThinLine(position_, to);
    else
        DrawWideLine(position_, to);
    position_ = to;
}

void QPainterCanvas::SetFontName(const QString& name) {
    if (name.isEmpty())
        return;
    font_.setFamily(SubstituteFaceName(name));
    fontState_.valid = false;
}

void QPainterCanvas::SetFontStyle(int styleBits) {
    fontState_.valid = false;
    font_.setBold((styleBits & 1) != 0);
    font_.setItalic((styleBits & 2) != 0);
    font_.setUnderline((styleBits & 4) != 0);
    font_.setStrikeOut((styleBits & 8) != 0);
}

void QPainterCanvas::SetFontSize(int points) {
    // A size that converts to 0 pixels leaves the height as it was; a
    // negative one gives the height of its magnitude.
    const int pixels = std::abs(FontPixelSize(points));
    if (pixels > 0)
        font_.setPixelSize(pixels);
    fontState_.valid = false;
}

void QPainterCanvas::SetFontColor(ColorValue color) {
    fontColor_ = ResolveColor(color);
    textPenSet_ = false;
}

QRect QPainterCanvas::CellArea() const {
    // Glyphs may reach a little beyond their cell (italics, overhangs); a
    // cell further than a font height away from the device shows nothing, and
    // skipping it keeps far-off coordinates out of the text layout.
    return VisibleArea(font_.pixelSize() > 0 ? font_.pixelSize() : 64);
}

bool QPainterCanvas::PlanCell(int x, int y, const QString& text, const QRect& area,
                              CellPlan& plan) {
    if (text.isEmpty())
        return false;
    const FontState& fontState = CurrentFont();
    const std::int64_t height = std::int64_t{fontState.ascent} + fontState.descent;
    const std::int64_t left = x;
    const std::int64_t top = y;
    if (left > area.right() || top > area.bottom() || top + height <= area.top())
        return false;

    // One layout gives both the cell's width and the glyphs drawn in it.
    plan.x = x;
    plan.y = y;
    int advance = 0;
    plan.single = SingleGlyph(text, advance);
    if (plan.single) {
        plan.glyph = singleGlyph_;
    } else {
        plan.layout = LayOutCell(text, font_, painter_.device());
        advance = plan.layout.advance;
    }
    const std::int64_t width = advance;
    if (left + width <= area.left())
        return false;

    const std::int64_t fillLeft = std::max<std::int64_t>(left, area.left());
    const std::int64_t fillTop = std::max<std::int64_t>(top, area.top());
    const std::int64_t fillRight = std::min<std::int64_t>(left + width, std::int64_t{area.right()} + 1);
    const std::int64_t fillBottom = std::min<std::int64_t>(top + height, std::int64_t{area.bottom()} + 1);
    plan.fill.reset();
    if (fillRight > fillLeft && fillBottom > fillTop)
        plan.fill = QRect(int(fillLeft), int(fillTop), int(fillRight - fillLeft),
                          int(fillBottom - fillTop));
    plan.area = area;
    return true;
}

void QPainterCanvas::FillCell(const QRect& cell) {
    // The cell is whole device pixels at any scale: lines leave the
    // painter antialiasing, which would blur its edges (and, clearing,
    // send Qt down a far slower path).
    if (painter_.testRenderHint(QPainter::Antialiasing))
        painter_.setRenderHint(QPainter::Antialiasing, false);
    if (cells_ == Cells::Clear) {
        const QPainter::CompositionMode mode = painter_.compositionMode();
        painter_.setCompositionMode(QPainter::CompositionMode_Clear);
        painter_.fillRect(cell, Qt::transparent);
        painter_.setCompositionMode(mode);
    } else {
        painter_.fillRect(cell, brushColor_);
    }
}

void QPainterCanvas::SetTextPen() {
    if (!textPenSet_) {
        painter_.setPen(QPen(fontColor_));
        painter_.setRenderHint(QPainter::TextAntialiasing, true);
        textPenSet_ = true;
    }
}

void QPainterCanvas::TextOut(int x, int y, const QString& text) {
    CellPlan plan;
    if (PlanCell(x, y, text, CellArea(), plan))
        DrawCell(plan);
}

void QPainterCanvas::DrawCell(const CellPlan& plan) {
    if (plan.fill)
        FillCell(*plan.fill);
    SetTextPen();
    const int x = plan.x;
    const int y = plan.y;
    const QPointF baseline(x, std::int64_t{y} + fontState_.ascent);
    const auto fontKey = [this] { return font_.key(); };
    const auto drawRun = [this, &fontKey](QPointF origin, const QGlyphRun& run) {
        if (!DrawKeptGlyphs(painter_, origin, run, fontKey))
            painter_.drawGlyphRun(origin, run);
    };
    if (plan.single) {
        singleGlyph_ = plan.glyph;
        singlePosition_ = QPointF(0, fontState_.ascent);
        singleRun_.setRawData(&singleGlyph_, &singlePosition_, 1);
        drawRun(baseline - QPointF(0, fontState_.ascent), singleRun_);
        return;
    }
    const CellLayout& layout = plan.layout;
    const QRect& area = plan.area;
    // A text far wider than the device (thousands of characters) draws only
    // the glyphs near what can be seen: each drawn glyph costs an outline at
    // large sizes. `area` already holds a font height of margin; one more
    // keeps overhanging glyphs whole.
    const qreal reachLeft = qreal(area.left()) - x - font_.pixelSize();
    const qreal reachRight = qreal(area.right()) + 1 - x;
    for (const QGlyphRun& run : layout.runs) {
        const QList<QPointF> positions = run.positions();
        qsizetype kept = 0;
        for (const QPointF& p : positions)
            kept += p.x() >= reachLeft && p.x() <= reachRight;
        // A decorated run keeps all its glyphs: the painter draws its lines
        // from the glyphs it is given, and a trimmed line starts on other
        // pixel edges.
        const bool decorated = run.underline() || run.overline() || run.strikeOut();
        if (kept == positions.size() || decorated) {
            drawRun(baseline - QPointF(0, layout.ascent), run);
            continue;
        }
        if (kept == 0)
            continue;
        const QList<quint32> indexes = run.glyphIndexes();
        QList<quint32> seenIndexes;
        QList<QPointF> seenPositions;
        seenIndexes.reserve(kept);
        seenPositions.reserve(kept);
        for (qsizetype i = 0; i < positions.size() && i < indexes.size(); ++i) {
            if (positions[i].x() < reachLeft || positions[i].x() > reachRight)
                continue;
            seenIndexes.append(indexes[i]);
            seenPositions.append(positions[i]);
        }
        QGlyphRun seen = run;
        seen.setGlyphIndexes(seenIndexes);
        seen.setPositions(seenPositions);
        drawRun(baseline - QPointF(0, layout.ascent), seen);
    }
}

void QPainterCanvas::Circle(double cx, double cy, double radius) {
    if (!(radius > 0) || !std::isfinite(cx + cy + radius))
        return;
    painter_.setRenderHint(QPainter::Antialiasing, true);
    const QPen pen(penColor_, std::max(penWidth_, 1), Qt::SolidLine, Qt::FlatCap);
    painter_.setPen(pen);
    textPenSet_ = false;
    painter_.setBrush(Qt::NoBrush);
    const auto draw = [&](QPainter& p) {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(cx, cy), radius, radius);
    };
    QByteArray key("circle");
    AppendKey(key, cx);
    AppendKey(key, cy);
    AppendKey(key, radius);
    AppendKey(key, pen.width());
    const auto reach = [&] {
        const double r = radius + pen.width();
        return QRectF(cx - r, cy - r, 2 * r, 2 * r);
    };
    if (!DrawKeptShape(painter_, key, penColor_, reach, draw))
        draw(painter_);
}

void QPainterCanvas::Segment(double x1, double y1, double x2, double y2) {
    if (!std::isfinite(x1 + y1 + x2 + y2))
        return;
    painter_.setRenderHint(QPainter::Antialiasing, true);
    const QPen pen(penColor_, std::max(penWidth_, 1), Qt::SolidLine, Qt::FlatCap);
    painter_.setPen(pen);
    textPenSet_ = false;
    painter_.setBrush(Qt::NoBrush);
    const auto draw = [&](QPainter& p) {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawLine(QLineF(x1, y1, x2, y2));
    };
    QByteArray key("segment");
    for (double v : {x1, y1, x2, y2})
        AppendKey(key, v);
    AppendKey(key, pen.width());
    const auto reach = [&] {
        const double w = pen.width();
        return QRectF(QPointF(x1, y1), QPointF(x2, y2)).normalized().adjusted(-w, -w, w, w);
    };
    if (!DrawKeptShape(painter_, key, penColor_, reach, draw))
        draw(painter_);
}

QSizeF QPainterCanvas::TextBox(const QString& text) {
    return PlacedTextBox(font_, text);
}

void QPainterCanvas::PlacedText(double cx, double cy, const QString& text, double em,
                                double scaleX, double angle) {
    if (text.isEmpty() || !(em > 0) || !(scaleX > 0) || !std::isfinite(em * scaleX * angle))
        return;
    const QString fontKey = font_.key();
    painter_.setRenderHint(QPainter::Antialiasing, true);
    const auto draw = [&](QPainter& p) {
        const QPainterPath path = PlacedTextPath(font_, text, cx, cy, em, scaleX, angle, fontKey);
        if (!path.isEmpty())
            p.fillPath(path, fontColor_);
    };
    QByteArray key("text");
    for (double v : {cx, cy, em, scaleX, angle})
        AppendKey(key, v);
    for (const QString* part : {&fontKey, &text}) {
        AppendKey(key, part->size());
        key.append(reinterpret_cast<const char*>(part->utf16()), part->size() * 2);
    }
    const auto reach = [&] {
        return PlacedTextReach(font_, text, cx, cy, em, scaleX, angle, fontKey);
    };
    if (!DrawKeptShape(painter_, key, fontColor_, reach, draw))
        draw(painter_);
}

const QPainterCanvas::FontState& QPainterCanvas::CurrentFont() {
    if (!fontState_.valid) {
        painter_.setFont(font_);
        const QFont& used = painter_.font();
        const QPaintDevice* device = painter_.device();
        const int dpiX = device != nullptr ? device->logicalDpiX() : 0;
        const int dpiY = device != nullptr ? device->logicalDpiY() : 0;
        RememberedFont& remembered = Remembered();
        if (!remembered.valid || remembered.dpiX != dpiX || remembered.dpiY != dpiY ||
            remembered.font != used) {
            const QFontMetrics metrics = painter_.fontMetrics();
            remembered.valid = true;
            ++remembered.generation;
            remembered.font = used;
            remembered.dpiX = dpiX;
            remembered.dpiY = dpiY;
            remembered.ascent = metrics.ascent();
            remembered.descent = metrics.descent();
            remembered.face = QRawFont::fromFont(used);
            remembered.glyphs.clear();
        }
        fontState_.ascent = remembered.ascent;
        fontState_.descent = remembered.descent;
        fontState_.face = remembered.face;
        fontState_.generation = remembered.generation;
        fontState_.valid = true;
        singleRun_ = QGlyphRun();
        singleRun_.setRawFont(fontState_.face);
        singleRun_.setUnderline(font_.underline());
        singleRun_.setStrikeOut(font_.strikeOut());
        singleRun_.setOverline(font_.overline());
    }
    return fontState_;
}

namespace {

// Whether a shaper treats the character as it is: not a control, format or
// private-use character, not a mark, not of a right-to-left script.
bool PlainCharacter(char32_t code) {
    switch (QChar::category(code)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
    case QChar::Other_PrivateUse:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return false;
    default:
        break;
    }
    switch (QChar::direction(code)) {
    case QChar::DirL:
    case QChar::DirON:
    case QChar::DirWS:
    case QChar::DirEN:
    case QChar::DirES:
    case QChar::DirET:
    case QChar::DirCS:
        return true;
    default:
        return false;
    }
}

} // namespace

bool QPainterCanvas::SingleGlyph(const QString& text, int& advance) {
    const bool pair = text.size() == 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate();
    if (text.size() != 1 && !pair)
        return false;
    const char32_t code = pair ? QChar::surrogateToUcs4(text[0], text[1]) : text[0].unicode();
    const FontState& fontState = CurrentFont();
    if (!fontState.face.isValid())
        return false;
    RememberedFont& remembered = Remembered();
    const bool current = remembered.valid && remembered.generation == fontState.generation;
    RememberedFont::Glyph found;
    const auto known = current ? remembered.glyphs.find(code) : remembered.glyphs.end();
    if (known != remembered.glyphs.end()) {
        found = known->second;
    } else {
        int count = 1;
        quint32 glyph = 0;
        QPointF glyphAdvance;
        // Characters a shaper treats specially keep the full layout, as do
        // those the face lacks (glyph 0: a fallback face must be found).
        if (PlainCharacter(code) &&
            fontState.face.glyphIndexesForChars(text.constData(), int(text.size()), &glyph,
                                                &count) &&
            count == 1 && glyph != 0 &&
            fontState.face.advancesForGlyphIndexes(&glyph, &glyphAdvance, 1))
            found = {glyph, std::max(qRound(glyphAdvance.x()), 0)};
        if (current)
            remembered.glyphs.emplace(code, found);
    }
    if (found.index == 0)
        return false;
    advance = found.advance;
    singleGlyph_ = found.index;
    singlePosition_ = QPointF(0, fontState.ascent);
    singleRun_.setRawData(&singleGlyph_, &singlePosition_, 1);
    return true;
}

QRect QPainterCanvas::VisibleArea(int margin) const {
    const QPaintDevice* device = painter_.device();
    if (device == nullptr)
        return {};
    bool invertible = false;
    const QTransform toLogical = painter_.worldTransform().inverted(&invertible);
    if (!invertible)
        return {};
    const QRect area =
        toLogical.mapRect(QRectF(0, 0, device->width(), device->height())).toAlignedRect();
    return area.adjusted(-margin, -margin, margin, margin);
}

bool QPainterCanvas::ThinLinesBatched() const {
    // Untransformed and aliased, a run filled by drawRects takes the same
    // span fill as fillRect, and the line's runs go to the painter at once.
    // Otherwise each run is filled on its own, which rounds a fractional
    // translation as fillRect rounds it.
    return painter_.worldTransform().type() == QTransform::TxNone &&
           !painter_.testRenderHint(QPainter::Antialiasing);
}

void QPainterCanvas::DrawRuns() {
    if (runs_.empty())
        return;
    if (painter_.pen().style() != Qt::NoPen) {
        painter_.setPen(Qt::NoPen);
        textPenSet_ = false;
    }
    const QBrush& brush = painter_.brush();
    if (brush.style() != Qt::SolidPattern || brush.color() != penColor_)
        painter_.setBrush(penColor_);
    painter_.drawRects(runs_.data(), int(runs_.size()));
}

void QPainterCanvas::DrawThinLine(QPoint from, QPoint to) {
    const QRect area = VisibleArea(1);
    if (area.isEmpty())
        return;
    if (!ThinLinesBatched()) {
        ForEachThinLineRun(from, to, area,
                           [this](const QRect& run) { painter_.fillRect(run, penColor_); });
        return;
    }
    runs_.clear();
    ForEachThinLineRun(from, to, area, [this](const QRect& run) { runs_.push_back(run); });
    DrawRuns();
}

void QPainterCanvas::Polyline(std::span<const QPoint> points) {
    if (points.size() < 2 || lines_ != Lines::Pixels || penWidth_ > 1 || !ThinLinesBatched()) {
        Canvas::Polyline(points);
        return;
    }
    // Runs of one colour filled one after another, as the lines would fill
    // them one by one.
    position_ = points.back();
    const QRect area = VisibleArea(1);
    if (area.isEmpty())
        return;
    runs_.clear();
    for (std::size_t i = 1; i < points.size(); ++i)
        ForEachThinLineRun(points[i - 1], points[i], area,
                           [this](const QRect& run) { runs_.push_back(run); });
    DrawRuns();
}

void QPainterCanvas::DrawSmoothLine(QPoint from, QPoint to) {
    // A line without length draws nothing, as with the pixel rules.
    if (from == to)
        return;
    const bool thin = penWidth_ <= 1;
    const QRect area = VisibleArea(penWidth_ + 2);
    if (area.isEmpty())
        return;
    const QPointF half(0.5, 0.5);
    const std::optional<QLineF> visible = ClipSegment(QPointF(from) + half, QPointF(to) + half, area);
    if (!visible)
        return;
    // A one-pixel line covers whole pixel squares, its end points included
    // (the next segment of the closed path covers the end point anyway).
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setPen(thin ? QPen(penColor_, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin)
                         : QPen(penColor_, penWidth_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    textPenSet_ = false;
    painter_.setBrush(Qt::NoBrush);
    painter_.drawLine(*visible);
}

bool QPainterCanvas::DrawWideLineRuns(QPoint from, QPoint to, const QRect& area) {
    // Only a line that lies inside the area whole: the engine strokes any
    // other as cut to the area.
    if (!area.contains(from) || !area.contains(to))
        return false;
    // Runs on images only: a drawing made of vectors keeps its line a line.
    const QImage* image = RasterImage(painter_);
    if (image == nullptr)
        return false;
    const std::optional<QPoint> shift = WholePixelShift(painter_.deviceTransform());
    if (!shift)
        return false;
    // The runs go to the painter as a one-pixel line's do: filled by one
    // drawRects, which takes the same pixels as the stroke there.
    if (!ThinLinesBatched())
        return false;
    const std::vector<QRect>* runs =
        WideLineRuns(from, to, penWidth_, *shift, QSize(image->width(), image->height()));
    if (runs == nullptr)
        return false;
    ++wideLinesFromRuns_;
    // The runs are the device's pixels; the painter's are `shift` from them.
    runs_.clear();
    for (const QRect& run : *runs)
        runs_.push_back(run.translated(-*shift));
    DrawRuns();
    return true;
}

void QPainterCanvas::DrawWideLine(QPoint from, QPoint to) {
    const QRect area = VisibleArea(penWidth_ + 2);
    if (area.isEmpty())
        return;
    if (DrawWideLineRuns(from, to, area))
        return;
    // Pixel (x, y) is the unit square from (x, y); its centre carries the path.
    const QPointF half(0.5, 0.5);
    const std::optional<QLineF> visible = ClipSegment(QPointF(from) + half, QPointF(to) + half, area);
    if (!visible)
        return;
    StrokeWideLine(painter_, penColor_, penWidth_, *visible);
    textPenSet_ = false;
}

} // namespace sealora
