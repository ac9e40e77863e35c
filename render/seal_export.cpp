/*
 * Turns one seal into the bytes of a PNG image, an SVG or a PDF, all in memory. RenderSealFile is
 * the full path: it checks the resolution, picks the renderer for the format and treats empty
 * bytes as failure. Each call taking a SealToDraw sends a square seal to its SealSettings overload
 * and handles the round kinds itself. PNG goes through a QImage and EncodePng; SVG and PDF share a
 * VectorDrawing, a size, a title and a draw callback, which PaintDrawing replays onto the painter
 * of either writer. Drawings and cell sources may hold references to the seal, so it must outlive
 * the call that renders it.
 */
#include "seal_export.h"

#include "message_language.h"
#include "outline_canvas.h"
#include "qpainter_canvas.h"
#include "round_seals.h"
#include "svg_generator.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHash>
#include <QImageWriter>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <functional>

namespace sealora {

namespace {

// One millimetre in pixels of the 96-dpi design.
constexpr double PixelsPerMm = StandardDpi / 25.4;

// Everything a vector file needs to know of its drawing.
struct VectorDrawing {
    // Size in seal pixels at 96 dpi. The writers test fits() on it before they narrow it to int.
    SealImageSize box;
    QString title;
    // The callbacks made here capture the seal by reference, so a VectorDrawing must be used up
    // before its seal goes away.
    std::function<void(OutlineCanvas&)> draw;
};

// Works in two steps: the callback draws onto an outline canvas, and only Paint puts the result on
// the painter. The painter's units must be seal pixels, which both callers arrange through the
// 96-dpi resolution.
void PaintDrawing(QPainter& painter, const VectorDrawing& drawing) {
    OutlineCanvas canvas(WindowFont(), ResolveColor(clWindow),
                         QRectF(0, 0, double(drawing.box.width), double(drawing.box.height)),
                         OutlineCanvas::Cells::Clear);
    drawing.draw(canvas);
    canvas.Paint(painter);
}

// Empty bytes are the only sign of failure, whether the box does not fit, the generator has no
// device or painting cannot begin.
QByteArray SvgOf(const VectorDrawing& drawing) {
    const SealImageSize& box = drawing.box;
    if (!box.fits())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    OnDemandSvgGenerator::Setup setup;
    setup.output = &buffer;
    // At 96 dpi the generator gives the page in millimetres: the box's
    // printed size, with seal pixels as the drawing's units.
    setup.resolution = StandardDpi;
    setup.size = QSize(int(box.width), int(box.height));
    setup.viewBox = QRect(0, 0, int(box.width), int(box.height));
    setup.title = drawing.title;
    setup.description = QStringLiteral("Sealora " SEALORA_VERSION);
    const OnDemandSvgGenerator svg(setup);
    QPainter painter;
    if (!svg.device() || !painter.begin(svg.device()))
        return {};
    PaintDrawing(painter, drawing);
    // Painting has to end before the bytes are returned, since the generator completes its
    // document then.
    painter.end();
    return bytes;
}

QByteArray PdfOf(const VectorDrawing& drawing) {
    const SealImageSize& box = drawing.box;
    if (!box.fits())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The inner scope destroys the writer before the bytes are returned, so the PDF is finished by
    // then. The painter is declared after the writer and therefore goes first.
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        pdf.setCreator(QStringLiteral("Sealora " SEALORA_VERSION));
        pdf.setTitle(drawing.title);
        // Qt's PDF writer keeps a page size in whole points, so the page is
        // within half a point of the box; the drawing itself is to scale.
        const QSizeF mm(double(box.width) / PixelsPerMm, double(box.height) / PixelsPerMm);
        // ExactMatch keeps Qt from swapping the box for a standard paper size close to it. Zero
        // margins put the painter's origin at the page corner.
        pdf.setPageLayout(QPageLayout(QPageSize(mm, QPageSize::Millimeter, QString(),
                                                QPageSize::ExactMatch),
                                      QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        // Makes one painter unit one seal pixel; at another resolution the drawing would no longer
        // fill its page.
        pdf.setResolution(StandardDpi);
        QPainter painter;
        if (!painter.begin(&pdf))
            return {};
        PaintDrawing(painter, drawing);
        painter.end();
    }
    return bytes;
}

// The 角印 as a vector drawing: its box at 96 dpi, whose pixels are the
// drawing's units.
VectorDrawing SquareDrawing(const SealSettings& seal, const CellTextSource& cells) {
    // Both seal and cells are held by reference. A temporary from CellsOf is still good here, as
    // it lives until the end of the full call that renders the drawing.
    return {SealImageSizeAt(seal, StandardDpi), QStringLiteral("角印"),
            [&seal, &cells](OutlineCanvas& canvas) { DrawSeal(canvas, seal, cells); }};
}

// Any kind but Date gets the Round diameter, so callers must have dealt with the square seal
// first.
int DiameterOf(const SealToDraw& seal) {
    return seal.kind == SealKind::Date ? seal.kinds.Date.DiameterMm : seal.kinds.Round.DiameterMm;
}

// Draws a round seal of either kind.
void DrawRound(Canvas& canvas, const SealToDraw& seal, const QString& dateText) {
    if (seal.kind == SealKind::Date)
        DrawDateSeal(canvas, seal.kinds.Date, dateText);
    else
        DrawRoundSeal(canvas, seal.kinds.Round);
}

// A cell source set on the seal wins over the square's own cells. The fallback refers to the seal
// and must not outlive it.
CellTextSource CellsOf(const SealToDraw& seal) {
    if (seal.cells)
        return seal.cells;
    return [&seal](int c, int r) { return seal.square.cell(c, r); };
}

VectorDrawing RoundDrawing(const SealToDraw& seal) {
    // For a 30 mm seal: 30 * 96 / 25.4 = 113.4, rounded up to 114, plus 8 of margin gives a side
    // of 122.
    const int side = RoundSealBoxSide(DiameterOf(seal));
    const QString dateText = DateTextOf(seal);
    // The date text is a local, so it is captured by value; the seal is the caller's and is
    // captured by reference.
    return {{side, side},
            seal.kind == SealKind::Date ? QStringLiteral("日付印") : QStringLiteral("丸印"),
            [&seal, dateText](OutlineCanvas& canvas) { DrawRound(canvas, seal, dateText); }};
}

} // namespace

// An invalid today, as in a SealToDraw whose date was not set, falls back to the system's current
// date.
QString DateTextOf(const SealToDraw& seal) {
    return DateSealText(seal.kinds, seal.today.isValid() ? seal.today : QDate::currentDate());
}

// Gives a null image when the resolution is out of range or the image cannot be allocated.
QImage RenderSealImage(const SealToDraw& seal, const SealImageOptions& options) {
    if (seal.kind == SealKind::Square)
        return RenderSealImage(seal.square, CellsOf(seal), options);
    if (options.dpi < MinSealDpi || options.dpi > MaxSealDpi)
        return {};
    const int side = RoundSealBoxSide(DiameterOf(seal));
    // A side of 122 at 300 dpi is 381.25, so 381 pixels. The painter still scales by exactly
    // 3.125; the lost fraction falls in the empty margin.
    const int pixels = options.dpi == StandardDpi
                           ? side
                           : std::max(int(std::lround(side * double(options.dpi) / StandardDpi)), 1);
    QImage image(pixels, pixels,
                 options.transparent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(1.0);
    if (!options.isDefault()) {
        // PNG counts dots per metre: 300 dpi becomes 300 / 0.0254, rounded to 11811.
        const int dotsPerMetre = int(std::lround(options.dpi / 0.0254));
        image.setDotsPerMeterX(dotsPerMetre);
        image.setDotsPerMeterY(dotsPerMetre);
    }
    const QColor window = ResolveColor(clWindow);
    // A new QImage holds undefined pixels, so it must be filled before anything is drawn.
    image.fill(options.transparent ? QColor(Qt::transparent) : window);
    QPainter painter(&image);
    // Round shapes are drawn smooth at every resolution; the scale keeps the
    // printed size.
    painter.scale(double(options.dpi) / StandardDpi, double(options.dpi) / StandardDpi);
    QPainterCanvas canvas(painter, WindowFont(), window,
                          options.transparent ? QPainterCanvas::Cells::Clear
                                              : QPainterCanvas::Cells::Fill,
                          QPainterCanvas::Lines::Smooth);
    DrawRound(canvas, seal, DateTextOf(seal));
    painter.end();
    return image;
}

QByteArray RenderSealSvg(const SealToDraw& seal) {
    if (seal.kind == SealKind::Square)
        return RenderSealSvg(seal.square, CellsOf(seal));
    return SvgOf(RoundDrawing(seal));
}

QByteArray RenderSealPdf(const SealToDraw& seal) {
    if (seal.kind == SealKind::Square)
        return RenderSealPdf(seal.square, CellsOf(seal));
    return PdfOf(RoundDrawing(seal));
}

QSizeF SealPageSizeMm(const SealToDraw& seal) {
    if (seal.kind == SealKind::Square)
        return SealPageSizeMm(seal.square);
    // The page includes the margins: a 30 mm seal with its side of 122 takes about 32.3 mm.
    const double side = RoundSealBoxSide(DiameterOf(seal)) / PixelsPerMm;
    return QSizeF(side, side);
}

// On failure returns nullopt and, if error is not null, puts the reason there.
std::optional<QByteArray> RenderSealFile(const SealToDraw& seal, const SealFileOptions& options,
                                         QString* error) {
    if (seal.kind == SealKind::Square)
        return RenderSealFile(seal.square, CellsOf(seal), options, error);
    // A round seal is at most 30 mm across: at any resolution allowed it
    // fits an image.
    const int dpi = options.format == SealFormat::Png ? options.image.dpi : StandardDpi;
    if (dpi < MinSealDpi || dpi > MaxSealDpi) {
        if (error)
            *error = Localized(QStringLiteral("the resolution must be %1 to %2 dpi"),
                               QStringLiteral("解像度は %1 から %2 dpi までです"))
                         .arg(MinSealDpi)
                         .arg(MaxSealDpi);
        return std::nullopt;
    }
    QByteArray bytes;
    switch (options.format) {
    // A null image cannot be encoded, so it ends as empty bytes and gets the general message
    // below.
    case SealFormat::Png: bytes = EncodePng(RenderSealImage(seal, options.image)); break;
    case SealFormat::Svg: bytes = RenderSealSvg(seal); break;
    case SealFormat::Pdf: bytes = RenderSealPdf(seal); break;
    }
    if (bytes.isEmpty()) {
        if (error)
            *error = Localized(QStringLiteral("cannot make the %1 file"),
                               QStringLiteral("%1 ファイルを作れません"))
                         .arg(FormatExtension(options.format).toUpper());
        return std::nullopt;
    }
    return bytes;
}

std::optional<SealFormat> FormatFromName(QStringView name) {
    if (name.compare(u"png", Qt::CaseInsensitive) == 0)
        return SealFormat::Png;
    if (name.compare(u"svg", Qt::CaseInsensitive) == 0)
        return SealFormat::Svg;
    if (name.compare(u"pdf", Qt::CaseInsensitive) == 0)
        return SealFormat::Pdf;
    return std::nullopt;
}

std::optional<SealFormat> FormatFromPath(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // Covers both no dot (-1) and a leading dot (0), so a file named just ".png" has no format.
    // "seal.v2.SVG" gives SVG, by its last dot.
    if (dot <= 0)
        return std::nullopt;
    return FormatFromName(QStringView(name).sliced(dot + 1));
}

QString FormatExtension(SealFormat format) {
    switch (format) {
    case SealFormat::Png: return QStringLiteral("png");
    case SealFormat::Svg: return QStringLiteral("svg");
    case SealFormat::Pdf: return QStringLiteral("pdf");
    }
    return {};
}

// Copies the image to 8-bit indexed form without changing a colour, or returns a null image if it
// has more than 256 colours. EncodePng then falls back to the image as it is.
QImage PaletteImage(const QImage& image) {
    if (image.isNull())
        return {};
    // Qt's PNG writer unpremultiplies alpha the same way.
    const QImage straight = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                          : QImage::Format_RGB32);
    // An opaque pixel's unused byte is not part of its colour.
    const QRgb opaque = image.hasAlphaChannel() ? 0 : 0xFF000000u;
    QImage indexed(straight.size(), QImage::Format_Indexed8);
    if (indexed.isNull())
        return {};
    QList<QRgb> colours;
    QHash<QRgb, uchar> indexes;
    // Most pixels repeat the one before them.
    QRgb last = 0;
    uchar lastIndex = 0;
    // Zero is also a real colour, fully transparent black. Without this flag, a first pixel of
    // that colour would match last and never enter the table.
    bool started = false;
    for (int y = 0; y < straight.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
        uchar* to = indexed.scanLine(y);
        for (int x = 0; x < straight.width(); ++x) {
            const QRgb colour = from[x] | opaque;
            if (!started || colour != last) {
                auto found = indexes.constFind(colour);
                if (found == indexes.constEnd()) {
                    // Tested before inserting, so the highest index is 255 and fits uchar; the
                    // 257th colour gives up.
                    if (colours.size() == 256)
                        return {};
                    // The index is the list's size before the append, which keeps colours[index]
                    // equal to the colour.
                    found = indexes.insert(colour, uchar(colours.size()));
                    colours.append(colour);
                }
                last = colour;
                lastIndex = *found;
                started = true;
            }
            to[x] = lastIndex;
        }
    }
    indexed.setColorTable(colours);
    // The indexed image is a new one, so the resolution and texts must be carried over or the PNG
    // would lose them.
    indexed.setDotsPerMeterX(image.dotsPerMeterX());
    indexed.setDotsPerMeterY(image.dotsPerMeterY());
    for (const QString& key : image.textKeys())
        indexed.setText(key, image.text(key));
    return indexed;
}

QByteArray EncodePng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QImage palette = PaletteImage(image);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(palette.isNull() ? image : palette))
        return {};
    return bytes;
}

