// The designer's cost per keystroke: a character typed into a character box,
// through the box's change handler, to the preview drawn again; and the two
// halves of it on their own.
#include "designer_state.h"
#include "draw_seal.h"
#include "qpainter_canvas.h"
#include "qt_benchmark_main.h"
#include "seal_image.h"
#include "settings_host.h"
#include "tform12.h"

#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

using namespace sealora;

class NoHost final : public SettingsHost {
public:
    int windowLeft() const override { return 0; }
    int windowTop() const override { return 0; }
    int windowWidth() const override { return 158; }
    int windowHeight() const override { return 158; }
    void setWindowLeft(int) override {}
    void setWindowTop(int) override {}
    void setWindowWidth(int) override {}
    void setWindowHeight(int) override {}
    void showMessage(const QString&) override {}
};

class NoPickers final : public DesignerPickers {
public:
    ColorValue ChooseColor(ColorValue initial) override { return initial; }
    FontChoice ChooseFont(const FontChoice& initial) override { return initial; }
};

// A full seal: six by six characters, chamfered double outline.
SealSettings FullSeal() {
    SealSettings s = DefaultSeal();
    s.FrameLeft = 3;
    s.FrameTop = 3;
    s.FrameRight = 143;
    s.FrameBottom = 143;
    s.Chamfer = 8;
    s.LineKind = 1;
    s.LineGap = 3;
    s.PenWidth = 2;
    s.FontSize = 14;
    s.GridSize = QStringLiteral("6");
    const QString text = QStringLiteral("株式会社東京都千代田区丸の内一丁目印鑑登録証明書角印見本");
    for (int c = 1; c <= 6; ++c)
        for (int r = 1; r <= 6; ++r)
            s.cell(c, r) = text.at(((c - 1) * 6 + r - 1) % text.size());
    return s;
}

struct Fixture {
    SealSettings current = FullSeal();
    SealSettings working;
    ProgramOptions options = DefaultOptions();
    QString folder = QStringLiteral("/nonexistent/");
    DesignerState state{current, working, options, folder};
};

// One keystroke each iteration, alternately a character committed by the
// input method and a backspace, so the box's text stays short.
void BM_KeystrokeToRepaintedPreview(benchmark::State& bench) {
    Fixture f;
    NoHost host;
    NoPickers pickers;
    TForm12 form(f.state, host, pickers);
    form.show();
    QApplication::processEvents();
    QLineEdit* box = form.cellBox(23);
    box->setFocus();
    int paints = 0;
    f.state.SetRepaintHandler([&] {
        form.PaintBox1->repaint();
        ++paints;
    });
    bool add = true;
    for (auto _ : bench) {
        if (add) {
            QInputMethodEvent typed;
            typed.setCommitString(QStringLiteral("印"));
            QApplication::sendEvent(box, &typed);
        } else {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
            QApplication::sendEvent(box, &press);
        }
        add = !add;
    }
    if (paints != bench.iterations())
        bench.SkipWithError("a keystroke did not repaint the preview exactly once");
}
BENCHMARK(BM_KeystrokeToRepaintedPreview);

// The rules alone: the change handler of a box, with no window.
void BM_KeystrokeRulesOnly(benchmark::State& bench) {
    Fixture f;
    f.state.FormShow();
    const QString texts[2] = {QStringLiteral("印"), QStringLiteral("印鑑")};
    int i = 0;
    for (auto _ : bench) {
        f.state.EditChange(23, texts[i ^= 1]);
        benchmark::DoNotOptimize(f.state.Edit31Text());
    }
}
BENCHMARK(BM_KeystrokeRulesOnly);

// The drawing alone: the preview box's picture into an image of its size.
void BM_PreviewPaintOnly(benchmark::State& bench) {
    Fixture f;
    f.state.FormShow();
    QImage image(149, 150, QImage::Format_RGB32);
    for (auto _ : bench) {
        QPainter painter(&image);
        painter.fillRect(image.rect(), ResolveColor(clWindow));
        QPainterCanvas canvas(painter, WindowFont(), ResolveColor(clWindow));
        DrawSeal(canvas, f.state.WorkingSeal(),
                 [&](int c, int r) { return f.state.PreviewCellText(c, r); });
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PreviewPaintOnly);

} // namespace

int main(int argc, char** argv) {
    return sealora::RunQtBenchmarks<QApplication>(argc, argv);
}
