#include "placed_text.h"

#include <QCache>
#include <QFontMetricsF>
#include <QMutex>
#include <QMutexLocker>
#include <QPainterPathStroker>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace sealora {

namespace {

constexpr int ReferenceEm = 256;

// A text's outline at the reference em, its box centred on the origin.
struct Outline {
    QPainterPath path;
    QSizeF box; // at an em of one pixel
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
    const Outline copy = *outline;
    outlines.insert(key, outline);
    return copy;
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

} // namespace sealora
