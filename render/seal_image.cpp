/*
 * Draws the 角印 into a QImage and supplies the colours and fonts that drawing needs. The image size
 * comes from the frame plus a margin, is computed in 64 bits and is checked against the limit
 * before any memory is requested. Default options lead to the plain 96-dpi routine; other options
 * add transparency, a recorded resolution or a scaled painter, while DrawSeal does the drawing in
 * each case. ResolveColor and WindowFont give the canvas its background and font, so the result
 * depends on the application palette and the installed fonts.
 */
#include "seal_image.h"

#include "qpainter_canvas.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

namespace sealora {

namespace {

// The group is needed besides the role because some Windows colours differ just by state: active
// and inactive captions share Highlight, and grey text is Text in the Disabled group.
struct SystemColour {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// The Windows system-colour indices (COLOR_SCROLLBAR = 0 ... COLOR_MENUBAR =
// 30) and the palette entries that play the same part. Index 25 has no
// system colour.
std::optional<SystemColour> SystemColourFor(unsigned index) {
    using P = QPalette;
    switch (index) {
    case 0: return SystemColour{P::Active, P::Button};            // clScrollBar
    case 1: return SystemColour{P::Active, P::Dark};              // clBackground
    case 2: return SystemColour{P::Active, P::Highlight};         // clActiveCaption
    case 3: return SystemColour{P::Inactive, P::Highlight};       // clInactiveCaption
    case 4: return SystemColour{P::Active, P::Window};            // clMenu
    case 5: return SystemColour{P::Active, P::Base};              // clWindow
    case 6: return SystemColour{P::Active, P::Shadow};            // clWindowFrame
    case 7: return SystemColour{P::Active, P::WindowText};        // clMenuText
    case 8: return SystemColour{P::Active, P::Text};              // clWindowText
    case 9: return SystemColour{P::Active, P::HighlightedText};   // clCaptionText
    case 10: return SystemColour{P::Active, P::Window};           // clActiveBorder
    case 11: return SystemColour{P::Inactive, P::Window};         // clInactiveBorder
    case 12: return SystemColour{P::Active, P::Mid};              // clAppWorkSpace
    case 13: return SystemColour{P::Active, P::Highlight};        // clHighlight
    case 14: return SystemColour{P::Active, P::HighlightedText};  // clHighlightText
    case 15: return SystemColour{P::Active, P::Button};           // clBtnFace
    case 16: return SystemColour{P::Active, P::Dark};             // clBtnShadow
    case 17: return SystemColour{P::Disabled, P::Text};           // clGrayText
    case 18: return SystemColour{P::Active, P::ButtonText};       // clBtnText
    case 19: return SystemColour{P::Inactive, P::HighlightedText};// clInactiveCaptionText
    case 20: return SystemColour{P::Active, P::Light};            // clBtnHighlight
    case 21: return SystemColour{P::Active, P::Shadow};           // cl3DDkShadow
    case 22: return SystemColour{P::Active, P::Midlight};         // cl3DLight
    case 23: return SystemColour{P::Active, P::ToolTipText};      // clInfoText
    case 24: return SystemColour{P::Active, P::ToolTipBase};      // clInfoBk
    case 26: return SystemColour{P::Active, P::Link};             // clHotLight
    case 27: return SystemColour{P::Active, P::Highlight};        // clGradientActiveCaption
    case 28: return SystemColour{P::Inactive, P::Highlight};      // clGradientInactiveCaption
    case 29: return SystemColour{P::Active, P::Highlight};        // clMenuHighlight
    case 30: return SystemColour{P::Active, P::Window};           // clMenuBar
    // Index 25 and everything above 30 end here, and ResolveColor turns them into black.
    default: return std::nullopt;
    }
}

// Lower-case ASCII/compatibility form without spaces, so that "ＭＳ Ｐゴシック",
// "MS PGothic" and "ms pｺﾞｼｯｸ" compare alike.
QString FaceKey(const QString& face) {
    // Compatibility normalization makes full-width letters and spaces plain and joins half-width
    // kana with their voicing marks, so "ＭＳ Ｐゴシック" becomes "MS Pゴシック", then "ms pゴシック", and
    // without the space "mspゴシック".
    QString key = face.normalized(QString::NormalizationForm_KC).toCaseFolded();
    key.removeIf([](QChar ch) { return ch.isSpace(); });
    return key;
}

} // namespace

QColor ResolveColor(ColorValue value) {
    // A top byte of 0xFF marks a system colour whose index is the low byte: 0xFF000005 is index 5,
    // the palette's active Base. The bits between are ignored.
    if ((value >> 24) == 0xFF) {
        const std::optional<SystemColour> entry = SystemColourFor(value & 0xFF);
        if (!entry)
            return QColor(Qt::black);
        return QGuiApplication::palette().color(entry->group, entry->role);
    }
    // Red is in the lowest byte and blue in the third, the reverse of Qt's own QRgb order:
    // 0x000000FF is pure red. The top byte plays no part.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

QString SubstituteFaceName(const QString& face) {
    // The left-hand names must be written as FaceKey returns them, in lower case and without
    // spaces, or they never match. Each face is listed under its Japanese and its English name.
    static const std::pair<const char*, const char*> faces[] = {
        {"msゴシック", "IPAGothic"},     {"msgothic", "IPAGothic"},
        {"mspゴシック", "IPAPGothic"},   {"mspgothic", "IPAPGothic"},
        {"msuiゴシック", "IPAPGothic"},  {"msuigothic", "IPAPGothic"},
        {"ms明朝", "IPAMincho"},         {"msmincho", "IPAMincho"},
        {"msp明朝", "IPAPMincho"},       {"mspmincho", "IPAPMincho"},
    };
    const QString key = FaceKey(face);
    for (const auto& [windows, installed] : faces)
        if (key == QString::fromUtf8(windows))
            return QString::fromUtf8(installed);
    return face;
}

QFont WindowFont() {
    QFont font(SubstituteFaceName(QStringLiteral("ＭＳ Ｐゴシック")));
    // A size in pixels, not points, keeps the text independent of the screen's or image's
    // resolution; the painter's scale enlarges it along with the rest.
    font.setPixelSize(12);
    PrepareDrawingFont(font);
    return font;
}

QImage RenderSealImage(const SealSettings& seal, const CellTextSource& cells) {
    // Widening before the subtraction keeps extreme frame values from overflowing int, and an
    // inverted frame ends up as 1 pixel instead of a negative size.
    const std::int64_t width = std::max<std::int64_t>(
        std::int64_t{seal.FrameRight} - seal.FrameLeft + 8, 1);
    const std::int64_t height = std::max<std::int64_t>(
        std::int64_t{seal.FrameBottom} - seal.FrameTop + 8, 1);
    // Has to precede the narrowing to int below.
    if (width > MaxSealImageSide || height > MaxSealImageSide)
        return {};

    QImage image(int(width), int(height), QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(1.0);
    const QColor window = ResolveColor(clWindow);
    image.fill(window);

    QPainter painter(&image);
    QPainterCanvas canvas(painter, WindowFont(), window);
    DrawSeal(canvas, seal, cells);
    painter.end();
    return image;
}

// The box rule here must stay the same as in the two-argument RenderSealImage, because
// RenderSealFile checks this size and then counts on the image being made. Scaling is applied to
// the whole box, margin included: 108 pixels become 338 at 300 dpi (337.5 rounded) and 81 at 72
// dpi.
SealImageSize SealImageSizeAt(const SealSettings& seal, int dpi) {
    const std::int64_t width =
        std::max<std::int64_t>(std::int64_t{seal.FrameRight} - seal.FrameLeft + 8, 1);
    const std::int64_t height =
        std::max<std::int64_t>(std::int64_t{seal.FrameBottom} - seal.FrameTop + 8, 1);
    if (dpi == StandardDpi)
        return {width, height};
    const double scale = double(dpi) / StandardDpi;
    return {std::max<std::int64_t>(std::llround(double(width) * scale), 1),
            std::max<std::int64_t>(std::llround(double(height) * scale), 1)};
}

QImage RenderSealImage(const SealSettings& seal, const CellTextSource& cells,
                       const SealImageOptions& options) {
    // Goes to the plain routine, which records no resolution in the image.
    if (options.isDefault())
        return RenderSealImage(seal, cells);
    if (options.dpi < MinSealDpi || options.dpi > MaxSealDpi)
        return {};
    const SealImageSize size = SealImageSizeAt(seal, options.dpi);
    if (!size.fits())
        return {};

    // The transparent form needs an alpha channel, which RGB32 does not have.
    QImage image(int(size.width), int(size.height),
                 options.transparent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(1.0);
    const int dotsPerMetre = int(std::lround(options.dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    const QColor window = ResolveColor(clWindow);
    image.fill(options.transparent ? QColor(Qt::transparent) : window);

    QPainter painter(&image);
    // At 96 dpi this point is reached just for a transparent image, since the opaque one counts as
    // default and has already returned. That is why Clear is given without a test.
    if (options.dpi == StandardDpi) {
        // The stamp's own pixels, with the cells cut out instead of white.
        QPainterCanvas canvas(painter, WindowFont(), window, QPainterCanvas::Cells::Clear);
        DrawSeal(canvas, seal, cells);
    } else {
        // Drawn at the scale, from the same layout: glyphs rendered at the
        // device size, lines as smooth strokes.
        const double scale = double(options.dpi) / StandardDpi;
        // The exact scale is used, not the ratio of the rounded sizes, so the image edge can
        // differ from the scaled box by up to half a pixel.
        painter.scale(scale, scale);
        QPainterCanvas canvas(painter, WindowFont(), window,
                              options.transparent ? QPainterCanvas::Cells::Clear
                                                  : QPainterCanvas::Cells::Fill,
                              QPainterCanvas::Lines::Smooth);
        DrawSeal(canvas, seal, cells);
    }
    painter.end();
    return image;
}

QImage RenderSealImage(const SealSettings& seal) {
    // Takes the texts from the seal itself; the reference in the lambda is needed no longer than
    // this call.
    return RenderSealImage(seal, [&seal](int c, int r) { return seal.cell(c, r); });
}

} // namespace sealora
