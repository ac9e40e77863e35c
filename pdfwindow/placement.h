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
    // most `widthPx` x `heightPx`, never below a pixel a millimetre unless
    // the page would be more than MaxPreviewSide pixels a side, and never
    // above MaxPixelsPerMm: a tiny page is shown small, and the seal drawn at
    // the same zoom stays small too.
    static PreviewScale Fitting(double pageWidthMm, double pageHeightMm, int widthPx, int heightPx);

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

// What the settings file remembers between uses.
struct Remembered {
    pdf::SeenPoint position{15, 15};
    PagesWanted pages;
};

// The texts of the two keys: "X,Y" in millimetres, and "this", "first",
// "last", "all" or "N-M".
QString PositionText(pdf::SeenPoint position);
QString PagesText(const PagesWanted& pages);
std::optional<pdf::SeenPoint> ParsePositionText(const QString& text);
std::optional<PagesWanted> ParsePagesText(const QString& text);

// The remembered choice of the settings file at `settingsPath`; the
// defaults for what it lacks or cannot be read.
Remembered ReadRemembered(const QString& settingsPath);
// Stores the choice; false (file unchanged) when it cannot be written.
bool StoreRemembered(const QString& settingsPath, const Remembered& remembered);

} // namespace sealora::pdfwindow
