// The program's two user-visible costs, each next to its anchor, the same
// observable work done by a plain Qt program with the least code, measured
// in the same run (bench/anchor_ratios.py pairs them):
//  - BM_Stamp, a click on the stamp button to the seal's PNG in another
//    program's hands (the clipboard asked for image/png, which encodes it):
//    BM_StampAnchor draws an image of the same size with plain QPainter
//    calls (bench/plain_seal.h, pen, font and points made beforehand), hands
//    it to the clipboard offering the same formats, each encoded only when
//    asked for, as the program does, and is asked for its PNG the same way,
//    which it writes as QImage writes it;
//  - BM_StartupToFirstPaint, the main window made, its settings read and
//    shown to the first paint of the seal: BM_StartupToFirstPaintAnchor
//    shows a QMainWindow with the same menu bar (bench/bare_window.h), the
//    two buttons and a box painting the same seal with plain calls.
// A Qt widgets program doing the same work can hardly do less than the
// anchors, so a ratio near 1 means the program costs what Qt itself costs.
// Each anchor checks first that it makes what the program makes (pixels,
// clipboard formats) and refuses to run otherwise, so a ratio never compares
// unlike work.

#include "bare_window.h"
#include "ini_file.h"
#include "placed_text.h"
#include "plain_seal.h"
#include "qt_benchmark_main.h"
#include "seal_image.h"
#include "seal_settings.h"
#include "settings_keys.h"
#include "tform1.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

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

void BM_Stamp(benchmark::State& state) {
    SealFolder folder;
    ResetProgram();
    TForm1 form;
    form.FormShow();
    form.show();
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (auto _ : state) {
        form.BitBtn1->click();
        benchmark::DoNotOptimize(clipboard->mimeData()->data(QStringLiteral("image/png")));
    }
    form.close();
}
BENCHMARK(BM_Stamp)->Unit(benchmark::kMicrosecond);

// An image on the clipboard the way a plain Qt program offers one lazily:
// the formats listed, the image itself to this process, and every other
// format encoded when a program asks for it.
class ImageOnRequest : public QMimeData {
public:
    ImageOnRequest(const QImage& image, const QStringList& formats)
        : image_(image), formats_(formats) {}
    QStringList formats() const override { return formats_; }

protected:
    QVariant retrieveData(const QString& type, QMetaType) const override {
        if (type == QLatin1String("application/x-qt-image"))
            return image_;
        const QList<QByteArray> names = QImageWriter::imageFormatsForMimeType(type.toLatin1());
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image_.save(&buffer, names.isEmpty() ? type.mid(6).toLatin1().constData()
                                             : names.first().constData());
        return bytes;
    }

private:
    QImage image_;
    QStringList formats_;
};

// The formats a stamp is offered in: PNG first, Qt's own image type, then
// every type Qt can write, under its registered name and as image/ and the
// format's name.
QStringList StampFormats() {
    QStringList formats = {QStringLiteral("image/png"), QStringLiteral("application/x-qt-image")};
    QStringList types;
    for (const QByteArray& type : QImageWriter::supportedMimeTypes())
        types << QString::fromLatin1(type);
    for (const QByteArray& format : QImageWriter::supportedImageFormats())
        types << QStringLiteral("image/") + QString::fromLatin1(format.toLower());
    for (const QString& type : types)
        if (!formats.contains(type))
            formats << type;
    return formats;
}

// What one stamp of the program puts on the clipboard: its image and formats.
struct ProgramStamp {
    QImage image;
    QStringList formats;
};

ProgramStamp StampOnce() {
    ResetProgram();
    TForm1 form;
    form.FormShow();
    form.show();
    form.BitBtn1->click();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return {QGuiApplication::clipboard()->image(), data ? data->formats() : QStringList()};
}

void BM_StampAnchor(benchmark::State& state) {
    SealFolder folder;
    const ProgramStamp program = StampOnce();
    const bench::PlainSeal seal(program::CurrentSeal);
    const QColor window = ResolveColor(clWindow);
    const QStringList formats = StampFormats();
    QClipboard* clipboard = QGuiApplication::clipboard();
    const auto stamp = [&] {
        QImage image(seal.imageSize(), QImage::Format_RGB32);
        image.fill(window);
        QPainter painter(&image);
        seal.paint(painter);
        painter.end();
        clipboard->setMimeData(new ImageOnRequest(image, formats), QClipboard::Clipboard);
    };

    stamp();
    const QMimeData* offered = clipboard->mimeData();
    const qsizetype differing = bench::DifferingPixels(clipboard->image(), program.image);
    state.counters["differing_pixels"] = double(differing);
    if (!offered || offered->formats() != program.formats)
        return state.SkipWithError("the anchor offers other formats than the stamp");
    if (!bench::DrawsTheSame(differing, program.image.size()))
        return state.SkipWithError("the anchor's image is not the stamp's");
    if (QImage::fromData(offered->data(QStringLiteral("image/png")), "PNG") !=
        clipboard->image())
        return state.SkipWithError("the anchor's PNG is not its image");

    for (auto _ : state) {
        stamp();
        benchmark::DoNotOptimize(clipboard->mimeData()->data(QStringLiteral("image/png")));
    }
}
BENCHMARK(BM_StampAnchor)->Unit(benchmark::kMicrosecond);

