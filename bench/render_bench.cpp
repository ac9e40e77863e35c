// The seal renderer's cost. Rows with an anchor (bench/anchor_ratios.py
// pairs BM_X/ARGS with BM_XAnchor/ARGS), each anchor checking first that it
// makes the program's very pixels:
//  - BM_SealDrawing: DrawSeal as the stamp draws the six-by-six and the
//    three-by-three seal at 96, 300 and 600 dpi, warm and first, against the
//    same drawing in plain QPainter calls;
//  - BM_EncodePng: the stamp image's PNG at 96, 300 and 600 dpi, opaque and
//    ink only, against QImage's own PNG writer.
// Beside them, for orientation: DrawSeal onto a 150 x 150 image, the outline
// alone, on a recording canvas, the seal image at 96, 300 and 600 dpi
// (whole, and its outline alone), as SVG and PDF, cells of 5 to 200
// characters at 300 points in each format, a stamp from drawing to clipboard,
// and each seal kind's stamp image against the 角印's at the same pixel size.
#include "draw_seal.h"
#include "placed_text.h"
#include "plain_seal.h"
#include "qpainter_canvas.h"
#include "qt_benchmark_main.h"
#include "recording_canvas.h"
#include "round_seals.h"
#include "seal_export.h"
#include "seal_image.h"

#include <QBuffer>
#include <QClipboard>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QStaticText>
#include <QTextLayout>

#include <utility>

#include <vector>

#include <benchmark/benchmark.h>

