#include "placed_text.h"

#include <QCache>
#include <QFontMetricsF>
#include <QMutex>
#include <QMutexLocker>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPathStroker>
#include <QTransform>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace sealora {

namespace {

constexpr int ReferenceEm = 256;

// A text's outline at the reference em, its box centred on the origin.
struct Outline {
    QPainterPath path;
    QSizeF box; // at an em of one pixel
    QRectF reach; // the path's control points' bounds
};

QFont ReferenceTextFont(const QFont& font) {
    QFont reference = font;
    reference.setPixelSize(ReferenceEm);
    reference.setHintingPreference(QFont::PreferNoHinting);
    reference.setKerning(false);
    return reference;
}

// QPainterPath::addText takes a face's outlines as they are, so a face with
// no bold of its own (the IPA faces) comes out regular where the painter's
// text would be emboldened. The outline is widened as FreeType emboldens a
// glyph for the painter: by a 24th of the em in all, half on each side.
QPainterPath Emboldened(const QPainterPath& bold, const QFont& font, QPointF origin,
                        const QString& text) {
    QFont regular = font;
    regular.setBold(false);
    QPainterPath plain;
    plain.setFillRule(Qt::WindingFill);
    plain.addText(origin, regular, text);
    if (!(plain == bold))
        return bold; // a real bold face
    QPainterPathStroker stroker;
    stroker.setWidth(qreal(font.pixelSize()) / 24);
    stroker.setJoinStyle(Qt::MiterJoin);
    QPainterPath wide = bold.united(stroker.createStroke(bold));
    wide.setFillRule(Qt::WindingFill);
    return wide;
}

// Laying out and outlining a text costs far more than drawing it, and a seal
// draws the same few texts again on every repaint and stamp: the outlines
// are kept, a few hundred texts at most.
QMutex outlineMutex;
QCache<QString, Outline> outlines(512);

Outline OutlineOf(const QFont& font, const QString& text, const QString& fontKey) {
    const QString key = (fontKey.isEmpty() ? font.key() : fontKey) + QChar(0x1F) + text;
    QMutexLocker lock(&outlineMutex);
    if (const Outline* kept = outlines.object(key))
        return *kept;
    const QFont reference = ReferenceTextFont(font);
    const QFontMetricsF metrics(reference);
    const qreal advance = metrics.horizontalAdvance(text);
    const qreal height = metrics.ascent() + metrics.descent();
    auto* outline = new Outline;
    outline->path.setFillRule(Qt::WindingFill);
    const QPointF origin(-advance / 2, metrics.ascent() - height / 2);
    outline->path.addText(origin, reference, text);
    if (reference.bold())
        outline->path = Emboldened(outline->path, reference, origin, text);
    outline->box = QSizeF(advance / ReferenceEm, height / ReferenceEm);
    outline->reach = outline->path.controlPointRect();
    const Outline copy = *outline;
    outlines.insert(key, outline);
    return copy;
}

// A shape's ink as DrawKeptShape lays it over the device: the smallest
// rectangle of the clear image holding all of it, and where that lies.
struct KeptShape {
    QImage ink;
    QPoint at;
};

// Up to 32 MB of shapes: a few hundred glyphs and rings at 300 dpi.
QMutex shapeMutex;
QCache<QByteArray, KeptShape> shapes(32 * 1024);
std::atomic<bool> shapesKept{false};

template <typename T> void Append(QByteArray& key, const T& value) {
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The rows and columns within `area` of `image` holding anything but
// transparent black.
QRect InkRect(const QImage& image, const QRect& area) {
    int top = area.bottom() + 1, bottom = -1, left = area.right() + 1, right = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
        int first = area.left();
        while (first <= area.right() && row[first] == 0)
            ++first;
        if (first > area.right())
            continue;
        int last = area.right();
        while (row[last] == 0)
            --last;
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Larger scratch images are not kept between shapes.
constexpr qsizetype MaxKeptScratchBytes = 8 * 1024 * 1024;

// Draws the shape onto a clear image of the device's size, so that the
// raster engine sees the very transform and clip it would see on the device,
// and takes the ink from within `area`, where all of it lies. The image is
// kept clear between shapes: only `area` is looked at and cleared again.
KeptShape Rasterise(const QSize& size, const QTransform& transform, QPainter::RenderHints hints,
                    const QRect& area, const std::function<void(QPainter&)>& draw) {
    thread_local QImage scratch;
    if (scratch.size() != size) {
        scratch = QImage(size, QImage::Format_ARGB32_Premultiplied);
        if (scratch.isNull())
            return {};
        scratch.fill(Qt::transparent);
    }
    {
        QPainter painter(&scratch);
        painter.setRenderHints(hints);
        painter.setWorldTransform(transform);
        draw(painter);
    }
    const QRect ink = InkRect(scratch, area);
    KeptShape shape;
    if (!ink.isEmpty())
        shape = {scratch.copy(ink), ink.topLeft()};
    if (scratch.sizeInBytes() > MaxKeptScratchBytes) {
        scratch = QImage();
    } else {
        for (int y = ink.top(); y <= ink.bottom(); ++y)
            std::memset(scratch.scanLine(y) + qsizetype(ink.left()) * 4, 0,
                        size_t(ink.width()) * 4);
    }
    return shape;
}

QTransform Placement(double cx, double cy, double em, double scaleX, double angle) {
    const double k = em / ReferenceEm;
    QTransform place;
    place.translate(cx, cy);
    place.rotate(angle);
    place.scale(k * scaleX, k);
    return place;
}

} // namespace

QSizeF PlacedTextBox(const QFont& font, const QString& text, const QString& fontKey) {
    return OutlineOf(font, text, fontKey).box;
}

QPainterPath PlacedTextPath(const QFont& font, const QString& text, double cx, double cy,
                            double em, double scaleX, double angle, const QString& fontKey) {
    if (text.isEmpty() || !(em > 0) || !(scaleX > 0) || !std::isfinite(em * scaleX * angle))
        return {};
    const Outline outline = OutlineOf(font, text, fontKey);
    QPainterPath placed = Placement(cx, cy, em, scaleX, angle).map(outline.path);
    placed.setFillRule(Qt::WindingFill);
    return placed;
}

QRectF PlacedTextReach(const QFont& font, const QString& text, double cx, double cy, double em,
                       double scaleX, double angle, const QString& fontKey) {
    if (text.isEmpty() || !(em > 0) || !(scaleX > 0) || !std::isfinite(em * scaleX * angle))
        return {};
    return Placement(cx, cy, em, scaleX, angle).mapRect(OutlineOf(font, text, fontKey).reach);
}

bool DrawKeptShape(QPainter& painter, const QByteArray& shapeKey, const QColor& color,
                   const std::function<QRectF()>& reach,
                   const std::function<void(QPainter&)>& draw) {
    if (!shapesKept.load(std::memory_order_relaxed))
        return false;
    QPaintDevice* device = painter.device();
    const QPaintEngine* engine = painter.paintEngine();
    if (device == nullptr || engine == nullptr || device->devType() != QInternal::Image ||
        engine->type() != QPaintEngine::Raster)
        return false;
    const auto* image = static_cast<const QImage*>(device);
    if ((image->format() != QImage::Format_RGB32 &&
         image->format() != QImage::Format_ARGB32_Premultiplied) ||
        image->devicePixelRatio() != 1.0)
        return false;
    // A window or viewport maps the world onto the device as well; the kept
    // ink is placed by the world transform alone.
    const QTransform transform = painter.worldTransform();
    if (painter.viewTransformEnabled() || color.alpha() != 255 ||
        transform.type() > QTransform::TxScale || painter.hasClipping() ||
        painter.opacity() != 1.0 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;

    QByteArray key;
    key.reserve(shapeKey.size() + 64);
    key.append(shapeKey);
    Append(key, transform.m11());
    Append(key, transform.m22());
    Append(key, transform.dx());
    Append(key, transform.dy());
    Append(key, image->width());
    Append(key, image->height());
    Append(key, color.rgba());
    Append(key, int(painter.renderHints()));

    KeptShape shape;
    bool kept = false;
    {
        QMutexLocker lock(&shapeMutex);
        if (const KeptShape* found = shapes.object(key)) {
            shape = *found;
            kept = true;
        }
    }
    if (!kept) {
        // Two pixels beyond the reach hold any antialiased edge.
        const QRectF within = reach();
        if (!std::isfinite(within.left() + within.top() + within.width() + within.height()))
            return false;
        const QRect area =
            transform.mapRect(within).toAlignedRect().adjusted(-2, -2, 2, 2) & image->rect();
        shape = Rasterise(image->size(), transform, painter.renderHints(), area, draw);
        const qsizetype bytes = shape.ink.sizeInBytes() + key.size() + qsizetype(sizeof shape);
        QMutexLocker lock(&shapeMutex);
        shapes.insert(key, new KeptShape(shape), std::max<qsizetype>(bytes / 1024, 1));
    }
    if (shape.ink.isNull())
        return true;
    painter.setWorldTransform(QTransform());
    painter.drawImage(shape.at, shape.ink);
    painter.setWorldTransform(transform);
    return true;
}

void ClearPlacedShapes() {
    QMutexLocker lock(&shapeMutex);
    shapes.clear();
}

void SetShapesKept(bool kept) {
    shapesKept.store(kept, std::memory_order_relaxed);
}

int KeptShapeCount() {
    QMutexLocker lock(&shapeMutex);
    return int(shapes.count());
}

} // namespace sealora
