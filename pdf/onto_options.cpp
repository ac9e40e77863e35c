/*
 * Turns the text of the page and position options into checked values, matches page choices
 * against a document's real page count, and reads a password from a file. Parsing and resolving
 * are separate steps, because "last", "all" and the upper limit of a range mean nothing until the
 * page count is known. A list is parsed part by part, each by the single-selection parser, and
 * resolved later into sorted page numbers. Bad text gives nullopt without a message; only the
 * password reader says why it failed.
 */
#include "onto_options.h"

#include "file_descriptor.h"
#include "native_name.h"

#include <QRegularExpression>
#include <QStringList>

#include <cerrno>
#include <cmath>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sealora::pdf {

namespace {

// A page number: digits only, no sign, no spaces, not zero.
std::optional<long long> PageNumber(QStringView text) {
    // Eighteen digits always fit in a long long, whose limit has nineteen, so the conversion below
    // cannot overflow.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    for (QChar ch : text)
        if (ch < u'0' || ch > u'9')
            return std::nullopt;
    bool ok = false;
    const long long number = text.toLongLong(&ok);
    if (!ok || number < 1)
        return std::nullopt;
    return number;
}

std::optional<EdgeOffset> Offset(QStringView text) {
    static const QRegularExpression number(QStringLiteral(R"(^[+-]?(\d+(\.\d*)?|\.\d+)$)"));
    if (!number.match(text.toString()).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::abs(value) > MaxOffsetMm)
        return std::nullopt;
    // The sign is taken from the text, since -0.0 compares equal to zero: "-0" becomes 0 mm from
    // the far edge, "-12.5" becomes 12.5 mm from it.
    return EdgeOffset{std::abs(value), text.startsWith(u'-')};
}

} // namespace

std::optional<PageSelection> ParsePageSelection(QStringView text) {
    // "first" needs no kind of its own: it is the range 1-1, whatever the document.
    if (text == u"first")
        return PageSelection{PageSelection::Kind::Range, 1, 1};
    if (text == u"last")
        return PageSelection{PageSelection::Kind::Last, 0, 0};
    if (text == u"all")
        return PageSelection{PageSelection::Kind::All, 0, 0};
    const qsizetype dash = text.indexOf(u'-');
    if (dash < 0) {
        const std::optional<long long> page = PageNumber(text);
        if (!page)
            return std::nullopt;
        return PageSelection{PageSelection::Kind::Range, *page, *page};
    }
    // Only the first dash splits, so "-5" and "3-" leave an empty side and "3--5" leaves "-5";
    // PageNumber refuses each of them.
    const std::optional<long long> first = PageNumber(text.first(dash));
    const std::optional<long long> last = PageNumber(text.sliced(dash + 1));
    if (!first || !last || *first > *last)
        return std::nullopt;
    return PageSelection{PageSelection::Kind::Range, *first, *last};
}

std::optional<PageSpan> ResolvePages(const PageSelection& selection, int pageCount) {
    if (pageCount < 1)
        return std::nullopt;
    switch (selection.kind) {
    case PageSelection::Kind::Last:
        return PageSpan{pageCount, pageCount};
    case PageSelection::Kind::All:
        return PageSpan{1, pageCount};
    case PageSelection::Kind::Range:
        break;
    }
    // A range past the end is refused, not clipped: 5-7 fails in a six-page document. The same
    // test keeps both numbers within int for the casts below.
    if (selection.first < 1 || selection.last < selection.first || selection.last > pageCount)
        return std::nullopt;
    return PageSpan{int(selection.first), int(selection.last)};
}

std::optional<PageList> ParsePageList(QStringView text) {
    PageList list;
    // Empty parts are kept by the split, so "", "1,,3" and a trailing comma all fail, and a list
    // that is returned has at least one part.
    for (QStringView part : text.split(u',')) {
        const std::optional<PageSelection> selection = ParsePageSelection(part);
        if (!selection)
            return std::nullopt;
        list.parts.push_back(*selection);
    }
    return list;
}

QString PageListText(const PageList& list) {
    QStringList parts;
    for (const PageSelection& part : list.parts) {
        switch (part.kind) {
        case PageSelection::Kind::Last:
            parts << QStringLiteral("last");
            break;
        case PageSelection::Kind::All:
            parts << QStringLiteral("all");
            break;
        case PageSelection::Kind::Range:
            parts << (part.first == part.last
                          ? QString::number(part.first)
                          : QStringLiteral("%1-%2").arg(part.first).arg(part.last));
            break;
        }
    }
    return parts.join(u',');
}

std::optional<std::vector<int>> ResolvePageList(const PageList& list, int pageCount,
                                                long long* missing) {
    if (pageCount < 1 || list.parts.empty())
        return std::nullopt;
    // One flag per page, with index 0 unused, removes duplicates and sorts at once: "5-7,1,6" in
    // ten pages gives 1, 5, 6, 7.
    std::vector<bool> chosen(size_t(pageCount) + 1, false);
    for (const PageSelection& part : list.parts) {
        const std::optional<PageSpan> span = ResolvePages(part, pageCount);
        if (!span) {
            // With at least one page, "last" and "all" always resolve, so a failing part is a
            // range. Its upper end is reported: 7 for 5-7 in six pages.
            if (missing)
                *missing = part.last;
            return std::nullopt;
        }
        for (int page = span->first; page <= span->last; ++page)
            chosen[size_t(page)] = true;
    }
    std::vector<int> pages;
    for (int page = 1; page <= pageCount; ++page)
        if (chosen[size_t(page)])
            pages.push_back(page);
    return pages;
}

std::optional<SealPosition> ParseSealPosition(QStringView text) {
    const qsizetype comma = text.indexOf(u',');
    // Exactly one comma is required. "15,-0" puts the seal 15 mm from the left edge and flush with
    // the bottom one.
    if (comma < 0 || text.indexOf(u',', comma + 1) >= 0)
        return std::nullopt;
    const std::optional<EdgeOffset> x = Offset(text.first(comma));
    const std::optional<EdgeOffset> y = Offset(text.sliced(comma + 1));
    if (!x || !y)
        return std::nullopt;
    return SealPosition{*x, *y};
}

PasswordRead ReadPasswordFile(const QString& path) {
    PasswordRead result;
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe; the
    // regular file test below then refuses it.
    const FileDescriptor fd(
        ::open(NativeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) {
        result.errorNumber = errno;
        return result;
    }
    struct stat node {};
    // Asked of the open descriptor, not of the path, so the type and size belong to the very file
    // that is read.
    if (::fstat(fd.get(), &node) != 0) {
        result.errorNumber = errno;
        return result;
    }
    if (!S_ISREG(node.st_mode)) {
        result.error = QStringLiteral("not a regular file");
        return result;
    }
    if (node.st_size > MaxPasswordFileSize) {
        result.error = QStringLiteral("larger than %1 kB").arg(MaxPasswordFileSize / 1024);
        return result;
    }
    QByteArray bytes(qsizetype(node.st_size), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd.get(), bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            result.errorNumber = errno;
            return result;
        }
        // The file became shorter since fstat. The truncate below drops the rest of the buffer,
        // which was never initialised.
        if (got == 0)
            break;
        filled += got;
    }
    bytes.truncate(filled);
    const qsizetype end = bytes.indexOf('\n');
    if (end >= 0)
        bytes.truncate(end);
    // Handles files with CRLF line ends: "abc\r\n" gives "abc". An empty file, or an empty first
    // line, gives an empty password, which still counts as one.
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    result.password = bytes;
    return result;
}

} // namespace sealora::pdf
