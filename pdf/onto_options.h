#pragma once

// The choices of a seal onto a PDF as the command line gives them: which
// pages, where on them, and the file's password.

#include "page_geometry.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace sealora::pdf {

// "N", "N-M", "first", "last" or "all"; page numbers count from 1.
struct PageSelection {
    enum class Kind { Range, Last, All };
    Kind kind = Kind::Range;
    long long first = 1;
    long long last = 1;
};

std::optional<PageSelection> ParsePageSelection(QStringView text);

// The first and last page (from 1) the selection names in a document of
// `pageCount` pages; nullopt when it names a page the document lacks.
struct PageSpan {
    int first = 1;
    int last = 1;
};
std::optional<PageSpan> ResolvePages(const PageSelection& selection, int pageCount);

// "1,3,5-7,last": comma-separated parts, each what ParsePageSelection takes.
struct PageList {
    std::vector<PageSelection> parts;
};

std::optional<PageList> ParsePageList(QStringView text);
// The list as ParsePageList reads it back.
QString PageListText(const PageList& list);

// Sorted distinct page numbers from 1; nullopt when a part names a page the
// document lacks (then *missing, if given, is that page number).
std::optional<std::vector<int>> ResolvePageList(const PageList& list, int pageCount,
                                                long long* missing = nullptr);

enum class AcrossEdge { Right, Left, Top, Bottom };

// A seal across the joins of consecutive pages (契印).
struct AcrossPages {
    AcrossEdge edge = AcrossEdge::Right;
    // Only the odd pages carry slices (the fronts of double-sided sheets).
    bool oddOnly = false;
    // Along the edge, from the top (right or left edge) or from the left (top
    // or bottom edge) of the page as seen, to the seal's near side.
    double offsetMm = 0;
    // The part of the seal's width (or height) on the first page of a join.
    double firstShare = 1.0 / 3;
};

// The seal's position seen from the top-left corner of the page: "X,Y" in
// millimetres, a negative number measuring from the right or bottom edge to
// the seal's right or bottom edge ("-0" is the far edge itself).
struct SealPosition {
    EdgeOffset x{15, true};
    EdgeOffset y{15, false};
};

// The largest distance accepted, far beyond any printed page.
constexpr double MaxOffsetMm = 100000;

std::optional<SealPosition> ParseSealPosition(QStringView text);

// The password in a file: its first line, without the line break. Files
// over MaxPasswordFileSize are refused, as no password is that long.
constexpr qint64 MaxPasswordFileSize = 64 * 1024;

struct PasswordRead {
    std::optional<QByteArray> password;
    QString error; // English reason when there is no password
    int errorNumber = 0;
};
PasswordRead ReadPasswordFile(const QString& path);

} // namespace sealora::pdf
