#pragma once

// The seals of one save as the PDF window edits them, kept apart from any
// widget: each seal with its own place and pages, or across the joins of
// consecutive pages (契印), and where each shows on the page in view. An
// office puts the 角印 on the issuer's name of the first page and the 日付印
// in the 受領 box of the last, or a 契印 over every join of a contract, in
// one save.

#include "onto_options.h"
#include "placement.h"
#include "seal_export.h"
#include "seal_onto_pdf.h"

#include <QDate>
#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace sealora::pdfwindow {

// One seal of the save.
struct PlacedSeal {
    QString label; // as the window lists it: "角印", "日付印", a file's name
    pdf::SealDrawing drawing;
    pdf::SealPosition position; // from a corner of the page as seen
    PagesWanted pages;
    std::optional<pdf::AcrossPages> across; // set: a 契印 over the joins of `pages`

    SizeMm size() const { return {drawing.widthMm, drawing.heightMm}; }
};

// What the pdf layer takes for `seal`; `currentPage` counts from 1.
pdf::SealUse ToSealUse(const PlacedSeal& seal, int currentPage);

// The pages from 1 that `wanted` names in a document of `pageCount` pages.
std::vector<int> WantedPages(const PagesWanted& wanted, int currentPage, int pageCount);

// One slice of a seal on one page, in millimetres: `part` is the piece of
// the seal's drawing (from its top-left corner) that shows, `onPage` where
// it lies on the page as seen (from the page's top-left corner).
struct SealSlice {
    QRectF part;
    QRectF onPage;
};

// The slices of a 契印 on `page` (from 1) as the pdf layer cuts them
// (pdf::SliceAcross): `pages` are the pages it joins before the odd pages
// are picked, `views` every page of the document, `inkMm` the ink within
// the drawing of `seal`'s size. Empty for a page no join touches, and for a
// 契印 the pdf layer refuses (too few pages, a slice off its page): then
// `problem`, when given, says why as the window shows it.
std::vector<SealSlice> AcrossSlices(const pdf::AcrossPages& across, const std::vector<int>& pages,
                                    int page, const std::vector<pdf::PageView>& views, SizeMm seal,
                                    QRectF inkMm, QString* problem = nullptr);

// The part of `image` that holds ink (alpha above a faint edge), as a
// share of its width and height; the whole image when it holds none.
QRectF InkShare(const QImage& image);

// A seal to add, read from a settings file without touching it: the seal of
// `kind` from the current settings (STAMP.INI), or the seal a saved copy
// (*.STP) chose when `kind` is nullopt. A file whose start-up password
// check is on gives no seal: using it would pass by its password.
struct MadeSeal {
    std::optional<PlacedSeal> placed; // nullopt: `problem` says why
    SealToDraw toDraw;
    QString problem;
    bool guarded = false;
};
MadeSeal MakeSeal(const QString& settingsPath, std::optional<SealKind> kind, QDate today);

// The seal's ink alone at `pixels`, for the preview.
QImage SealPreviewImage(const SealToDraw& seal, QSize pixels);

// The texts the window gives a 契印's edge, in the order of AcrossEdge.
QString EdgeName(pdf::AcrossEdge edge);

} // namespace sealora::pdfwindow
