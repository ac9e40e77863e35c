/*
 * Converts between preview pixels, seal positions in millimetres and the texts kept in the
 * settings file. Moves by key or drag end in ClampToPage, while LandsAt and PositionOf translate
 * between a top-left corner and distances from a chosen page corner. ReadRemembered and
 * StoreRemembered pass the choice through the text functions, so writer and parser must change
 * together. No state is kept between calls: page, seal and scale come in as arguments, with
 * lengths in millimetres.
 */
#include "placement.h"

#include "ini_document.h"
#include "settings_host.h"
#include "settings_keys.h"
#include "worker_protocol.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace sealora::pdfwindow {

namespace {

// The upper bound is held at 0 when the seal is larger than the page, because std::clamp needs its
// low bound not above its high one. On a 210 mm page a 30 mm seal can start at 180 at most, so 200
// becomes 180.
double KeptWithin(double value, double pageExtent, double sealExtent) {
    const double high = std::max(0.0, pageExtent - sealExtent);
    // NaN would pass through std::clamp unchanged; infinities also go to 0 here, not to the far
    // edge.
    if (!std::isfinite(value))
        return 0;
    return std::clamp(value, 0.0, high);
}

// Millimetres as the number boxes show them: to the hundredth, without
// trailing zeros, so that the file reads back what it was given.
QString MmText(double mm) {
    // The fixed two decimals guarantee a point, which stops the zero stripping: 100.00 becomes
    // "100" and not "1", and 15.50 becomes "15.5".
    QString text = QString::number(std::round(mm * 100) / 100, 'f', 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // A tiny negative such as -0.001 can round to minus zero, and in a position text a leading
    // minus means the far edge.
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

} // namespace

PreviewScale PreviewScale::Fitting(double pageWidthMm, double pageHeightMm, int widthPx,
                                   int heightPx) {
    // The negated comparisons also catch NaN, which `<= 0` would let through.
    if (!(pageWidthMm > 0) || !(pageHeightMm > 0) || widthPx <= 0 || heightPx <= 0)
        return {1};
    // The tighter side decides: a 210 x 297 page in 800 x 600 pixels gives min(3.81, 2.02), so
    // 2.02 pixels a millimetre, below both caps.
    const double zoom = std::min(widthPx / pageWidthMm, heightPx / pageHeightMm);
    const double largest = MaxPreviewSide / std::max(pageWidthMm, pageHeightMm);
    return {std::min({zoom, largest, MaxPixelsPerMm})};
}

// The factor is relative to this scale: at 2.02 pixels a millimetre an A4 page has 8 / 2.02, about
// 3.96, left. The result is never below 1, which keeps the bounds of the clamp in Zoomed in order.
double PreviewScale::MaxZoom(double pageWidthMm, double pageHeightMm) const {
    if (!(pageWidthMm > 0) || !(pageHeightMm > 0) || !(pixelsPerMm > 0))
        return 1;
    const double largest = MaxPreviewSide / std::max(pageWidthMm, pageHeightMm);
    return std::max(1.0, std::min(largest, MaxPixelsPerMm) / pixelsPerMm);
}

// The factor multiplies this scale, so calling it on an already zoomed scale compounds. A factor
// that is not finite leaves the zoom as it is.
PreviewScale PreviewScale::Zoomed(double factor, double pageWidthMm, double pageHeightMm) const {
    const double kept = std::isfinite(factor) ? factor : 1;
    return {pixelsPerMm * std::clamp(kept, 1.0, MaxZoom(pageWidthMm, pageHeightMm))};
}

pdf::SeenPoint ClampToPage(pdf::SeenPoint topLeft, SizeMm page, SizeMm seal) {
    return {KeptWithin(topLeft.xMm, page.width, seal.width),
            KeptWithin(topLeft.yMm, page.height, seal.height)};
}

pdf::SeenPoint Nudge(pdf::SeenPoint topLeft, Direction direction, bool shift, SizeMm page,
                     SizeMm seal) {
    const double step = shift ? ShiftNudgeMm : NudgeMm;
    switch (direction) {
    case Direction::Left:
        topLeft.xMm -= step;
        break;
    case Direction::Right:
        topLeft.xMm += step;
        break;
    case Direction::Up:
        topLeft.yMm -= step;
        break;
    case Direction::Down:
        topLeft.yMm += step;
        break;
    }
    // Clamping after the step shortens it at an edge: from 0.3 mm, a 0.5 mm step left ends at 0.
    return ClampToPage(topLeft, page, seal);
}

// The travel counts from the start of the drag, not from the previous move, so clamped
// intermediate results must not be fed back as the start. At 2 pixels a millimetre, 40 pixels move
// the seal 20 mm.
pdf::SeenPoint Dragged(pdf::SeenPoint startTopLeft, QPointF travelPx, const PreviewScale& scale,
                       SizeMm page, SizeMm seal) {
    return ClampToPage(
        {startTopLeft.xMm + scale.toMm(travelPx.x()), startTopLeft.yMm + scale.toMm(travelPx.y())},
        page, seal);
}

Corner CornerOf(const pdf::SealPosition& position) {
    if (position.y.fromFarEdge)
        return position.x.fromFarEdge ? Corner::BottomRight : Corner::BottomLeft;
    return position.x.fromFarEdge ? Corner::TopRight : Corner::TopLeft;
}

pdf::SealPosition MeasuredFrom(Corner corner, double xMm, double yMm) {
    const bool right = corner == Corner::TopRight || corner == Corner::BottomRight;
    const bool bottom = corner == Corner::BottomRight || corner == Corner::BottomLeft;
    return {{xMm, right}, {yMm, bottom}};
}

// From a far edge the seal's own size comes off too: 15 mm from the right of a 210 mm page puts a
// 30 mm seal at 165. The result is left unclamped, so that FitsOn can still tell a position off
// the page.
pdf::SeenPoint LandsAt(const pdf::SealPosition& position, SizeMm page, SizeMm seal) {
    return {position.x.fromFarEdge ? page.width - position.x.mm - seal.width : position.x.mm,
            position.y.fromFarEdge ? page.height - position.y.mm - seal.height : position.y.mm};
}

// The inverse of LandsAt for a seal on the page: 210 - 30 - 165 gives 15 again.
pdf::SealPosition PositionOf(pdf::SeenPoint topLeft, Corner corner, SizeMm page, SizeMm seal) {
    // Only the edge flags of this value are used; the zero distances are placeholders.
    const pdf::SealPosition edges = MeasuredFrom(corner, 0, 0);
    const double x = edges.x.fromFarEdge ? page.width - seal.width - topLeft.xMm : topLeft.xMm;
    const double y = edges.y.fromFarEdge ? page.height - seal.height - topLeft.yMm : topLeft.yMm;
    // A seal larger than the page sits at its top-left corner, which from a
    // far edge is no distance at all.
    return MeasuredFrom(corner, std::max(0.0, x), std::max(0.0, y));
}

bool FitsOn(pdf::SeenPoint topLeft, SizeMm page, SizeMm seal) {
    // The pdf layer's slack for rounding (pdf::FitsOnPage).
    constexpr double Slack = 0.01;
    // A NaN coordinate fails these comparisons and so counts as not fitting.
    return topLeft.xMm >= -Slack && topLeft.yMm >= -Slack &&
           topLeft.xMm + seal.width <= page.width + Slack &&
           topLeft.yMm + seal.height <= page.height + Slack;
}

pdf::PageSelection ToSelection(const PagesWanted& wanted, int currentPage) {
    using Kind = pdf::PageSelection::Kind;
    switch (wanted.choice) {
    case PageChoice::ThisPage:
        return {Kind::Range, currentPage, currentPage};
    case PageChoice::First:
        return {Kind::Range, 1, 1};
    case PageChoice::Last:
        return {Kind::Last, 1, 1};
    case PageChoice::All:
        return {Kind::All, 1, 1};
    case PageChoice::Range:
        break;
    }
    // Bounds given in reverse are swapped, so 7 and 3 select pages 3 to 7. Neither is checked
    // against the document's page count, which is not passed in.
    const int low = std::min(wanted.rangeFirst, wanted.rangeLast);
    const int high = std::max(wanted.rangeFirst, wanted.rangeLast);
    return {Kind::Range, low, high};
}

QString DefaultOutputPath(const QString& inputPath) {
    const QFileInfo info(inputPath);
    QString name = info.fileName();
    // The length check keeps a file named just ".pdf" from losing its whole name. The match
    // ignores case, so "a.PDF" becomes "a_押印.pdf".
    if (name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) && name.size() > 4)
        name.chop(4);
    return info.absoluteDir().filePath(name + QStringLiteral("_押印.pdf"));
}

QString PositionText(const pdf::SealPosition& position) {
    const auto offset = [](const pdf::EdgeOffset& edge) {
        // The sign comes from the edge flag and not from the number, so a distance of 0 from a far
        // edge is still written "-0". The default position reads "-15,15".
        return (edge.fromFarEdge ? QStringLiteral("-") : QString()) + MmText(edge.mm);
    };
    return offset(position.x) + QLatin1Char(',') + offset(position.y);
}

QString PagesText(const PagesWanted& pages) {
    switch (pages.choice) {
    case PageChoice::ThisPage:
        return QStringLiteral("this");
    case PageChoice::First:
        return QStringLiteral("first");
    case PageChoice::Last:
        return QStringLiteral("last");
    case PageChoice::All:
        return QStringLiteral("all");
    case PageChoice::Range:
        break;
    }
    return QStringLiteral("%1-%2").arg(pages.rangeFirst).arg(pages.rangeLast);
}

std::optional<pdf::SealPosition> ParsePositionText(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2)
        return std::nullopt;
    // Trimming each part accepts spaces around the comma, as in "-15 , 15"; whether the parts are
    // valid numbers is left to the pdf layer's parser.
    return pdf::ParseSealPosition(parts[0].trimmed() + QLatin1Char(',') + parts[1].trimmed());
}

