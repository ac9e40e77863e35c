#pragma once

#include "draw_seal.h"
#include "seal_image.h"
#include "seal_settings.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringView>

#include <optional>

namespace sealora {

// The files a seal can be saved as: a PNG image (any resolution, opaque or
// ink only) or a vector drawing (SVG, PDF) whose page is the drawing box at
// its printed size and which holds ink only, glyphs as outlines.
enum class SealFormat { Png, Svg, Pdf };

struct SealFileOptions {
    SealFormat format = SealFormat::Png;
    SealImageOptions image; // PNG only
};

// "png", "svg", "pdf" in any letter case.
std::optional<SealFormat> FormatFromName(QStringView name);
// The format the file name's extension names, in any letter case.
std::optional<SealFormat> FormatFromPath(const QString& path);
// "png", "svg" or "pdf".
QString FormatExtension(SealFormat format);

// The PNG bytes of an image, as QImage writes them (its dots per metre
// become the file's resolution).
QByteArray EncodePng(const QImage& image);

// Size of the vector page in millimetres: the drawing box at 96 dpi.
QSizeF SealPageSizeMm(const SealSettings& seal);

// The SVG and PDF drawings. Empty when the drawing box exceeds
// MaxSealImageSide on a side.
QByteArray RenderSealSvg(const SealSettings& seal, const CellTextSource& cells);
QByteArray RenderSealPdf(const SealSettings& seal, const CellTextSource& cells);

// The file's bytes, or nullopt with the reason in `error` (a seal too large
// at this resolution).
std::optional<QByteArray> RenderSealFile(const SealSettings& seal, const CellTextSource& cells,
                                         const SealFileOptions& options, QString* error);

// The stamp's image options from the two program options: "透過押印" 1 is ink
// only, "押印解像度" 300 is 300 dpi; any other values give today's stamp.
SealImageOptions StampImageOptions(const ProgramOptions& options);

} // namespace sealora
