/*
 * Turns recorded canvas calls into readable text and answers the two queries of the recording
 * canvas that need more than a line. ToString picks the fields of an operation by its kind, and
 * PrintTo passes that text to a stream. TextBox measures by character code alone, so its results
 * depend on no installed font.
 */
#include "recording_canvas.h"

#include <ostream>

namespace sealora {

namespace {

// Pads with zeros to eight lowercase digits, so 255 becomes 0x000000ff.
QString Hex(ColorValue c) {
    return QStringLiteral("0x%1").arg(c, 8, 16, QLatin1Char('0'));
}

QString Quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

} // namespace

QString ToString(const CanvasOp& op) {
    using K = CanvasOp::Kind;
    switch (op.kind) {
    case K::PenColor:
        return QStringLiteral("PenColor(%1)").arg(Hex(op.color));
    case K::PenWidth:
        return QStringLiteral("PenWidth(%1)").arg(op.x);
    case K::BrushColor:
        return QStringLiteral("BrushColor(%1)").arg(Hex(op.color));
    case K::MoveTo:
        return QStringLiteral("MoveTo(%1, %2)").arg(op.x).arg(op.y);
    case K::LineTo:
        return QStringLiteral("LineTo(%1, %2)").arg(op.x).arg(op.y);
    case K::FontName:
        return QStringLiteral("FontName(%1)").arg(Quoted(op.text));
    case K::FontStyle:
        return QStringLiteral("FontStyle(%1)").arg(op.x);
    case K::FontSize:
        return QStringLiteral("FontSize(%1)").arg(op.x);
    case K::FontColor:
        return QStringLiteral("FontColor(%1)").arg(Hex(op.color));
    case K::TextOut:
        // The text is substituted last, so a "%1" inside it stays as it is.
        return QStringLiteral("TextOut(%1, %2, %3)").arg(op.x).arg(op.y).arg(Quoted(op.text));
    case K::Circle:
        return QStringLiteral("Circle(%1, %2, %3)").arg(op.v[0]).arg(op.v[1]).arg(op.v[2]);
    case K::Segment:
        return QStringLiteral("Segment(%1, %2, %3, %4)")
            .arg(op.v[0]).arg(op.v[1]).arg(op.v[2]).arg(op.v[3]);
    case K::PlacedText:
        return QStringLiteral("PlacedText(%1, %2, %3, em %4, scale %5, angle %6)")
            .arg(op.v[0]).arg(op.v[1]).arg(Quoted(op.text)).arg(op.v[2]).arg(op.v[3]).arg(op.v[4]);
    }
    // Reached only when kind holds a value outside the enumeration.
    return QStringLiteral("?");
}

void PrintTo(const CanvasOp& op, std::ostream* os) { *os << ToString(op).toStdString(); }

QSizeF RecordingCanvas::TextBox(const QString& text) {
    double width = 0;
    // A surrogate pair counts once: its low half is skipped and its high half, being above 0x2E80,
    // adds one em. Half-width katakana (0xFF61 to 0xFF9F) add half, so "株A" is 1.5 wide and empty
    // text 0.
    for (const QChar ch : text)
        if (!ch.isLowSurrogate())
            width += ch.unicode() >= 0x2E80 && !(ch.unicode() >= 0xFF61 && ch.unicode() <= 0xFF9F)
                         ? 1.0
                         : 0.5;
    return QSizeF(width, 1.0);
}

// Returns copies, which stay valid when ops changes later.
std::vector<CanvasOp> RecordingCanvas::OfKind(CanvasOp::Kind kind) const {
    std::vector<CanvasOp> result;
    for (const CanvasOp& op : ops)
        if (op.kind == kind)
            result.push_back(op);
    return result;
}

} // namespace sealora
