// The anchor SVG of startup_bench.py's render rows: the seal a settings file
// describes, its outline as lines and every character as a <text> element
// in the face sealora-render draws it in (the family fontconfig gives for the
// seal's face name), so that rsvg-convert lays out and draws the same text
// that sealora-render does, instead of filling outlines it was handed.
//
//   text_svg SEAL OUT.svg
//
// Square seals only: a seal that draws circles or placed text is refused.

#include "draw_seal.h"
#include "qpainter_canvas.h"
#include "recording_canvas.h"
#include "seal_image.h"
#include "seal_settings.h"
#include "settings_file.h"
#include "settings_host.h"

#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>

#include <cstdio>

namespace {

using namespace sealora;

QString Hex(ColorValue value) {
    return ResolveColor(value).name(QColor::HexRgb);
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "minimal:enable_fonts");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: text_svg SEAL OUT.svg\n");
        return 2;
    }
    SealSettings seal;
    ProgramOptions options;
    NoWindowHost host;
    try {
        LoadSettings(QString::fromLocal8Bit(argv[1]), seal, options, host);
    } catch (const SettingsError& e) {
        std::fprintf(stderr, "text_svg: %s\n", qPrintable(e.message()));
        return 1;
    }
    RecordingCanvas recording;
    DrawSeal(recording, seal);

    const SealImageSize size = SealImageSizeAt(seal, 96);
    QString svg = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" "
                                 "height=\"%2\" viewBox=\"0 0 %1 %2\">\n")
                      .arg(size.width)
                      .arg(size.height);
    ColorValue pen = 0;
    int penWidth = 1;
    QFont font;
    PrepareDrawingFont(font);
    ColorValue fontColor = 0;
    QString lines;
    const auto flushLines = [&] {
        if (lines.isEmpty())
            return;
        svg += QStringLiteral("<path fill=\"none\" stroke=\"%1\" stroke-width=\"%2\" "
                              "stroke-linecap=\"square\" d=\"%3\"/>\n")
                   .arg(Hex(pen))
                   .arg(std::max(penWidth, 1))
                   .arg(lines);
        lines.clear();
    };
    for (const CanvasOp& op : recording.ops) {
        switch (op.kind) {
        case CanvasOp::Kind::PenColor:
            flushLines();
            pen = op.color;
            break;
        case CanvasOp::Kind::PenWidth:
            flushLines();
            penWidth = op.x;
            break;
        case CanvasOp::Kind::BrushColor:
            break;
        case CanvasOp::Kind::MoveTo:
            // Pixel centres, as the painter strokes a one-pixel line.
            lines += QStringLiteral("M%1 %2 ").arg(op.x + 0.5).arg(op.y + 0.5);
            break;
        case CanvasOp::Kind::LineTo:
            lines += QStringLiteral("L%1 %2 ").arg(op.x + 0.5).arg(op.y + 0.5);
            break;
        case CanvasOp::Kind::FontName:
            if (!op.text.isEmpty())
                font.setFamily(SubstituteFaceName(op.text));
            break;
        case CanvasOp::Kind::FontStyle:
            font.setBold((op.x & 1) != 0);
            font.setItalic((op.x & 2) != 0);
            break;
        case CanvasOp::Kind::FontSize:
            if (const int pixels = std::abs(FontPixelSize(op.x)); pixels > 0)
                font.setPixelSize(pixels);
            break;
        case CanvasOp::Kind::FontColor:
            fontColor = op.color;
            break;
        case CanvasOp::Kind::TextOut: {
            // TextOut places the cell's top-left corner; SVG places the
            // baseline.
            const QFontInfo face(font);
            svg += QStringLiteral("<text x=\"%1\" y=\"%2\" font-family=\"%3\" font-size=\"%4\" "
                                  "font-weight=\"%5\" font-style=\"%6\" fill=\"%7\">%8</text>\n")
                       .arg(op.x)
                       .arg(op.y + QFontMetrics(font).ascent())
                       .arg(face.family().toHtmlEscaped())
                       .arg(font.pixelSize())
                       .arg(font.bold() ? 700 : 400)
                       .arg(font.italic() ? QStringLiteral("italic") : QStringLiteral("normal"))
                       .arg(Hex(fontColor))
                       .arg(op.text.toHtmlEscaped());
            break;
        }
        case CanvasOp::Kind::Circle:
        case CanvasOp::Kind::Segment:
        case CanvasOp::Kind::PlacedText:
            std::fprintf(stderr, "text_svg: only square seals are drawn\n");
            return 1;
        }
    }
    flushLines();
    svg += QStringLiteral("</svg>\n");
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(svg.toUtf8()) < 0 || !out.flush()) {
        std::fprintf(stderr, "text_svg: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
