#pragma once

// The PDF window's arithmetic, kept apart from any widget: the preview's
// zoom, moving the seal and keeping it on the page, the page choice as the
// pdf layer takes it, the default output name, and the choice remembered in
// the settings file.

#include "onto_options.h"

#include <QPointF>
#include <QString>

#include <optional>

namespace sealora::pdfwindow {

// Millimetres on the page as seen to pixels of the preview and back.
struct PreviewScale {
    double pixelsPerMm = 1;

    // The zoom at which a page of `pageWidthMm` x `pageHeightMm` fills at
    // most `widthPx` x `heightPx`, however large the page (a poster is shown
    // whole, so that the window fits the screen), and never above
    // MaxPixelsPerMm: a tiny page is shown small, and the seal drawn at the
    // same zoom stays small too.
    static PreviewScale Fitting(double pageWidthMm, double pageHeightMm, int widthPx, int heightPx);
    // This zoom `factor` times closer (at least 1), but no closer than
    // MaxPixelsPerMm nor than a page image of MaxPreviewSide pixels a side.
    PreviewScale Zoomed(double factor, double pageWidthMm, double pageHeightMm) const;
    // The largest factor Zoomed takes for that page (1 when none is left).
    double MaxZoom(double pageWidthMm, double pageHeightMm) const;

    double toPixels(double mm) const { return mm * pixelsPerMm; }
    double toMm(double pixels) const { return pixels / pixelsPerMm; }
};

struct SizeMm {
    double width = 0;
    double height = 0;
};

// The seal's top-left corner kept so that the whole seal lies on the page;
// a seal larger than the page sits at its top-left corner.
pdf::SeenPoint ClampToPage(pdf::SeenPoint topLeft, SizeMm page, SizeMm seal);

// The arrow keys' steps.
constexpr double NudgeMm = 0.5;
constexpr double ShiftNudgeMm = 5;

enum class Direction { Left, Right, Up, Down };

// One nudge, kept on the page.
pdf::SeenPoint Nudge(pdf::SeenPoint topLeft, Direction direction, bool shift, SizeMm page,
                     SizeMm seal);

// A drag: the corner where the pointer took the seal plus the pointer's
// travel in pixels, kept on the page.
pdf::SeenPoint Dragged(pdf::SeenPoint startTopLeft, QPointF travelPx, const PreviewScale& scale,
                       SizeMm page, SizeMm seal);

// The corner of the page the seal's position is measured from: the number
// boxes give the distances from its two edges to the seal's nearest edges,
// as the command line's negative --at measures from the far edges. In the
// order the window lists them.
enum class Corner { TopRight, TopLeft, BottomRight, BottomLeft };

Corner CornerOf(const pdf::SealPosition& position);
// The distances `xMm` and `yMm` measured from `corner`.
pdf::SealPosition MeasuredFrom(Corner corner, double xMm, double yMm);
// Where the seal's top-left corner lands on a page of that size (as
// pdf::SealTopLeftSeen puts it); it may lie off the page.
pdf::SeenPoint LandsAt(const pdf::SealPosition& position, SizeMm page, SizeMm seal);
// The position from `corner` of a seal whose top-left corner is at
// `topLeft` (on the page: no distance below 0).
pdf::SealPosition PositionOf(pdf::SeenPoint topLeft, Corner corner, SizeMm page, SizeMm seal);
// Whether the whole seal lies on the page there, with the pdf layer's slack.
bool FitsOn(pdf::SeenPoint topLeft, SizeMm page, SizeMm seal);

// Which pages get the seal.
enum class PageChoice { ThisPage, First, Last, All, Range };

struct PagesWanted {
    PageChoice choice = PageChoice::ThisPage;
    int rangeFirst = 1; // from 1, for Range
    int rangeLast = 1;
};

// The selection the pdf layer takes; `currentPage` counts from 1.
pdf::PageSelection ToSelection(const PagesWanted& wanted, int currentPage);

// "<name>_押印.pdf" in the folder of `inputPath`; the ".pdf" of the input is
// replaced, any other name keeps its whole file name.
QString DefaultOutputPath(const QString& inputPath);

// What the settings file remembers between uses. The position's default is
// the command line's: 15 mm from the right edge and from the top.
struct Remembered {
    pdf::SealPosition position;
    PagesWanted pages;
};

// The texts of the two keys: "X,Y" in millimetres as --at takes them (a
// distance from the right or bottom edge negative, "-0" for the edge
// itself), and "this", "first", "last", "all" or "N-M".
QString PositionText(const pdf::SealPosition& position);
QString PagesText(const PagesWanted& pages);
std::optional<pdf::SealPosition> ParsePositionText(const QString& text);
std::optional<PagesWanted> ParsePagesText(const QString& text);

// The remembered choice of the settings file at `settingsPath`; the
// defaults for what it lacks or cannot be read.
Remembered ReadRemembered(const QString& settingsPath);
// Stores the choice; false (file unchanged) when it cannot be written.
bool StoreRemembered(const QString& settingsPath, const Remembered& remembered);

} // namespace sealora::pdfwindow
