#pragma once

#include "canvas.h"

#include <QString>

#include <iosfwd>
#include <vector>

namespace sealora {

// One call made on a Canvas, with its arguments.
struct CanvasOp {
    enum class Kind {
        PenColor,
        PenWidth,
        BrushColor,
        MoveTo,
        LineTo,
        FontName,
        FontStyle,
        FontSize,
        FontColor,
        TextOut,
        Circle,
        Segment,
        PlacedText,
    };

    Kind kind = Kind::MoveTo;
    int x = 0;          // MoveTo, LineTo, TextOut; the value of PenWidth, FontStyle, FontSize
    int y = 0;          // MoveTo, LineTo, TextOut
    ColorValue color = 0; // PenColor, BrushColor, FontColor
    QString text;       // FontName, TextOut, PlacedText
    // Circle: centre, radius. Segment: both ends. PlacedText: centre, em,
    // horizontal scale, angle.
    double v[5] = {0, 0, 0, 0, 0};

    static CanvasOp PenColor(ColorValue c) { return {Kind::PenColor, 0, 0, c, {}, {}}; }
    static CanvasOp PenWidth(int w) { return {Kind::PenWidth, w, 0, 0, {}, {}}; }
    static CanvasOp BrushColor(ColorValue c) { return {Kind::BrushColor, 0, 0, c, {}, {}}; }
    static CanvasOp MoveTo(int x, int y) { return {Kind::MoveTo, x, y, 0, {}, {}}; }
    static CanvasOp LineTo(int x, int y) { return {Kind::LineTo, x, y, 0, {}, {}}; }
    static CanvasOp FontName(const QString& name) { return {Kind::FontName, 0, 0, 0, name, {}}; }
    static CanvasOp FontStyle(int bits) { return {Kind::FontStyle, bits, 0, 0, {}, {}}; }
    static CanvasOp FontSize(int points) { return {Kind::FontSize, points, 0, 0, {}, {}}; }
    static CanvasOp FontColor(ColorValue c) { return {Kind::FontColor, 0, 0, c, {}, {}}; }
    static CanvasOp TextOut(int x, int y, const QString& text) {
        return {Kind::TextOut, x, y, 0, text, {}};
    }
    static CanvasOp Circle(double cx, double cy, double r) {
        return {Kind::Circle, 0, 0, 0, {}, {cx, cy, r, 0, 0}};
    }
    static CanvasOp Segment(double x1, double y1, double x2, double y2) {
        return {Kind::Segment, 0, 0, 0, {}, {x1, y1, x2, y2, 0}};
    }
    static CanvasOp PlacedText(double cx, double cy, const QString& text, double em,
                               double scaleX, double angle) {
        return {Kind::PlacedText, 0, 0, 0, text, {cx, cy, em, scaleX, angle}};
    }

    friend bool operator==(const CanvasOp&, const CanvasOp&) = default;
};

// Readable form, e.g. "LineTo(10, 1)" or "TextOut(6, 6, \"株\")".
QString ToString(const CanvasOp& op);
// Lets GoogleTest print operations in its failure messages.
void PrintTo(const CanvasOp& op, std::ostream* os);

// A Canvas that draws nothing and records every call in order. Its text
// boxes are those of an ideal Japanese face: a full-width character is one
// em wide, any other half an em, and a line is one em high.
class RecordingCanvas : public Canvas {
public:
    std::vector<CanvasOp> ops;

    void SetPenColor(ColorValue color) override { ops.push_back(CanvasOp::PenColor(color)); }
    void SetPenWidth(int width) override { ops.push_back(CanvasOp::PenWidth(width)); }
    void SetBrushColor(ColorValue color) override { ops.push_back(CanvasOp::BrushColor(color)); }
    void MoveTo(int x, int y) override { ops.push_back(CanvasOp::MoveTo(x, y)); }
    void LineTo(int x, int y) override { ops.push_back(CanvasOp::LineTo(x, y)); }
    void SetFontName(const QString& name) override { ops.push_back(CanvasOp::FontName(name)); }
    void SetFontStyle(int styleBits) override { ops.push_back(CanvasOp::FontStyle(styleBits)); }
    void SetFontSize(int points) override { ops.push_back(CanvasOp::FontSize(points)); }
    void SetFontColor(ColorValue color) override { ops.push_back(CanvasOp::FontColor(color)); }
    void TextOut(int x, int y, const QString& text) override {
        ops.push_back(CanvasOp::TextOut(x, y, text));
    }

    void Circle(double cx, double cy, double r) override {
        ops.push_back(CanvasOp::Circle(cx, cy, r));
    }
    void Segment(double x1, double y1, double x2, double y2) override {
        ops.push_back(CanvasOp::Segment(x1, y1, x2, y2));
    }
    QSizeF TextBox(const QString& text) override;
    void PlacedText(double cx, double cy, const QString& text, double em, double scaleX,
                    double angle) override {
        ops.push_back(CanvasOp::PlacedText(cx, cy, text, em, scaleX, angle));
    }

    // The recorded calls of one kind, in order.
    std::vector<CanvasOp> OfKind(CanvasOp::Kind kind) const;
};

} // namespace sealora
