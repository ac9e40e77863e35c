#pragma once

#include "draw_seal.h"
#include "seal_settings.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <cstdint>

namespace sealora {

// The on-screen colour of a settings colour value; system colours come from
// the application palette.
QColor ResolveColor(ColorValue value);

// The installed face that stands in for a face name a settings file holds
// (the Windows Japanese faces map to the IPA fonts); other names unchanged.
QString SubstituteFaceName(const QString& face);

// The font every window of the program uses: ＭＳ Ｐゴシック, 12 px.
QFont WindowFont();

// Largest width or height RenderSealImage makes (a 1 GiB image).
inline constexpr int MaxSealImageSide = 16384;

// The seal exactly as the stamp puts it on the clipboard: an image of the
// drawing box's size (frame + 8 each way, at least 1 x 1), filled with the
// window colour, with the seal drawn by DrawSeal. Format_RGB32, device pixel
// ratio 1. A null image when a side would exceed MaxSealImageSide.
QImage RenderSealImage(const SealSettings& seal, const CellTextSource& cells);
QImage RenderSealImage(const SealSettings& seal);

// Resolutions an image of the seal can have: the seal is designed in pixels
// at StandardDpi, and at D dpi it is drawn D / 96 times as large, so that its
// printed size stays the same.
inline constexpr int StandardDpi = 96;
inline constexpr int MinSealDpi = 72;
inline constexpr int MaxSealDpi = 1200;

struct SealImageOptions {
    int dpi = StandardDpi; // MinSealDpi..MaxSealDpi
    // Ink alone: the window colour and the white of the character cells
    // become fully transparent, and edges carry alpha.
    bool transparent = false;

    bool isDefault() const { return dpi == StandardDpi && !transparent; }
    friend bool operator==(const SealImageOptions&, const SealImageOptions&) = default;
};

// Width and height in pixels of the seal's image at `dpi` (the drawing box
// scaled by dpi / 96, rounded, at least 1); computed wide, so a hand-edited
// frame cannot overflow it.
struct SealImageSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool fits() const { return width <= MaxSealImageSide && height <= MaxSealImageSide; }
};
SealImageSize SealImageSizeAt(const SealSettings& seal, int dpi);

// The seal at a resolution and background of choice. The default options give
// exactly RenderSealImage's image. Otherwise the image is
// Format_ARGB32_Premultiplied (Format_RGB32 when opaque), the PNG resolution (dots per metre) says `dpi`,
// and at a dpi other than 96 the seal is drawn at that scale (glyphs at the
// device size, lines as smooth strokes), not resampled. A null image when a side would exceed
// MaxSealImageSide or the dpi is out of range.
QImage RenderSealImage(const SealSettings& seal, const CellTextSource& cells,
                       const SealImageOptions& options);

} // namespace sealora
