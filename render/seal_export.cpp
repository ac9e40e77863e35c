#include "seal_export.h"

#include "outline_canvas.h"
#include "qpainter_canvas.h"
#include "svg_generator.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace sealora {

namespace {

// One millimetre in pixels of the 96-dpi design.
constexpr double PixelsPerMm = StandardDpi / 25.4;

// Draws the seal as ink outlines on a vector device whose coordinates are
// seal pixels.
void PaintInk(QPainter& painter, const SealSettings& seal, const CellTextSource& cells,
              const SealImageSize& box) {
    OutlineCanvas canvas(WindowFont(), ResolveColor(clWindow),
                         QRectF(0, 0, double(box.width), double(box.height)),
                         OutlineCanvas::Cells::Clear);
    DrawSeal(canvas, seal, cells);
    canvas.Paint(painter);
}

} // namespace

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

QByteArray EncodePng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

QSizeF SealPageSizeMm(const SealSettings& seal) {
    const SealImageSize box = SealImageSizeAt(seal, StandardDpi);
    return QSizeF(double(box.width) / PixelsPerMm, double(box.height) / PixelsPerMm);
}

QByteArray RenderSealSvg(const SealSettings& seal, const CellTextSource& cells) {
    const SealImageSize box = SealImageSizeAt(seal, StandardDpi);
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
    setup.title = QStringLiteral("角印");
    setup.description = QStringLiteral("Sealora " SEALORA_VERSION);
    const OnDemandSvgGenerator svg(setup);
    QPainter painter;
    if (!svg.device() || !painter.begin(svg.device()))
        return {};
    PaintInk(painter, seal, cells, box);
    painter.end();
    return bytes;
}

QByteArray RenderSealPdf(const SealSettings& seal, const CellTextSource& cells) {
    const SealImageSize box = SealImageSizeAt(seal, StandardDpi);
    if (!box.fits())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        pdf.setCreator(QStringLiteral("Sealora " SEALORA_VERSION));
        pdf.setTitle(QStringLiteral("角印"));
        // Qt's PDF writer keeps a page size in whole points, so the page is
        // within half a point of the box; the drawing itself is to scale.
        const QSizeF mm = SealPageSizeMm(seal);
        pdf.setPageLayout(QPageLayout(QPageSize(mm, QPageSize::Millimeter, QString(),
                                                QPageSize::ExactMatch),
                                      QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        pdf.setResolution(StandardDpi);
        QPainter painter;
        if (!painter.begin(&pdf))
            return {};
        PaintInk(painter, seal, cells, box);
        painter.end();
    }
    return bytes;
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
    image.dpi = options.StampResolution == 300 ? 300 : StandardDpi;
    return image;
}

} // namespace sealora
