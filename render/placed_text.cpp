#include "placed_text.h"

#include <QCache>
#include <QFontMetricsF>
#include <QMutex>
#include <QMutexLocker>
#include <QTransform>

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

// Laying out and outlining a text costs far more than drawing it, and a seal
// draws the same few texts again on every repaint and stamp: the outlines
// are kept, a few hundred texts at most.
Outline OutlineOf(const QFont& font, const QString& text) {
    static QMutex mutex;
    static QCache<QString, Outline> cache(512);
    const QString key = font.key() + QChar(0x1F) + text;
    QMutexLocker lock(&mutex);
    if (const Outline* kept = cache.object(key))
        return *kept;
    const QFont reference = ReferenceTextFont(font);
    const QFontMetricsF metrics(reference);
    const qreal advance = metrics.horizontalAdvance(text);
    const qreal height = metrics.ascent() + metrics.descent();
    auto* outline = new Outline;
    outline->path.setFillRule(Qt::WindingFill);
    outline->path.addText(QPointF(-advance / 2, metrics.ascent() - height / 2), reference, text);
    outline->box = QSizeF(advance / ReferenceEm, height / ReferenceEm);
    const Outline copy = *outline;
    cache.insert(key, outline);
    return copy;
}

} // namespace

QSizeF PlacedTextBox(const QFont& font, const QString& text) {
    return OutlineOf(font, text).box;
}

QPainterPath PlacedTextPath(const QFont& font, const QString& text, double cx, double cy,
                            double em, double scaleX, double angle) {
    if (text.isEmpty() || !(em > 0) || !(scaleX > 0) || !std::isfinite(em * scaleX * angle))
        return {};
    const Outline outline = OutlineOf(font, text);
    const double k = em / ReferenceEm;
    QTransform place;
    place.translate(cx, cy);
    place.rotate(angle);
    place.scale(k * scaleX, k);
    QPainterPath placed = place.map(outline.path);
    placed.setFillRule(Qt::WindingFill);
    return placed;
}

} // namespace sealora
