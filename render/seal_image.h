#pragma once

#include "draw_seal.h"
#include "seal_settings.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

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

} // namespace sealora
