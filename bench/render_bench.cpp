// The seal renderer's cost: DrawSeal onto a 150 x 150 image (what a repaint
// of the designer's preview costs) against a plain QPainter loop drawing the
// same 16 lines and 36 texts, and at 96, 300 and 600 dpi against the same
// loop with every text prepared beforehand as a QStaticText or a QGlyphRun
// (DrawSeal's floor), a whole seal image as the stamp makes it, the
// seal at 300 and 600 dpi (whole, and its outline alone), as SVG and PDF, the
// 600-dpi PNG encode, a stamp from drawing to clipboard at 96 and 300 dpi, and
// cells of 5 to 200 characters at 300 points in each format; a three-by-
// three seal of 22-point characters at 96, 300 and 600 dpi against the same
// drawing with prepared texts; and each seal
// kind's stamp image against the 角印's at the same pixel size.
#include "draw_seal.h"
#include "placed_text.h"
#include "qpainter_canvas.h"
#include "qt_benchmark_main.h"
#include "recording_canvas.h"
#include "round_seals.h"
#include "seal_export.h"
#include "seal_image.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QFontMetrics>
#include <QGlyphRun>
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

// DrawSeal as the stamp draws it at `dpi`, onto an image made once: the
// counterpart of BM_SealAnchor's scaled rows.
void BM_DrawSealScaled(benchmark::State& state) {
    const int dpi = static_cast<int>(state.range(0));
    const SealSettings seal = FullSeal(1);
    const SealImageSize size = SealImageSizeAt(seal, dpi);
    QImage image(int(size.width), int(size.height), QImage::Format_RGB32);
    const double scale = double(dpi) / StandardDpi;
    const QFont windowFont = WindowFont();
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(scale, scale);
        QPainterCanvas canvas(painter, windowFont, Qt::white, QPainterCanvas::Cells::Fill,
                              QPainterCanvas::Lines::Smooth);
        DrawSeal(canvas, seal);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_DrawSealScaled)->ArgName("dpi")->Arg(300)->Arg(600)->Unit(benchmark::kMicrosecond);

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

// The baseline DrawSeal's 96-dpi path is measured against: the same 16 line
// segments and 36 texts (one-pixel lines, the same font and positions) drawn
// by QPainter directly, each text laid out once by drawText.
void BM_PlainPainterBaseline(benchmark::State& state) {
    const SealSettings seal = FullSeal(1);
    QFont font = WindowFont();
    font.setPixelSize(FontPixelSize(seal.FontSize));
    QImage image(150, 150, QImage::Format_RGB32);
    const int n = 6;
    const int px = RoundHalfEven((seal.FrameRight - seal.FrameLeft - 10) / double(n));
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(QPen(Qt::red, 1));
        for (int g : {0, seal.LineGap}) {
            const int l = seal.FrameLeft + g, t = seal.FrameTop + g;
            const int r = seal.FrameRight - g, b = seal.FrameBottom - g, c = seal.Chamfer;
            const QPoint path[] = {{l, t + c}, {l + c, t}, {r - c, t}, {r, t + c}, {r, b - c},
                                   {r - c, b}, {l + c, b}, {l, b - c}, {l, t + c}};
            for (int i = 0; i < 8; ++i)
                painter.drawLine(path[i], path[i + 1]);
        }
        painter.setFont(font);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        const int ascent = painter.fontMetrics().ascent();
        for (int c = 1; c <= n; ++c)
            for (int r = 1; r <= n; ++r)
                painter.drawText(QPoint(seal.FrameLeft + 5 + (n - c) * px,
                                        seal.FrameTop + 5 + (r - 1) * px + ascent),
                                 seal.cell(c, r));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PlainPainterBaseline);

