#pragma once

// A seal across the joins of consecutive pages (契印), worked out in plain
// numbers: at each join the seal is cut, the first page of the join carries
// one part at its edge and the next page the rest at its opposite edge, so
// that the sheets laid edge to edge show the whole seal again. The cut is
// measured on the seal's ink, not on the blank margin of its drawing, so the
// parts meet at the paper's edge. Millimetres on the page as seen, as in
// page_geometry.h; nothing here knows the PDF file.

#include "onto_options.h"
#include "page_geometry.h"

#include <QString>

#include <optional>
#include <vector>

namespace sealora::pdf {

// A rectangle in millimetres from the top-left corner of the seal's
// drawing, y downwards.
struct DrawingRect {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

// One part of the seal on one page: where the whole drawing would lie and
// the part of it that shows.
struct SealSlice {
    int page = 1; // from 1
    SeenPoint topLeft;
    DrawingRect shown;
};

// The pages that carry slices, in the order joined: `pages` itself, or its
// odd pages alone.
std::vector<int> JoinedPages(const std::vector<int>& pages, bool oddOnly);

// What is wrong with a seal across pages, for the caller's message.
struct SliceProblem {
    enum class Kind { Share, TooFewPages, OffPage };
    Kind kind = Kind::Share;
    int page = 0; // the page it does not fit on, for OffPage
};

// The slices of a seal whose drawing is `drawing` mm and whose ink lies at
// `ink` in it, across the joins of `joined` (views[i] is the view of page
// joined[i]): two on a middle page, one on the first and last. nullopt, with
// `problem` set, for a share outside (0, 1), fewer than two pages, or an
// offset that puts a slice off its page.
std::optional<std::vector<SealSlice>> SliceAcross(const std::vector<int>& joined,
                                                  const std::vector<PageView>& views,
                                                  const AcrossPages& across, double drawingWidthMm,
                                                  double drawingHeightMm, DrawingRect ink,
                                                  SliceProblem* problem);

} // namespace sealora::pdf
