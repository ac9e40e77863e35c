#include "seal_uses.h"

#include "kind_texts.h"
#include "seal_list.h"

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

std::vector<int> WantedPages(const PagesWanted& wanted, int currentPage, int pageCount) {
    std::vector<int> pages;
    if (const auto span = pdf::ResolvePages(ToSelection(wanted, currentPage), pageCount))
        for (int page = span->first; page <= span->last; ++page)
            pages.push_back(page);
    return pages;
}

std::vector<int> JoinedPages(const std::vector<int>& pages, bool oddOnly) {
    std::vector<int> joined;
    for (int page : pages)
        if (!oddOnly || page % 2 == 1)
            joined.push_back(page);
    return joined;
}

namespace {

// The slice of the join's first page (`first`) or its second, cut where
// the seal's ink crosses the paper's edge.
SealSlice SliceOfJoin(const pdf::AcrossPages& across, bool first, SizeMm page, SizeMm seal,
                      QRectF ink) {
    const double share = across.firstShare;
    const double offset = across.offsetMm;
    const bool horizontal =
        across.edge == pdf::AcrossEdge::Right || across.edge == pdf::AcrossEdge::Left;
    SealSlice slice;
    if (horizontal) {
        // The first page of a right-edge join holds the seal's left part at
        // its right edge; the left edge mirrors it.
        const bool leftPart = (across.edge == pdf::AcrossEdge::Right) == first;
        const double cut = across.edge == pdf::AcrossEdge::Right
                               ? ink.left() + share * ink.width()
                               : ink.right() - share * ink.width();
        const double top = offset - ink.top();
        if (leftPart) {
            slice.part = QRectF(0, 0, cut, seal.height);
            slice.onPage = QRectF(page.width - cut, top, cut, seal.height);
        } else {
            slice.part = QRectF(cut, 0, seal.width - cut, seal.height);
            slice.onPage = QRectF(0, top, seal.width - cut, seal.height);
        }
    } else {
        const bool topPart = (across.edge == pdf::AcrossEdge::Bottom) == first;
        const double cut = across.edge == pdf::AcrossEdge::Bottom
                               ? ink.top() + share * ink.height()
                               : ink.bottom() - share * ink.height();
        const double left = offset - ink.left();
        if (topPart) {
            slice.part = QRectF(0, 0, seal.width, cut);
            slice.onPage = QRectF(left, page.height - cut, seal.width, cut);
        } else {
            slice.part = QRectF(0, cut, seal.width, seal.height - cut);
            slice.onPage = QRectF(left, 0, seal.width, seal.height - cut);
        }
    }
    return slice;
}

} // namespace

std::vector<SealSlice> AcrossSlices(const pdf::AcrossPages& across, const std::vector<int>& pages,
                                    int page, SizeMm pageSize, SizeMm seal, QRectF inkMm) {
    std::vector<SealSlice> slices;
    const auto at = std::find(pages.begin(), pages.end(), page);
    if (at == pages.end() || pages.size() < 2)
        return slices;
    // A middle page is the second page of the join before it and the first
    // of the join after it.
    if (at != pages.begin())
        slices.push_back(SliceOfJoin(across, false, pageSize, seal, inkMm));
    if (at + 1 != pages.end())
        slices.push_back(SliceOfJoin(across, true, pageSize, seal, inkMm));
    return slices;
}

QRectF InkShare(const QImage& image) {
    if (image.isNull())
        return QRectF(0, 0, 1, 1);
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int left = argb.width(), top = argb.height(), right = -1, bottom = -1;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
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
    if (!kind)
        placed.label = QFileInfo(settingsPath).completeBaseName() + QStringLiteral("（") +
                       placed.label + QStringLiteral("）");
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
    options.dpi = std::clamp(int(std::ceil(pixels.width() / mm.width() * 25.4)), MinSealDpi,
                             MaxSealDpi);
    const QImage drawn = RenderSealImage(seal, options);
    if (drawn.isNull())
        return {};
    return drawn.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QString EdgeName(pdf::AcrossEdge edge) {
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
