#include "seal_slices.h"

#include <algorithm>

namespace sealora::pdf {

namespace {

constexpr double FitSlackMm = 0.01;

// The shown part reaches this far beyond the drawing on the sides away from
// the cut, so that no rounding trims the drawing's own edge.
constexpr double OuterMarginMm = 1;

bool Vertical(AcrossEdge edge) {
    return edge == AcrossEdge::Right || edge == AcrossEdge::Left;
}

// The part of a drawing on one side of the line x = cut (or y = cut).
DrawingRect Side(double width, double height, bool vertical, double cut, bool before) {
    DrawingRect shown{-OuterMarginMm, -OuterMarginMm, width + OuterMarginMm,
                      height + OuterMarginMm};
    double& near = vertical ? shown.left : shown.top;
    double& far = vertical ? shown.right : shown.bottom;
    (before ? far : near) = cut;
    return shown;
}

} // namespace

std::vector<int> JoinedPages(const std::vector<int>& pages, bool oddOnly) {
    if (!oddOnly)
        return pages;
    std::vector<int> odd;
    for (int page : pages)
        if (page % 2 == 1)
            odd.push_back(page);
    return odd;
}

std::optional<std::vector<SealSlice>> SliceAcross(const std::vector<int>& joined,
                                                  const std::vector<PageView>& views,
                                                  const AcrossPages& across, double drawingWidthMm,
                                                  double drawingHeightMm, DrawingRect ink,
                                                  SliceProblem* problem) {
    const auto fail = [problem](SliceProblem::Kind kind, int page) {
        if (problem)
            *problem = {kind, page};
        return std::nullopt;
    };
    if (!(across.firstShare > 0 && across.firstShare < 1))
        return fail(SliceProblem::Kind::Share, 0);
    if (joined.size() < 2 || views.size() != joined.size())
        return fail(SliceProblem::Kind::TooFewPages, 0);

    const bool vertical = Vertical(across.edge);
    // Across the cut: the ink's extent; along the edge: where it starts.
    const double inkStart = vertical ? ink.left : ink.top;
    const double inkSize = vertical ? ink.right - ink.left : ink.bottom - ink.top;
    const double alongStart = vertical ? ink.top : ink.left;
    const double alongSize = vertical ? ink.bottom - ink.top : ink.right - ink.left;
    // The first page of a join carries the part at its right (bottom) edge
    // with the seal's left (top) part for Right (Bottom); for Left (Top) the
    // first page is the one on the right (below), so it carries the seal's
    // right (bottom) part at its left (top) edge.
    const bool firstAtFarEdge =
        across.edge == AcrossEdge::Right || across.edge == AcrossEdge::Bottom;
    const double firstPart = across.firstShare * inkSize;
    const double cut = inkStart + (firstAtFarEdge ? firstPart : inkSize - firstPart);

    const auto slice = [&](size_t i, bool atFarEdge) -> std::optional<SealSlice> {
        const PageView& view = views[i];
        const double size = vertical ? ViewWidthMm(view) : ViewHeightMm(view);
        const double length = vertical ? ViewHeightMm(view) : ViewWidthMm(view);
        const double part = atFarEdge ? cut - inkStart : inkStart + inkSize - cut;
        if (across.offsetMm < -FitSlackMm || across.offsetMm + alongSize > length + FitSlackMm ||
            part > size + FitSlackMm)
            return std::nullopt;
        const double acrossAt = atFarEdge ? size - cut : -cut;
        const double alongAt = across.offsetMm - alongStart;
        SealSlice made;
        made.page = joined[i];
        made.topLeft = vertical ? SeenPoint{acrossAt, alongAt} : SeenPoint{alongAt, acrossAt};
        // Nothing beyond the page as seen: the cut lies on its edge, and
        // the other sides are cut where the page ends.
        const DrawingRect side = Side(drawingWidthMm, drawingHeightMm, vertical, cut, atFarEdge);
        const double pageRight = ViewWidthMm(view) - made.topLeft.xMm;
        const double pageBottom = ViewHeightMm(view) - made.topLeft.yMm;
        made.shown = {std::max(side.left, -made.topLeft.xMm), std::max(side.top, -made.topLeft.yMm),
                      std::min(side.right, pageRight), std::min(side.bottom, pageBottom)};
        return made;
    };
    std::vector<SealSlice> slices;
    for (size_t i = 0; i + 1 < joined.size(); ++i)
        for (const auto& [page, atFarEdge] :
             {std::pair{i, firstAtFarEdge}, std::pair{i + 1, !firstAtFarEdge}}) {
            std::optional<SealSlice> made = slice(page, atFarEdge);
            if (!made)
                return fail(SliceProblem::Kind::OffPage, joined[page]);
            slices.push_back(*made);
        }
    return slices;
}

} // namespace sealora::pdf
