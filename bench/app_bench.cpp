// The program's two user-visible costs: a stamp (click to image on the
// clipboard) and start-up to the first paint of the seal, each next to a
// bare Qt baseline measured in the same run.

#include "ini_file.h"
#include "qt_benchmark_main.h"
#include "seal_image.h"
#include "seal_settings.h"
#include "settings_keys.h"
#include "tform1.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

namespace {

using namespace sealora;

QString K(const char16_t* key) {
    return QString::fromUtf16(key);
}

// A folder holding a typical seal: 105 x 105, nine characters, double
// outline, no guide dialog.
class SealFolder {
public:
    SealFolder() : previous_(QDir::currentPath()) {
        QDir::setCurrent(dir_.path());
        IniFile ini(dir_.filePath(QStringLiteral("STAMP.INI")));
        auto put = [&](const char16_t* section, const char16_t* key, const QString& value) {
            ini.WriteString(K(section), K(key), value);
        };
        put(keys::SectionPosition, keys::KeyFrameLeft, QStringLiteral("3"));
        put(keys::SectionPosition, keys::KeyFrameTop, QStringLiteral("3"));
        put(keys::SectionPosition, keys::KeyFrameRight, QStringLiteral("100"));
        put(keys::SectionPosition, keys::KeyFrameBottom, QStringLiteral("100"));
        put(keys::SectionPosition, keys::KeyGridSize, QStringLiteral("3"));
        put(keys::SectionPar, keys::KeyLineKind, QStringLiteral("1"));
        put(keys::SectionPar, keys::KeyLineGap, QStringLiteral("4"));
        put(keys::SectionPar, keys::KeyShowGuideMessage, QStringLiteral("0"));
        put(keys::SectionFormat, keys::KeyFontSize, QStringLiteral("18"));
        const QString text = QStringLiteral("株式会社見本之印　");
        int i = 0;
        for (int c = 1; c <= 3; ++c)
            for (int r = 1; r <= 3; ++r)
                ini.WriteString(K(keys::SectionCharacters), QStringLiteral("%1%2").arg(c).arg(r),
                                text.mid(i++, 1));
    }
    ~SealFolder() { QDir::setCurrent(previous_); }

private:
    QString previous_;
    QTemporaryDir dir_;
};

void ResetProgram() {
    program::CurrentSeal = SealSettings{};
    program::ProgramOptions = ProgramOptions{};
}

// Processes events until `painted` holds (or a generous limit passes).
template <typename Condition> void WaitUntil(Condition painted) {
    QElapsedTimer clock;
    clock.start();
    while (!painted() && clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

class CountingWidget : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

void BM_Stamp(benchmark::State& state) {
    SealFolder folder;
    ResetProgram();
    TForm1 form;
    form.FormShow();
    form.show();
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (auto _ : state) {
        form.BitBtn1->click();
        benchmark::DoNotOptimize(clipboard->image());
    }
    form.close();
}
BENCHMARK(BM_Stamp)->Unit(benchmark::kMicrosecond);

// Baseline: the clipboard alone, with an image drawn beforehand.
void BM_ClipboardOnlyBaseline(benchmark::State& state) {
    SealFolder folder;
    ResetProgram();
    TForm1 form;
    form.FormShow();
    const QImage image = RenderSealImage(program::CurrentSeal);
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (auto _ : state) {
        clipboard->setImage(image);
        benchmark::DoNotOptimize(clipboard->image());
    }
}
BENCHMARK(BM_ClipboardOnlyBaseline)->Unit(benchmark::kMicrosecond);

void BM_StartupToFirstPaint(benchmark::State& state) {
    SealFolder folder;
    for (auto _ : state) {
        ResetProgram();
        TForm1 form;
        form.FormShow();
        form.show();
        WaitUntil([&] { return form.PaintBox1->paintCount() > 0; });
        if (form.PaintBox1->paintCount() == 0)
            state.SkipWithError("the seal was never painted");
        state.PauseTiming();
        form.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupToFirstPaint)->Unit(benchmark::kMicrosecond);

// Baseline: a bare window of the same size to its first paint.
void BM_MinimalWindowToFirstPaint(benchmark::State& state) {
    for (auto _ : state) {
        CountingWidget window;
        window.resize(150, 230);
        window.show();
        WaitUntil([&] { return window.paints > 0; });
        if (window.paints == 0)
            state.SkipWithError("the window was never painted");
        state.PauseTiming();
        window.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MinimalWindowToFirstPaint)->Unit(benchmark::kMicrosecond);

QtMessageHandler previousHandler = nullptr;

// The offscreen platform warns on every window it sizes; that noise would
// bury the results.
void QuietOffscreenWarnings(QtMsgType type, const QMessageLogContext& context,
                            const QString& message) {
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

int main(int argc, char** argv) {
    previousHandler = qInstallMessageHandler(QuietOffscreenWarnings);
    return sealora::RunQtBenchmarks<QApplication>(
        argc, argv, [] { QApplication::setFont(sealora::WindowFont()); });
}