namespace {

using namespace sealora;

// A full seal: six by six characters, chamfered double outline.
SealSettings FullSeal(int penWidth) {
    SealSettings s = DefaultSeal();
    s.FrameLeft = 3;
    s.FrameTop = 3;
    s.FrameRight = 143;
    s.FrameBottom = 143;
    s.Chamfer = 8;
    s.LineKind = 1;
    s.LineGap = 3;
    s.PenWidth = penWidth;
    s.FontSize = 14;
    s.GridSize = QStringLiteral("6");
    const QString text = QStringLiteral("株式会社東京都千代田区丸の内一丁目印鑑登録証明書角印見本");
    for (int c = 1; c <= 6; ++c)
        for (int r = 1; r <= 6; ++r)
            s.cell(c, r) = text.at(((c - 1) * 6 + r - 1) % text.size());
    return s;
}

void BM_DrawSealOnImage(benchmark::State& state) {
    const SealSettings seal = FullSeal(static_cast<int>(state.range(0)));
    QImage image(150, 150, QImage::Format_RGB32);
    // The window font is the caller's, made once, as for the baseline.
    const QFont windowFont = WindowFont();
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        QPainterCanvas canvas(painter, windowFont, Qt::white);
        DrawSeal(canvas, seal);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_DrawSealOnImage)->Arg(1)->Arg(3);

void BM_DrawSealOutlineOnly(benchmark::State& state) {
    SealSettings seal = FullSeal(static_cast<int>(state.range(0)));
    seal.GridSize = QString();
    QImage image(150, 150, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        QPainterCanvas canvas(painter, WindowFont(), Qt::white);
        DrawSeal(canvas, seal);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_DrawSealOutlineOnly)->Arg(1)->Arg(3);

void BM_DrawSealRecorded(benchmark::State& state) {
    const SealSettings seal = FullSeal(1);
    for (auto _ : state) {
        RecordingCanvas canvas;
        DrawSeal(canvas, seal);
        benchmark::DoNotOptimize(canvas.ops.data());
    }
}
BENCHMARK(BM_DrawSealRecorded);

void BM_RenderSealImage(benchmark::State& state) {
    const SealSettings seal = FullSeal(2);
    for (auto _ : state) {
        QImage image = RenderSealImage(seal);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_RenderSealImage);

CellTextSource OwnCells(const SealSettings& seal) {
    return [&seal](int c, int r) { return seal.cell(c, r); };
}

// The six-by-six seal drawn as the stamp draws it at `dpi` (96: the
// 150-pixel image the window paints, one-pixel lines; otherwise scaled, with
// smooth lines and glyphs at the device size), onto an image made once,
// against BM_SealDrawingAnchor: the same lines, cells and texts in the same
// colours with plain QPainter calls. Warm rows (first 0) draw what was drawn
// before, the program with what it keeps and the anchor with every text a
// QGlyphRun laid out beforehand (a QStaticText prepared for the scale places
// glyphs elsewhere than drawText does); first drawings
// (first 1) start with nothing kept on the program's side and lay every text
// out anew on the anchor's. Past Qt's glyph-cache size (the 600-dpi glyphs)
// the anchor fills the outlines every time, warm or not, while the program
// lays kept glyph images over.
// The README's first seal: three by three characters of 22 points in a bold
// Mincho face, a 3-pixel outline. At 300 and 600 dpi its glyphs pass the
// raster engine's glyph-cache limit.
SealSettings ThreeByThreeSeal() {
    SealSettings s = DefaultSeal();
    s.FrameLeft = 2;
    s.FrameTop = 2;
    s.FrameRight = 110;
    s.FrameBottom = 110;
    s.GridSize = QStringLiteral("3");
    s.PenWidth = 3;
    s.FontName = QStringLiteral("ＭＳ 明朝");
    s.FontStyle = 1;
    s.FontSize = 22;
    const QString text = QStringLiteral("株式会社見本商事印");
    for (int c = 1; c <= 3; ++c)
        for (int r = 1; r <= 3; ++r)
            s.cell(c, r) = text.at((c - 1) * 3 + r - 1);
    return s;
}

struct SealDrawingCase {
    SealSettings seal = FullSeal(1);
    int dpi = StandardDpi;
    double scale = 1.0;
    QSize size;
    bool smooth = false;
};

SealDrawingCase DrawingCase(int seal, int dpi) {
    SealDrawingCase c;
    if (seal == 1)
        c.seal = ThreeByThreeSeal();
    c.dpi = dpi;
    c.scale = double(dpi) / StandardDpi;
    c.smooth = dpi != StandardDpi;
    const SealImageSize size = SealImageSizeAt(c.seal, dpi);
    c.size = dpi == StandardDpi && seal == 0 ? QSize(150, 150)
                                             : QSize(int(size.width), int(size.height));
    return c;
}

QImage ProgramDrawing(const SealDrawingCase& c, QImage& image, const QFont& windowFont) {
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(c.scale, c.scale);
    QPainterCanvas canvas(painter, windowFont, Qt::white, QPainterCanvas::Cells::Fill,
                          c.smooth ? QPainterCanvas::Lines::Smooth : QPainterCanvas::Lines::Pixels);
    DrawSeal(canvas, c.seal);
    painter.end();
    return image;
}

void BM_SealDrawing(benchmark::State& state) {
    const SealDrawingCase c =
        DrawingCase(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const bool first = state.range(2) != 0;
    QImage image(c.size, QImage::Format_RGB32);
    // The window font is the caller's, made once, as for the anchor.
    const QFont windowFont = WindowFont();
    for (auto _ : state) {
        if (first)
            ClearPlacedShapes();
        ProgramDrawing(c, image, windowFont);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The anchor's whole drawing: pen, font, places and texts made beforehand.
struct PlainDrawing {
    QColor ink;
    int width = 1;
    QColor textColor;
    QFont font;
    std::vector<QPoint> path[2];
    QList<QRect> cells;
    QList<QPoint> baselines;
    QList<QString> texts;
    QList<QGlyphRun> prepared;
};

PlainDrawing MakePlainDrawing(const SealDrawingCase& c) {
    PlainDrawing d;
    const SealSettings& seal = c.seal;
    d.ink = ResolveColor(seal.PenColor);
    d.textColor = ResolveColor(seal.FontColor);
    d.width = seal.PenWidth;
    d.font = WindowFont();
    if (!seal.FontName.isEmpty())
        d.font.setFamily(SubstituteFaceName(seal.FontName));
    d.font.setBold((seal.FontStyle & 1) != 0);
    d.font.setPixelSize(FontPixelSize(seal.FontSize));
    PrepareDrawingFont(d.font);
    const QFontMetrics metrics(d.font);
    const int n = GridCount(seal.GridSize);
    const int px = RoundHalfEven((seal.FrameRight - seal.FrameLeft - 10) / double(n));
    for (int col = 1; col <= n; ++col)
        for (int r = 1; r <= n; ++r) {
            const QPoint corner(seal.FrameLeft + 5 + (n - col) * px,
                                seal.FrameTop + 5 + (r - 1) * px);
            const QString& text = seal.cell(col, r);
            d.cells.append(QRect(corner, QSize(metrics.horizontalAdvance(text),
                                               metrics.ascent() + metrics.descent())));
            d.baselines.append(corner + QPoint(0, metrics.ascent()));
            d.texts.append(text);
            QTextLayout layout(text, d.font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            const QList<QGlyphRun> runs = layout.glyphRuns();
            QGlyphRun run = runs.isEmpty() ? QGlyphRun() : runs.front();
            // On the cell's whole-pixel baseline, as drawText puts it.
            QList<QPointF> positions = run.positions();
            for (QPointF& position : positions)
                position.setY(metrics.ascent());
            run.setPositions(positions);
            d.prepared.append(run);
        }
    for (int k = 0; k < (seal.LineKind != 0 ? 2 : 1); ++k) {
        const int g = k == 0 ? 0 : seal.LineGap;
        const int l = seal.FrameLeft + g, t = seal.FrameTop + g;
        const int r = seal.FrameRight - g, b = seal.FrameBottom - g, ch = seal.Chamfer;
        d.path[k] = {{l, t + ch}, {l + ch, t}, {r - ch, t}, {r, t + ch}, {r, b - ch},
                     {r - ch, b}, {l + ch, b}, {l, b - ch}, {l, t + ch}};
    }
    return d;
}

void PaintPlainDrawing(const SealDrawingCase& c, const PlainDrawing& d, QImage& image,
                       bool prepared) {
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(c.scale, c.scale);
    if (c.smooth || d.width > 1) {
        // Lines centred on the pixels' middles: one pixel wide covering the
        // same pixel squares, wider ones with round ends, antialiased at scale.
        painter.setRenderHint(QPainter::Antialiasing, c.smooth);
        painter.setPen(d.width > 1
                           ? QPen(d.ink, d.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)
                           : QPen(d.ink, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        const QPointF half(0.5, 0.5);
        for (const std::vector<QPoint>& path : d.path)
            for (std::size_t i = 0; i + 1 < path.size(); ++i)
                painter.drawLine(QLineF(QPointF(path[i]) + half, QPointF(path[i + 1]) + half));
        painter.setRenderHint(QPainter::Antialiasing, false);
    } else {
        painter.setPen(QPen(d.ink, 1));
        for (const std::vector<QPoint>& path : d.path)
            painter.drawPolyline(path.data(), int(path.size()));
    }
    painter.setPen(QPen(d.textColor));
    painter.setFont(d.font);
    for (qsizetype i = 0; i < d.cells.size(); ++i) {
        painter.fillRect(d.cells[i], Qt::white);
        if (prepared)
            painter.drawGlyphRun(d.cells[i].topLeft(), d.prepared[i]);
        else
            painter.drawText(d.baselines[i], d.texts[i]);
    }
    painter.end();
}

void BM_SealDrawingAnchor(benchmark::State& state) {
    const SealDrawingCase c =
        DrawingCase(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const bool first = state.range(2) != 0;
    const PlainDrawing d = MakePlainDrawing(c);
    QImage image(c.size, QImage::Format_RGB32);
    QImage program(c.size, QImage::Format_RGB32);
    ProgramDrawing(c, program, WindowFont());
    PaintPlainDrawing(c, d, image, !first);
    const qsizetype differing = bench::DifferingPixels(image, program);
    state.counters["differing_pixels"] = double(differing);
    if (!bench::DrawsTheSame(differing, c.size))
        return state.SkipWithError("the anchor does not draw the program's seal");
    for (auto _ : state) {
        PaintPlainDrawing(c, d, image, !first);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The six-by-six seal and the three-by-three one (whose glyphs pass Qt's
// glyph-cache size from 300 dpi on), at 96, 300 and 600 dpi, warm and first.
void DrawingArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"seal", "dpi", "first"});
    for (const int seal : {0, 1})
        for (const int dpi : {96, 300, 600})
            for (const int first : {0, 1})
                b->Args({seal, dpi, first});
    b->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_SealDrawing)->Apply(DrawingArgs);
BENCHMARK(BM_SealDrawingAnchor)->Apply(DrawingArgs);

// The seal as an image at 96 (the stamp's own path), 300 and 600 dpi,
// opaque and ink only.
void BM_SealImageAtDpi(benchmark::State& state) {
    const SealSettings seal = FullSeal(1);
    const SealImageOptions options{static_cast<int>(state.range(0)), state.range(1) != 0};
    for (auto _ : state) {
        QImage image = RenderSealImage(seal, OwnCells(seal), options);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_SealImageAtDpi)
    ->Args({96, 0})
    ->Args({300, 0})
    ->Args({600, 0})
    ->Args({96, 1})
    ->Args({300, 1})
    ->Args({600, 1})
    ->Unit(benchmark::kMicrosecond);

// The same image with its outline only: against BM_SealImageAtDpi, the line
// rasteriser's share of a stamp and the cells' (fills and glyphs).
void BM_SealOutlineImageAtDpi(benchmark::State& state) {
    SealSettings seal = FullSeal(1);
    seal.GridSize = QString();
    const SealImageOptions options{static_cast<int>(state.range(0)), false};
    for (auto _ : state) {
        QImage image = RenderSealImage(seal, OwnCells(seal), options);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_SealOutlineImageAtDpi)->Arg(96)->Arg(300)->Unit(benchmark::kMicrosecond);

void BM_SealSvg(benchmark::State& state) {
    const SealSettings seal = FullSeal(1);
    for (auto _ : state) {
        QByteArray svg = RenderSealSvg(seal, OwnCells(seal));
        benchmark::DoNotOptimize(svg.constData());
    }
}
BENCHMARK(BM_SealSvg)->Unit(benchmark::kMicrosecond);

void BM_SealPdf(benchmark::State& state) {
    const SealSettings seal = FullSeal(1);
    for (auto _ : state) {
        QByteArray pdf = RenderSealPdf(seal, OwnCells(seal));
        benchmark::DoNotOptimize(pdf.constData());
    }
}
BENCHMARK(BM_SealPdf)->Unit(benchmark::kMicrosecond);

// Every cell holding `count` characters at 300 points, far wider than the
// box: the vector files should cost about the same whatever the count, as
// only what the box shows becomes outlines (the layout alone grows with it).
SealSettings LongCellSeal(int count) {
    SealSettings s = FullSeal(1);
    s.FontSize = 300;
    const QString pair = QStringLiteral("印鑑");
    QString text;
    for (int i = 0; i < count; ++i)
        text += pair.at(i % 2);
    for (int c = 1; c <= 6; ++c)
        for (int r = 1; r <= 6; ++r)
            s.cell(c, r) = text;
    return s;
}

void BM_LongCellsSvg(benchmark::State& state) {
    const SealSettings seal = LongCellSeal(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QByteArray svg = RenderSealSvg(seal, OwnCells(seal));
        benchmark::DoNotOptimize(svg.constData());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LongCellsSvg)->Arg(5)->Arg(20)->Arg(50)->Arg(200)->Complexity()->Unit(benchmark::kMillisecond);

void BM_LongCellsPdf(benchmark::State& state) {
    const SealSettings seal = LongCellSeal(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QByteArray pdf = RenderSealPdf(seal, OwnCells(seal));
        benchmark::DoNotOptimize(pdf.constData());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LongCellsPdf)->Arg(5)->Arg(20)->Arg(50)->Arg(200)->Complexity()->Unit(benchmark::kMillisecond);

// The same seal as the window paints it (the pixel canvas).
void BM_LongCellsImage(benchmark::State& state) {
    const SealSettings seal = LongCellSeal(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QImage image = RenderSealImage(seal, OwnCells(seal), SealImageOptions{});
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LongCellsImage)->Arg(5)->Arg(20)->Arg(50)->Arg(200)->Complexity()->Unit(benchmark::kMillisecond);

// The stamp image's PNG (a palette PNG where the seal has at most 256
// colours), against QImage writing the same image as it writes any.
QImage StampImage(const benchmark::State& state) {
    const SealSettings seal = FullSeal(1);
    return RenderSealImage(seal, OwnCells(seal),
                           SealImageOptions{static_cast<int>(state.range(0)), state.range(1) != 0});
}

void BM_EncodePng(benchmark::State& state) {
    const QImage image = StampImage(state);
    QByteArray png = EncodePng(image);
    state.counters["bytes"] = double(png.size());
    for (auto _ : state) {
        png = EncodePng(image);
        benchmark::DoNotOptimize(png.constData());
    }
}

void BM_EncodePngAnchor(benchmark::State& state) {
    const QImage image = StampImage(state);
    const auto encode = [&image] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    };
    QByteArray png = encode();
    state.counters["bytes"] = double(png.size());
    if (QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32) !=
        QImage::fromData(EncodePng(image), "PNG").convertToFormat(QImage::Format_ARGB32))
        return state.SkipWithError("the two PNGs hold other pixels");
    for (auto _ : state) {
        png = encode();
        benchmark::DoNotOptimize(png.constData());
    }
}

void PngArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"dpi", "transparent"});
    for (const int dpi : {96, 300, 600})
        for (const int transparent : {0, 1})
            b->Args({dpi, transparent});
    b->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_EncodePng)->Apply(PngArgs);
BENCHMARK(BM_EncodePngAnchor)->Apply(PngArgs);

// What a stamp click does after the guide: draw the image with the stamp's
// options and hand it to the clipboard.
void BM_StampToClipboard(benchmark::State& state) {
    const SealSettings seal = FullSeal(1);
    ProgramOptions options = DefaultOptions();
    options.StampResolution = static_cast<int>(state.range(0));
    options.TransparentStamp = static_cast<int>(state.range(1));
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (auto _ : state) {
        QImage image = RenderSealImage(seal, OwnCells(seal), StampImageOptions(options));
        clipboard->setImage(image);
        benchmark::DoNotOptimize(clipboard->image());
    }
}
BENCHMARK(BM_StampToClipboard)
    ->Args({96, 0})
    ->Args({300, 0})
    ->Args({96, 1})
    ->Args({300, 1})
    ->Unit(benchmark::kMicrosecond);

// The three kinds' stamp images, one box size: a 15-mm 日付印's box, a
// 丸印 of the same diameter (its name alone, or a company name round the
// ring with each glyph upright towards the centre and a title inside), and
// a 3 x 3 角印 framed to fill it; at 96 and 300 dpi. The round kinds are
// meant to cost at most half as much again as the 角印 at the same
// resolution: the 角印 draws glyph bitmaps that Qt keeps, the round kinds
// antialiased outlines, whose coverage the canvas keeps for a repaint.
SealToDraw KindSeal(SealKind kind, bool ringText) {
    SealToDraw seal;
    seal.kind = kind;
    seal.today = QDate(2026, 12, 16);
    seal.kinds.Round.DiameterMm = 15;
    if (ringText) {
        seal.kinds.Round.Layout = 1;
        seal.kinds.Round.RingText = QStringLiteral("株式会社見本商事東京支店");
        seal.kinds.Round.CentreText = QStringLiteral("代表印");
    }
    const int side = RoundSealBoxSide(15);
    seal.square.FrameLeft = 4;
    seal.square.FrameTop = 4;
    seal.square.FrameRight = side - 4;
    seal.square.FrameBottom = side - 4;
    seal.square.GridSize = QStringLiteral("3");
    seal.square.FontSize = 12;
    const QString text = QStringLiteral("株式会社見本商事印");
    for (int c = 1; c <= 3; ++c)
        for (int r = 1; r <= 3; ++r)
            seal.square.cell(c, r) = text.at((c - 1) * 3 + r - 1);
    return seal;
}

// Each kind (the 丸印 with and without its inner ring) at 96 and 300 dpi.
void KindArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"kind", "ring", "dpi"});
    for (const int dpi : {96, 300})
        for (const auto& [kind, ring] : {std::pair{0, 0}, {1, 0}, {1, 1}, {2, 0}})
            b->Args({kind, ring, dpi});
    b->Unit(benchmark::kMicrosecond);
}

void BM_KindStampImage(benchmark::State& state) {
    const SealToDraw seal = KindSeal(SealKind(state.range(0)), state.range(1) != 0);
    const SealImageOptions options{static_cast<int>(state.range(2)), false};
    for (auto _ : state) {
        QImage image = RenderSealImage(seal, options);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_KindStampImage)->Apply(KindArgs);

// The same images drawn as the first after a change of the settings: no
// shape kept from an earlier drawing (the texts' outlines still are).
void BM_KindStampImageFirst(benchmark::State& state) {
    const SealToDraw seal = KindSeal(SealKind(state.range(0)), state.range(1) != 0);
    const SealImageOptions options{static_cast<int>(state.range(2)), false};
    for (auto _ : state) {
        ClearPlacedShapes();
        QImage image = RenderSealImage(seal, options);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_KindStampImageFirst)->Apply(KindArgs);

} // namespace

int main(int argc, char** argv) {
    // Shapes kept as the program keeps them.
    sealora::SetShapesKept(true);
    return sealora::RunQtBenchmarks<QGuiApplication>(argc, argv);
}