std::optional<PagesWanted> ParsePagesText(const QString& text) {
    const QString t = text.trimmed();
    if (t == QLatin1String("this"))
        return PagesWanted{PageChoice::ThisPage};
    if (t == QLatin1String("first"))
        return PagesWanted{PageChoice::First};
    if (t == QLatin1String("last"))
        return PagesWanted{PageChoice::Last};
    if (t == QLatin1String("all"))
        return PagesWanted{PageChoice::All};
    // Nine digits at most keep both numbers within a 32-bit int, so toInt cannot overflow.
    static const QRegularExpression range(QStringLiteral("^([0-9]{1,9})-([0-9]{1,9})$"));
    const QRegularExpressionMatch match = range.match(t);
    if (!match.hasMatch())
        return std::nullopt;
    const int first = match.captured(1).toInt();
    const int last = match.captured(2).toInt();
    // A reversed range such as "5-3" is refused here, whereas ToSelection would swap it.
    if (first < 1 || last < first)
        return std::nullopt;
    return PagesWanted{PageChoice::Range, first, last};
}

Remembered ReadRemembered(const QString& settingsPath) {
    Remembered remembered;
    try {
        const std::optional<IniDocument> doc = IniDocument::Read(settingsPath);
        if (!doc)
            return remembered;
        // Each key is parsed on its own, so an unreadable position does not cost the remembered
        // pages, nor the other way round.
        if (const auto text = doc->Value(keys::SectionPar, keys::KeyPdfSealPosition))
            if (const auto position = ParsePositionText(*text))
                remembered.position = *position;
        if (const auto text = doc->Value(keys::SectionPar, keys::KeyPdfSealPages))
            if (const auto pages = ParsePagesText(*text))
                remembered.pages = *pages;
    } catch (const SettingsError&) {
    }
    return remembered;
}

bool StoreRemembered(const QString& settingsPath, const Remembered& remembered) {
    const QString position = PositionText(remembered.position);
    const QString pages = PagesText(remembered.pages);
    try {
        IniDocument doc = IniDocument::ReadForWriting(settingsPath);
        // Comparing the texts skips the write when nothing visible changed: 15.001 and 15 both
        // read "15".
        if (doc.Value(keys::SectionPar, keys::KeyPdfSealPosition) == position &&
            doc.Value(keys::SectionPar, keys::KeyPdfSealPages) == pages)
            return true;
        // Both keys are set before the single Commit, so that they reach the file together.
        doc.SetValue(keys::SectionPar, keys::KeyPdfSealPosition, position);
        doc.SetValue(keys::SectionPar, keys::KeyPdfSealPages, pages);
        doc.Commit(settingsPath);
        return true;
    } catch (const SettingsError&) {
        return false;
    }
}

} // namespace sealora::pdfwindow
