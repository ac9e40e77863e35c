#include "round_seals.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sealora {

namespace {

// Where the drawing box puts the seal, and how wide its lines are.
struct Ring {
    double centre = 0;
    double radius = 0; // the outer ring's stroke centre
    double inner = 0;  // the inside edge of the innermost ring
    double width = 1;
};

Ring OuterRing(int diameterMm, int penWidth) {
    Ring ring;
    const double diameter = SealDiameterPixels(diameterMm);
    ring.centre = RoundSealBoxSide(diameterMm) / 2.0;
    ring.width = std::max(penWidth, 1);
    ring.radius = diameter / 2 - ring.width / 2;
    ring.inner = ring.radius - ring.width / 2;
    return ring;
}

void SetFont(Canvas& canvas, const QString& face, int style, ColorValue color) {
    canvas.SetFontName(face);
    canvas.SetFontStyle(style & 0xFF);
    canvas.SetFontColor(color);
}

// Draws `text` with its box `height` high, centred on (x, y), squeezed
// across so that it is no wider than `width`.
void FitText(Canvas& canvas, const QString& text, double x, double y, double height,
             double width, double angle = 0) {
    if (text.isEmpty() || !(height > 0) || !(width > 0))
        return;
    const QSizeF box = canvas.TextBox(text);
    if (!(box.height() > 0) || !(box.width() > 0))
        return;
    const double em = height / box.height();
    const double scaleX = std::min(1.0, width / (em * box.width()));
    canvas.PlacedText(x, y, text, em, scaleX, angle);
}

// Half the width of the circle of radius `r` at distance `d` from its centre.
double HalfChord(double r, double d) {
    return std::sqrt(std::max(r * r - d * d, 0.0));
}

// One to six characters in square cells of one or two columns, the right
// column first, the whole block inside the circle of radius `room`.
void DrawCentreText(Canvas& canvas, const QStringList& chars, int columns, double centre,
                    double room) {
    const int n = int(chars.size());
    if (n == 0 || !(room > 0))
        return;
    const int cols = n == 1 ? 1 : std::clamp(columns, 1, 2);
    const int rows = (n + cols - 1) / cols;
    // The block's corners touch the circle.
    const double cell = 2 * room / std::hypot(double(cols), double(rows));
    int index = 0;
    for (int col = 0; col < cols; ++col) {
        const int inColumn = std::min(rows, n - index);
        const double x = centre + (cols == 1 ? 0.0 : (col == 0 ? cell / 2 : -cell / 2));
        for (int row = 0; row < inColumn; ++row, ++index) {
            const double y = centre + (row - (inColumn - 1) / 2.0) * cell;
            FitText(canvas, chars[index], x, y, cell, cell);
        }
    }
}

} // namespace

double SealDiameterPixels(int diameterMm) {
    return std::clamp(diameterMm, MinSealDiameterMm, MaxSealDiameterMm) * 96.0 / 25.4;
}

int RoundSealBoxSide(int diameterMm) {
    return int(std::ceil(SealDiameterPixels(diameterMm))) + 8;
}

QStringList SealCharacters(const QString& text, int limit) {
    QStringList out;
    for (qsizetype i = 0; i < text.size() && out.size() < limit; ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out << text.sliced(i, 2);
            ++i;
        } else if (!text.at(i).isSpace() || text.at(i) == u'\u3000') {
            out << QString(text.at(i));
        }
    }
    return out;
}

QStringList DrawnCentreCharacters(const RoundSealSettings& seal) {
    const bool ringText =
        seal.Layout == 1 && !SealCharacters(seal.RingText, MaxRingCharacters).isEmpty();
    return SealCharacters(seal.CentreText, ringText ? MaxCentreCharacters : 4);
}