// What QPainter alone takes for the seal's 16 outline segments and 36 cell
// texts, everything a text needs prepared once before the timed loop: the
// floor DrawSeal is held to. Arg 0 draws each text as a QStaticText, arg 1
// as a QGlyphRun; the second argument is the resolution (96: the 150-pixel
// image the window paints, drawn with one-pixel lines; otherwise the image
// at that many dots per inch, scaled as the stamp scales it, with smooth
// lines). At 96 dpi the pixels match DrawSeal's but for 16 line end points.
struct SealAnchor {
    QImage image;
    double scale = 1.0;
    QFont font;
    int ascent = 0;
    QList<QPoint> cellCorners;
    QList<QStaticText> texts;
    QList<QGlyphRun> runs;
    std::vector<QPoint> path[2];
};

SealAnchor MakeSealAnchor(const SealSettings& seal, int dpi) {
    SealAnchor a;
    const SealImageSize size = SealImageSizeAt(seal, dpi);
    // At 96 dpi the image BM_DrawSealOnImage draws on.
    a.image = dpi == StandardDpi ? QImage(150, 150, QImage::Format_RGB32)
                                 : QImage(int(size.width), int(size.height), QImage::Format_RGB32);
    a.scale = double(dpi) / StandardDpi;
    a.font = WindowFont();
    a.font.setPixelSize(FontPixelSize(seal.FontSize));
    a.ascent = QFontMetrics(a.font).ascent();
    const int n = 6;
    const int px = RoundHalfEven((seal.FrameRight - seal.FrameLeft - 10) / double(n));
    for (int c = 1; c <= n; ++c)
        for (int r = 1; r <= n; ++r) {
            a.cellCorners.append(
                QPoint(seal.FrameLeft + 5 + (n - c) * px, seal.FrameTop + 5 + (r - 1) * px));
            QStaticText text(seal.cell(c, r));
            QTransform scaled;
            scaled.scale(a.scale, a.scale);
            text.prepare(scaled, a.font);
            a.texts.append(text);
            QTextLayout layout(seal.cell(c, r), a.font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            const QList<QGlyphRun> runs = layout.glyphRuns();
            a.runs.append(runs.isEmpty() ? QGlyphRun() : runs.front());
        }
    for (int k = 0; k < 2; ++k) {
        const int g = k == 0 ? 0 : seal.LineGap;
        const int l = seal.FrameLeft + g, t = seal.FrameTop + g;
        const int r = seal.FrameRight - g, b = seal.FrameBottom - g, c = seal.Chamfer;
        a.path[k] = {{l, t + c}, {l + c, t}, {r - c, t}, {r, t + c}, {r, b - c},
                     {r - c, b}, {l + c, b}, {l, b - c}, {l, t + c}};
    }
    return a;
}

void BM_SealAnchor(benchmark::State& state) {
    const bool glyphRuns = state.range(0) != 0;
    const int dpi = static_cast<int>(state.range(1));
    const SealSettings seal = FullSeal(1);
    SealAnchor a = MakeSealAnchor(seal, dpi);
    const bool smooth = dpi != StandardDpi;
    for (auto _ : state) {
        a.image.fill(Qt::white);
        QPainter painter(&a.image);
        if (smooth) {
            painter.scale(a.scale, a.scale);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(QPen(Qt::red, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        } else {
            painter.setPen(QPen(Qt::red, 1));
        }
        const QPointF half = smooth ? QPointF(0.5, 0.5) : QPointF();
        for (const std::vector<QPoint>& path : a.path)
            for (std::size_t i = 0; i + 1 < path.size(); ++i)
                painter.drawLine(QLineF(QPointF(path[i]) + half, QPointF(path[i + 1]) + half));
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setPen(QPen(Qt::black));
        painter.setFont(a.font);
        for (qsizetype i = 0; i < a.cellCorners.size(); ++i) {
            if (glyphRuns)
                painter.drawGlyphRun(a.cellCorners[i], a.runs[i]);
            else
                painter.drawStaticText(a.cellCorners[i], a.texts[i]);
        }
        painter.end();
        benchmark::DoNotOptimize(a.image.constBits());
    }
}
BENCHMARK(BM_SealAnchor)
    ->ArgNames({"runs", "dpi"})
    ->Args({0, 96})
    ->Args({1, 96})
    ->Args({0, 300})
    ->Args({1, 300})
    ->Args({0, 600})
    ->Args({1, 600})
    ->Unit(benchmark::kMicrosecond);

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

// The three-by-three seal drawn as the stamp draws it at `dpi` (cells
// filled), onto an image made once.
void BM_KakuinSeal(benchmark::State& state) {
    const int dpi = static_cast<int>(state.range(0));
    const SealSettings seal = ThreeByThreeSeal();
    const SealImageSize size = SealImageSizeAt(seal, dpi);
    QImage image(int(size.width), int(size.height), QImage::Format_RGB32);
    const double scale = double(dpi) / StandardDpi;
    const QFont windowFont = WindowFont();
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(scale, scale);
        QPainterCanvas canvas(painter, windowFont, Qt::white, QPainterCanvas::Cells::Fill,
                              dpi == StandardDpi ? QPainterCanvas::Lines::Pixels
                                                 : QPainterCanvas::Lines::Smooth);
        DrawSeal(canvas, seal);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_KakuinSeal)->ArgName("dpi")->Arg(96)->Arg(300)->Arg(600)->Unit(benchmark::kMicrosecond);

// Its anchor: the same outline and the nine texts in the same face, size,
// style and places, each text a QStaticText prepared once for the scale.
void BM_KakuinSealAnchor(benchmark::State& state) {
    const int dpi = static_cast<int>(state.range(0));
    const SealSettings seal = ThreeByThreeSeal();
    const SealImageSize size = SealImageSizeAt(seal, dpi);
    QImage image(int(size.width), int(size.height), QImage::Format_RGB32);
    const double scale = double(dpi) / StandardDpi;
    QFont font = WindowFont();
    font.setFamily(SubstituteFaceName(seal.FontName));
    font.setBold(true);
    font.setPixelSize(FontPixelSize(seal.FontSize));
    PrepareDrawingFont(font);
    const int n = 3;
    const int px = RoundHalfEven((seal.FrameRight - 5 - (seal.FrameLeft + 5)) / double(n));
    QList<QPoint> corners;
    QList<QStaticText> texts;
    QTransform scaled;
    scaled.scale(scale, scale);
    for (int c = 1; c <= n; ++c)
        for (int r = 1; r <= n; ++r) {
            corners.append(
                QPoint(seal.FrameLeft + 5 + (n - c) * px, seal.FrameTop + 5 + (r - 1) * px));
            QStaticText text(seal.cell(c, r));
            text.prepare(scaled, font);
            texts.append(text);
        }
    const int l = seal.FrameLeft, t = seal.FrameTop, r = seal.FrameRight, b = seal.FrameBottom;
    const QPoint path[] = {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}};
    const bool smooth = dpi != StandardDpi;
    const QPointF half = smooth ? QPointF(0.5, 0.5) : QPointF();
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(scale, scale);
        painter.setRenderHint(QPainter::Antialiasing, smooth);
        painter.setPen(QPen(Qt::red, seal.PenWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        for (int i = 0; i < 4; ++i)
            painter.drawLine(QLineF(QPointF(path[i]) + half, QPointF(path[i + 1]) + half));
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setPen(QPen(Qt::red));
        painter.setFont(font);
        for (qsizetype i = 0; i < corners.size(); ++i)
            painter.drawStaticText(corners[i], texts[i]);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_KakuinSealAnchor)
    ->ArgName("dpi")
    ->Arg(96)
    ->Arg(300)
    ->Arg(600)
    ->Unit(benchmark::kMicrosecond);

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

void BM_EncodePng600(benchmark::State& state) {
    const SealSettings seal = FullSeal(1);
    const QImage image = RenderSealImage(seal, OwnCells(seal), SealImageOptions{600, true});
    for (auto _ : state) {
        QByteArray png = EncodePng(image);
        benchmark::DoNotOptimize(png.constData());
    }
}
BENCHMARK(BM_EncodePng600)->Unit(benchmark::kMicrosecond);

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
