// The designer's cost per keystroke: a character typed into a character box,
// through the box's change handler, to the preview drawn again; and the two
// halves of it on their own. The whole keystroke and the drawing each have an
// anchor, measured in the same run (bench/anchor_ratios.py pairs them):
//  - BM_KeystrokeToRepaintedPreviewAnchor: the same keystrokes into a plain
//    QLineEdit whose textChanged repaints a widget of the preview's size,
//    which draws the seal with plain QPainter calls (bench/plain_seal.h);
//  - BM_PreviewPaintOnlyAnchor: those calls alone, into an image of the
//    preview's size.
// A Qt program that shows the same preview after a keystroke can hardly do
// less: no rules, no layout beyond what drawText does, pen, font and points
// made once. So a ratio near 1 means the designer costs what Qt costs. Each
// anchor checks first that it draws the pixels the designer draws.
#include "designer_state.h"
#include "draw_seal.h"
#include "plain_seal.h"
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
#include <QVBoxLayout>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>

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

// One keystroke: a character committed by the input method, or a backspace.
void Keystroke(QLineEdit* box, bool add) {
    if (add) {
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("印"));
        QApplication::sendEvent(box, &typed);
    } else {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(box, &press);
    }
}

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
        Keystroke(box, add);
        add = !add;
    }
    if (paints != bench.iterations())
        bench.SkipWithError("a keystroke did not repaint the preview exactly once");
}
BENCHMARK(BM_KeystrokeToRepaintedPreview);

// The preview a plain Qt program would have: the seal drawn with plain calls
// over the window colour, nothing else.
class PlainPreview : public QWidget {
public:
    PlainPreview(bench::PlainSeal& seal, QWidget* parent) : QWidget(parent), seal_(seal) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), window_);
        seal_.paint(painter);
    }

private:
    bench::PlainSeal& seal_;
    QColor window_ = ResolveColor(clWindow);
};

// The cell the keystrokes go to: column 2, row 3.
constexpr int KeyColumn = 2;
constexpr int KeyRow = 3;

// The designer's preview after `keystrokes` keystrokes into the cell's box,
// as it is on the screen.
QImage DesignerPreviewAfter(int keystrokes) {
    Fixture f;
    NoHost host;
    NoPickers pickers;
    TForm12 form(f.state, host, pickers);
    form.show();
    QApplication::processEvents();
    QLineEdit* box = form.cellBox(10 * KeyColumn + KeyRow);
    box->setFocus();
    for (int i = 0; i < keystrokes; ++i)
        Keystroke(box, i % 2 == 0);
    return form.PaintBox1->grab().toImage();
}

void BM_KeystrokeToRepaintedPreviewAnchor(benchmark::State& bench) {
    const QSize previewSize = DesignerPreviewAfter(0).size();
    const SealSettings seal = FullSeal();
    bench::PlainSeal plain(seal);
    QWidget window;
    auto* box = new QLineEdit(seal.cell(KeyColumn, KeyRow), &window);
    auto* preview = new PlainPreview(plain, &window);
    preview->setFixedSize(previewSize);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(box);
    layout->addWidget(preview);
    int paints = 0;
    QObject::connect(box, &QLineEdit::textChanged, preview, [&](const QString& text) {
        plain.setText(KeyColumn, KeyRow, text);
        preview->repaint();
        ++paints;
    });
    window.show();
    QApplication::processEvents();
    // The designer's boxes select their text when they get the focus.
    box->setFocus();
    box->selectAll();

    // A character and a backspace; after each the preview must be the
    // designer's after the same keystrokes.
    qsizetype differing = 0;
    for (int keystrokes : {1, 2}) {
        Keystroke(box, keystrokes == 1);
        const QImage designer = DesignerPreviewAfter(keystrokes);
        const qsizetype now = bench::DifferingPixels(preview->grab().toImage(), designer);
        if (!bench::DrawsTheSame(now, designer.size()))
            return bench.SkipWithError("the anchor's preview is not the designer's");
        differing = std::max(differing, now);
    }
    bench.counters["differing_pixels"] = double(differing);

    paints = 0;
    bool add = true;
    for (auto _ : bench) {
        Keystroke(box, add);
        add = !add;
    }
    if (paints != bench.iterations())
        bench.SkipWithError("a keystroke did not repaint the preview exactly once");
}
BENCHMARK(BM_KeystrokeToRepaintedPreviewAnchor);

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

// The preview box's picture, as the box paints it, into `image`.
void PaintPreview(QImage& image, const DesignerState& state) {
    QPainter painter(&image);
    painter.fillRect(image.rect(), ResolveColor(clWindow));
    QPainterCanvas canvas(painter, WindowFont(), ResolveColor(clWindow));
    DrawSeal(canvas, state.WorkingSeal(),
             [&](int c, int r) { return state.PreviewCellText(c, r); });
    painter.end();
}

// The drawing alone: the preview box's picture into an image of its size.
void BM_PreviewPaintOnly(benchmark::State& bench) {
    Fixture f;
    f.state.FormShow();
    QImage image(149, 150, QImage::Format_RGB32);
    for (auto _ : bench) {
        PaintPreview(image, f.state);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PreviewPaintOnly);

void BM_PreviewPaintOnlyAnchor(benchmark::State& bench) {
    Fixture f;
    f.state.FormShow();
    QImage designer(149, 150, QImage::Format_RGB32);
    PaintPreview(designer, f.state);
    const bench::PlainSeal plain(f.state.WorkingSeal(),
                                 [&](int c, int r) { return f.state.PreviewCellText(c, r); });
    const QColor window = ResolveColor(clWindow);
    QImage image(designer.size(), QImage::Format_RGB32);
    const auto paint = [&] {
        QPainter painter(&image);
        painter.fillRect(image.rect(), window);
        plain.paint(painter);
        painter.end();
    };
    paint();
    const qsizetype differing = bench::DifferingPixels(image, designer);
    bench.counters["differing_pixels"] = double(differing);
    if (!bench::DrawsTheSame(differing, image.size()))
        return bench.SkipWithError("the anchor's picture is not the preview's");
    for (auto _ : bench) {
        paint();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PreviewPaintOnlyAnchor);

} // namespace

int main(int argc, char** argv) {
    sealora::QuietOffscreenSizeHints();
    return sealora::RunQtBenchmarks<QApplication>(argc, argv);
}
