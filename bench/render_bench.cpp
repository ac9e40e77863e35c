// The seal renderer's cost: DrawSeal onto a 150 x 150 image (what a repaint
// of the designer's preview costs), and a whole seal image as the stamp
// makes it.
#include "draw_seal.h"
#include "qpainter_canvas.h"
#include "qt_benchmark_main.h"
#include "recording_canvas.h"
#include "seal_image.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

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
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        QPainterCanvas canvas(painter, WindowFont(), Qt::white);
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

} // namespace

int main(int argc, char** argv) {
    return sealora::RunQtBenchmarks<QGuiApplication>(argc, argv);
}
