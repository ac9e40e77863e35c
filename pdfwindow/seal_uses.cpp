/*
 * Turns the window's seals into what the pdf layer takes, and works out what the preview shows of
 * them. MakeSeal reads a settings file and renders its seal as a PDF drawing with a size in
 * millimetres; ToSealUse passes such a seal on for saving. For a seal across pages, WantedPages
 * gives the page list that AcrossSlices has cut and then narrows to the page in view. The
 * functions keep no state between calls.
 */
#include "seal_uses.h"

#include "kind_texts.h"
#include "seal_list.h"
#include "seal_slices.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace sealora::pdfwindow {

pdf::SealUse ToSealUse(const PlacedSeal& seal, int currentPage) {
    pdf::SealUse use;
    use.seal = seal.drawing;
    use.pages.parts.push_back(ToSelection(seal.pages, currentPage));
    use.position = seal.position;
    use.across = seal.across;
    return use;
}

// The span includes both ends, so first 2 and last 4 give 2, 3 and 4. A choice that cannot be
// resolved gives an empty list.
std::vector<int> WantedPages(const PagesWanted& wanted, int currentPage, int pageCount) {
    std::vector<int> pages;
    if (const auto span = pdf::ResolvePages(ToSelection(wanted, currentPage), pageCount))
        for (int page = span->first; page <= span->last; ++page)
            pages.push_back(page);
    return pages;
}

std::vector<SealSlice> AcrossSlices(const pdf::AcrossPages& across, const std::vector<int>& pages,
                                    int page, const std::vector<pdf::PageView>& views, SizeMm seal,
                                    QRectF inkMm, QString* problem) {
    std::vector<SealSlice> slices;
    // The odd pages are picked before the views are gathered, so joined and joinedViews stay in
    // step, entry by entry.
    const std::vector<int> joined = pdf::JoinedPages(pages, across.oddOnly);
    std::vector<pdf::PageView> joinedViews;
    for (int joinedPage : joined) {
        // Pages count from 1 and views from 0. A page without a view ends the work with no slices
        // and leaves problem untouched.
        if (joinedPage < 1 || size_t(joinedPage) > views.size())
            return slices;
        joinedViews.push_back(views[size_t(joinedPage - 1)]);
    }
    const pdf::DrawingRect ink{inkMm.left(), inkMm.top(), inkMm.right(), inkMm.bottom()};
    pdf::SliceProblem refused;
    const std::optional<std::vector<pdf::SealSlice>> cut =
        pdf::SliceAcross(joined, joinedViews, across, seal.width, seal.height, ink, &refused);
    if (!cut) {
        if (problem)
            *problem = refused.kind == pdf::SliceProblem::Kind::OffPage
                           ? QStringLiteral("その位置では契印が %1 ページ目からはみ出します")
                                 .arg(refused.page)
                       : refused.kind == pdf::SliceProblem::Kind::TooFewPages
                           ? QStringLiteral("契印には 2 ページ以上が必要です")
                           : QStringLiteral("契印の前のページに掛かる割合は 0 より大きく 1 "
                                            "より小さくしてください");
        return slices;
    }
    const QRectF drawing(0, 0, seal.width, seal.height);
    // The cut covers every joined page, and one page may own several slices, so the loop does not
    // stop at the first match.
    for (const pdf::SealSlice& slice : *cut) {
        if (slice.page != page)
            continue;
        // The pdf layer's clip reaches past the drawing's outer edges.
        const QRectF part = QRectF(QPointF(slice.shown.left, slice.shown.top),
                                   QPointF(slice.shown.right, slice.shown.bottom))
                                .intersected(drawing);
        // Shifting by the drawing's corner turns drawing coordinates into page coordinates: a part
        // from x 10 to 20 with the corner at x 180 lies from 190 to 200 on the page.
        slices.push_back({part, part.translated(slice.topLeft.xMm, slice.topLeft.yMm)});
    }
    return slices;
}

