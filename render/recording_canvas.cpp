#include "recording_canvas.h"

#include <ostream>

namespace sealora {

namespace {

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
        return QStringLiteral("TextOut(%1, %2, %3)").arg(op.x).arg(op.y).arg(Quoted(op.text));
    }
    return QStringLiteral("?");
}

void PrintTo(const CanvasOp& op, std::ostream* os) { *os << ToString(op).toStdString(); }

std::vector<CanvasOp> RecordingCanvas::OfKind(CanvasOp::Kind kind) const {
    std::vector<CanvasOp> result;
    for (const CanvasOp& op : ops)
        if (op.kind == kind)
            result.push_back(op);
    return result;
}

} // namespace sealora
