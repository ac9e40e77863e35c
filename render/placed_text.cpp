#include "placed_text.h"

#include <QFontMetricsF>
#include <QTransform>

#include <cmath>

namespace sealora {

namespace {

constexpr int ReferenceEm = 256;

QFont ReferenceFont(const QFont& font) {
    QFont reference = font;
    reference.setPixelSize(ReferenceEm);
    reference.setHintingPreference(QFont::PreferNoHinting);
    reference.setKerning(false);
    return reference;
}

} // namespace

QSizeF PlacedTextBox(const QFont& font, const QString& text) {
    const QFont reference = ReferenceFont(font);
    const QFontMetricsF metrics(reference);
    return QSizeF(metrics.horizontalAdvance(text) / ReferenceEm,
                  (metrics.ascent() + metrics.descent()) / ReferenceEm);
}

QPainterPath PlacedTextPath(const QFont& font, const QString& text, double cx, double cy,
                            double em, double scaleX, double angle) {
    if (text.isEmpty() || !(em > 0) || !(scaleX > 0) || !std::isfinite(em * scaleX * angle))
        return {};
    const QFont reference = ReferenceFont(font);
    const QFontMetricsF metrics(reference);
    QPainterPath glyphs;
    glyphs.setFillRule(Qt::WindingFill);
    glyphs.addText(QPointF(0, metrics.ascent()), reference, text);
    const double k = em / ReferenceEm;
    QTransform place;
    place.translate(cx, cy);
    place.rotate(angle);
    place.scale(k * scaleX, k);
    place.translate(-metrics.horizontalAdvance(text) / 2, -(metrics.ascent() + metrics.descent()) / 2);
    QPainterPath placed = place.map(glyphs);
    placed.setFillRule(Qt::WindingFill);
    return placed;
}

} // namespace sealora