QRectF InkShare(const QImage& image) {
    if (image.isNull())
        return QRectF(0, 0, 1, 1);
    // Without premultiplied colour each pixel is a plain QRgb, whatever format the image came in.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // The bounds start inside out, so the first ink pixel sets all four, and right stays -1 when
    // there is none.
    int left = argb.width(), top = argb.height(), right = -1, bottom = -1;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        // Alpha 24 still counts as empty and 25 as ink, which keeps the faintest smoothing out of
        // the bounds.
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(row[x]) > 24) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    if (right < 0)
        return QRectF(0, 0, 1, 1);
    const double w = argb.width(), h = argb.height();
    // The bounds are pixel indices that include both ends, hence the + 1: ink in columns 10 to 29
    // of 100 gives left 0.1 and width 0.2.
    return QRectF(left / w, top / h, (right + 1 - left) / w, (bottom + 1 - top) / h);
}

MadeSeal MakeSeal(const QString& settingsPath, std::optional<SealKind> kind, QDate today) {
    MadeSeal made;
    const ListedSeal listed = ReadListedSeal(settingsPath);
    if (!listed.readable) {
        made.problem = listed.problem;
        return made;
    }
    made.guarded = listed.guarded && !kind;
    // Returns with both placed and problem empty, so guarded is what tells this case apart.
    if (made.guarded)
        return made;
    made.toDraw.kind = kind ? *kind : listed.kinds.Kind;
    made.toDraw.square = listed.seal;
    made.toDraw.kinds = listed.kinds;
    made.toDraw.today = today;
    PlacedSeal placed;
    const char* kindName = made.toDraw.kind == SealKind::Square  ? text::KindSquare
                           : made.toDraw.kind == SealKind::Round ? text::KindRound
                                                                 : text::KindDate;
    placed.label = QString::fromUtf8(kindName);
    // Several saved seals may be of one kind, so the file's name leads. Only the last suffix is
    // dropped: "a.b.STP" gives "a.b".
    if (!kind)
        placed.label = QFileInfo(settingsPath).completeBaseName() + QStringLiteral("（") +
                       placed.label + QStringLiteral("）");
    // The same size goes with the drawing as its width and height, so PDF and placement agree.
    const QSizeF size = SealPageSizeMm(made.toDraw);
    placed.drawing = {RenderSealPdf(made.toDraw), size.width(), size.height()};
    if (placed.drawing.pdf.isEmpty()) {
        made.problem = QStringLiteral("印影が大きすぎます。");
        return made;
    }
    made.placed = std::move(placed);
    return made;
}

QImage SealPreviewImage(const SealToDraw& seal, QSize pixels) {
    const QSizeF mm = SealPageSizeMm(seal);
    if (pixels.isEmpty() || !(mm.width() > 0))
        return {};
    // Drawn at least as fine as the preview wants, then brought to its size.
    SealImageOptions options;
    options.transparent = true;
    // Pixels per millimetre times 25.4 is dpi, rounded up: 200 pixels over 30 mm give 169.3, so
    // 170. The clamp may still choose another resolution, and the scaling below then makes up the
    // difference.
    options.dpi =
        std::clamp(int(std::ceil(pixels.width() / mm.width() * 25.4)), MinSealDpi, MaxSealDpi);
    const QImage drawn = RenderSealImage(seal, options);
    if (drawn.isNull())
        return {};
    return drawn.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QString EdgeName(pdf::AcrossEdge edge) {
    // Bottom leaves the switch for the last return, which also gives any value outside the
    // enumeration a text.
    switch (edge) {
    case pdf::AcrossEdge::Right:
        return QStringLiteral("右");
    case pdf::AcrossEdge::Left:
        return QStringLiteral("左");
    case pdf::AcrossEdge::Top:
        return QStringLiteral("上");
    case pdf::AcrossEdge::Bottom:
        break;
    }
    return QStringLiteral("下");
}

} // namespace sealora::pdfwindow