void DrawRoundSeal(Canvas& canvas, const RoundSealSettings& seal) {
    Ring ring = OuterRing(seal.DiameterMm, seal.PenWidth);
    canvas.SetPenColor(seal.PenColor);
    canvas.SetPenWidth(seal.PenWidth);
    canvas.Circle(ring.centre, ring.centre, ring.radius);
    if (seal.LineKind != 0) {
        // The gap runs centre to centre; the rings never touch.
        const double inner = ring.radius - std::max(double(seal.LineGap), ring.width + 1);
        if (inner > ring.width) {
            canvas.Circle(ring.centre, ring.centre, inner);
            ring.inner = inner - ring.width / 2;
        }
    }
    SetFont(canvas, seal.FontName, seal.FontStyle, seal.FontColor);

    const QStringList ringChars = SealCharacters(seal.RingText, MaxRingCharacters);
    if (seal.Layout != 1 || ringChars.isEmpty()) {
        DrawCentreText(canvas, DrawnCentreCharacters(seal), seal.CentreColumns, ring.centre,
                       ring.inner * 0.9);
        return;
    }

    // The ring text: glyphs a third of the room high, their centres on one
    // circle, spread evenly from the start angle; each stands upright with
    // its foot towards the centre.
    const double glyph = ring.inner * 0.3;
    const double margin = ring.inner * 0.04;
    const double onCircle = ring.inner - margin - glyph / 2;
    const int n = int(ringChars.size());
    const double step = n > 1 ? double(seal.Spread) / (n - 1) : 0.0;
    // Neighbours never overlap: a glyph is no wider than the arc between
    // two of them (a full circle counts its last gap too).
    const double gap = n > 1 ? std::min(std::abs(step), 360.0 / n) : 360.0;
    const double across = std::max(onCircle * gap * std::numbers::pi / 180.0 * 0.95, 0.5);
    for (int i = 0; i < n; ++i) {
        const double angle = seal.StartAngle + step * i;
        const double rad = angle * std::numbers::pi / 180.0;
        FitText(canvas, ringChars[i], ring.centre + onCircle * std::sin(rad),
                ring.centre - onCircle * std::cos(rad), glyph, std::min(glyph, across), angle);
    }
    const double room = onCircle - glyph / 2 - margin;
    DrawCentreText(canvas, DrawnCentreCharacters(seal), seal.CentreColumns, ring.centre,
                   room * 0.95);
}

void DrawDateSeal(Canvas& canvas, const DateSealSettings& seal, const QString& dateText) {
    const Ring ring = OuterRing(seal.DiameterMm, seal.PenWidth);
    const double c = ring.centre;
    canvas.SetPenColor(seal.PenColor);
    canvas.SetPenWidth(seal.PenWidth);
    canvas.Circle(c, c, ring.radius);

    // The two lines, centre to centre the middle band's height apart, end
    // on the ring's own centre line.
    const double band = SealDiameterPixels(seal.DiameterMm) *
                        std::clamp(seal.MiddleBand, MinMiddleBand, MaxMiddleBand) / 100.0;
    const double half = band / 2;
    const double reach = HalfChord(ring.radius, half);
    canvas.Segment(c - reach, c - half, c + reach, c - half);
    canvas.Segment(c - reach, c + half, c + reach, c + half);

    SetFont(canvas, seal.FontName, seal.FontStyle, seal.FontColor);
    const double r = ring.inner;
    const double lineEdge = half + ring.width / 2; // from the centre to a band's inner edge

    // An outer band runs from the line to the ring: the text sits low in it
    // (high in the bottom band), where the band is widest, and is no wider
    // than the chord at its far edge.
    const double outerBand = r - lineEdge;
    if (outerBand > 0) {
        const double height = outerBand * 0.6;
        const double near = lineEdge + outerBand * 0.12;
        const double far = near + height;
        const double width = 2 * HalfChord(r, far) * 0.92;
        const double y = (near + far) / 2;
        FitText(canvas, seal.TopText, c, c - y, height, width);
        FitText(canvas, seal.BottomText, c, c + y, height, width);
    }
    const double middle = band - ring.width;
    if (middle > 0) {
        const double height = middle * 0.62;
        FitText(canvas, dateText, c, c, height, 2 * HalfChord(r, height / 2) * 0.88);
    }
}

} // namespace sealora
