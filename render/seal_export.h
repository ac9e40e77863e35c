#pragma once

#include "draw_seal.h"
#include "seal_image.h"
#include "seal_kinds.h"
#include "seal_settings.h"

#include <QByteArray>
#include <QDate>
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

// The PNG bytes of an image (its dots per metre become the file's
// resolution). An image of at most 256 colours, as a seal's are (its ink,
// the window colour, the cells' white and the antialiased edges between
// them), is written as an 8-bit palette image, with the colours' alpha in a
// tRNS chunk: it decodes to the very pixels of the RGB(A) file QImage writes,
// in a fraction of the time and bytes. Other images are written as QImage
// writes them.
QByteArray EncodePng(const QImage& image);

// `image` as an 8-bit palette image of its own colours (unpremultiplied, as
// a PNG holds them), its resolution and texts kept; a null image when it
// holds more than 256 colours.
QImage PaletteImage(const QImage& image);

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

// A seal of whichever kind the settings choose, with what its drawing
// needs: the 角印's settings and cell texts, the other kinds' settings, and
// the day a 日付印 without a fixed date shows.
struct SealToDraw {
    SealKind kind = SealKind::Square;
    SealSettings square = DefaultSeal();
    CellTextSource cells; // empty: the 角印's own cell texts
    SealKinds kinds = DefaultSealKinds();
    QDate today;
};

// The date text a 日付印 shows.
QString DateTextOf(const SealToDraw& seal);

// The seal's image, SVG, PDF and file as the functions above make the
// 角印's: for a 角印 exactly theirs; a round seal is drawn in a square box
// (RoundSealBoxSide) with the same background, resolution and ink-only
// rules, from DrawRoundSeal or DrawDateSeal.
QImage RenderSealImage(const SealToDraw& seal, const SealImageOptions& options);
QByteArray RenderSealSvg(const SealToDraw& seal);
QByteArray RenderSealPdf(const SealToDraw& seal);
// The printed size of RenderSealPdf's page, in millimetres.
QSizeF SealPageSizeMm(const SealToDraw& seal);
std::optional<QByteArray> RenderSealFile(const SealToDraw& seal, const SealFileOptions& options,
                                         QString* error);

// The stamp's image options from the two program options: "透過押印" 1 is ink
// only, "押印解像度" 300 is 300 dpi; any other values give today's stamp.
SealImageOptions StampImageOptions(const ProgramOptions& options);

} // namespace sealora