QSizeF SealPageSizeMm(const SealSettings& seal) {
    const SealImageSize box = SealImageSizeAt(seal, StandardDpi);
    return QSizeF(double(box.width) / PixelsPerMm, double(box.height) / PixelsPerMm);
}

QByteArray RenderSealSvg(const SealSettings& seal, const CellTextSource& cells) {
    return SvgOf(SquareDrawing(seal, cells));
}

QByteArray RenderSealPdf(const SealSettings& seal, const CellTextSource& cells) {
    return PdfOf(SquareDrawing(seal, cells));
}

std::optional<QByteArray> RenderSealFile(const SealSettings& seal, const CellTextSource& cells,
                                         const SealFileOptions& options, QString* error) {
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return std::nullopt;
    };
    const int dpi = options.format == SealFormat::Png ? options.image.dpi : StandardDpi;
    if (dpi < MinSealDpi || dpi > MaxSealDpi)
        return fail(QStringLiteral("the resolution must be %1 to %2 dpi")
                        .arg(MinSealDpi)
                        .arg(MaxSealDpi));
    const SealImageSize size = SealImageSizeAt(seal, dpi);
    // Measured at the requested resolution: a seal that fits at 96 dpi can be refused at a higher
    // one.
    if (!size.fits())
        return fail(QStringLiteral("the seal is too large to draw: %1 x %2 pixels at %3 dpi "
                                   "(the limit is %4 pixels a side)")
                        .arg(size.width)
                        .arg(size.height)
                        .arg(dpi)
                        .arg(MaxSealImageSide));
    QByteArray bytes;
    switch (options.format) {
    case SealFormat::Png: {
        const QImage image = RenderSealImage(seal, cells, options.image);
        // Resolution and size have passed by now, so a null image is reported as lack of memory.
        if (image.isNull())
            return fail(QStringLiteral("not enough memory for a %1 x %2 image")
                            .arg(size.width)
                            .arg(size.height));
        bytes = EncodePng(image);
        break;
    }
    case SealFormat::Svg: bytes = RenderSealSvg(seal, cells); break;
    case SealFormat::Pdf: bytes = RenderSealPdf(seal, cells); break;
    }
    if (bytes.isEmpty())
        return fail(QStringLiteral("cannot make the %1 file").arg(FormatExtension(options.format).toUpper()));
    return bytes;
}

SealImageOptions StampImageOptions(const ProgramOptions& options) {
    SealImageOptions image;
    image.transparent = options.TransparentStamp == 1;
    // Only 300 is taken over; any other stored value, 600 for example, gives the standard 96 dpi.
    image.dpi = options.StampResolution == 300 ? 300 : StandardDpi;
    return image;
}

} // namespace sealora