void BM_StartupToFirstPaint(benchmark::State& state) {
    SealFolder folder;
    for (auto _ : state) {
        ResetProgram();
        auto form = std::make_unique<TForm1>();
        form->FormShow();
        form->show();
        WaitUntil([&] { return form->PaintBox1->paintCount() > 0; });
        if (form->PaintBox1->paintCount() == 0)
            state.SkipWithError("the seal was never painted");
        // The row ends at the first paint: closing (which saves the window's
        // place) and freeing the window are left out of it.
        state.PauseTiming();
        form->close();
        form.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupToFirstPaint)->Unit(benchmark::kMicrosecond);

// A box that paints the seal with plain calls over the window colour.
class PlainSealBox : public QWidget {
public:
    PlainSealBox(const bench::PlainSeal& seal, QWidget* parent) : QWidget(parent), seal_(seal) {}
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter painter(this);
        painter.fillRect(rect(), window_);
        seal_.paint(painter);
    }

private:
    const bench::PlainSeal& seal_;
    QColor window_ = ResolveColor(clWindow);
};

// Where the program's main window puts things, taken from one window made
// and shown beforehand: its size, the seal box, and the two buttons, all in
// the central widget's coordinates.
struct MainWindowLayout {
    QString title;
    QSize size;
    QRect sealBox;
    QRect stampButton;
    QRect exitButton;
    QString stampCaption;
    QString exitCaption;
    QImage seal;
};

QRect InClient(const TForm1& form, const QWidget* widget) {
    return QRect(widget->mapTo(form.centralWidget(), QPoint(0, 0)), widget->size());
}

MainWindowLayout ProgramLayout() {
    ResetProgram();
    TForm1 form;
    form.FormShow();
    form.show();
    WaitUntil([&] { return form.PaintBox1->paintCount() > 0; });
    return {form.windowTitle(),
            form.size(),
            InClient(form, form.PaintBox1),
            InClient(form, form.BitBtn1),
            InClient(form, form.Button1),
            form.BitBtn1->text(),
            form.Button1->text(),
            form.PaintBox1->grab().toImage()};
}

struct PlainMainWindow {
    QMainWindow window;
    PlainSealBox* box = nullptr;

    PlainMainWindow(const MainWindowLayout& layout, const bench::PlainSeal& seal) {
        window.setWindowTitle(layout.title);
        bench::AddMainMenus(window);
        auto* client = new QWidget;
        box = new PlainSealBox(seal, client);
        box->setGeometry(layout.sealBox);
        (new QPushButton(layout.stampCaption, client))->setGeometry(layout.stampButton);
        (new QPushButton(layout.exitCaption, client))->setGeometry(layout.exitButton);
        window.setCentralWidget(client);
        window.resize(layout.size);
        window.show();
    }
};

void BM_StartupToFirstPaintAnchor(benchmark::State& state) {
    SealFolder folder;
    const MainWindowLayout layout = ProgramLayout();
    const bench::PlainSeal seal(program::CurrentSeal);
    {
        PlainMainWindow check(layout, seal);
        WaitUntil([&] { return check.box->paints > 0; });
        const qsizetype differing =
            bench::DifferingPixels(check.box->grab().toImage(), layout.seal);
        state.counters["differing_pixels"] = double(differing);
        if (check.window.size() != layout.size)
            return state.SkipWithError("the anchor's window is not the program's size");
        if (!bench::DrawsTheSame(differing, layout.seal.size()))
            return state.SkipWithError("the anchor's seal box is not the program's");
    }
    for (auto _ : state) {
        auto plain = std::make_unique<PlainMainWindow>(layout, seal);
        WaitUntil([&] { return plain->box->paints > 0; });
        if (plain->box->paints == 0)
            state.SkipWithError("the seal was never painted");
        state.PauseTiming();
        plain->window.close();
        plain.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupToFirstPaintAnchor)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    sealora::QuietOffscreenSizeHints();
    return sealora::RunQtBenchmarks<QApplication>(argc, argv, [] {
        QApplication::setFont(sealora::WindowFont());
        // Shapes kept as the program keeps them.
        sealora::SetShapesKept(true);
    });
}
