/*
 * Turns answers, page outlines, seal lists and stamped documents into bytes and back for the pipe
 * between the PDF window and its worker. Each encoder has a decoder that relies on the same field
 * order and separators, so the two must change together. Numbers and text go in newline-ended
 * lines, and PDF bytes follow them raw. A decoder returns nullopt at the first thing it cannot
 * accept and never a partial result. An exception crosses as a WorkerAnswer: RefusalOf builds it,
 * and ThrowRefusal raises the matching exception again on the other side.
 */
#include "worker_protocol.h"

#include <QList>

#include <cmath>

namespace sealora::pdfwindow {

namespace {

// Indexed by WorkerAnswer::Status in both directions, so the words must stay in the enum's order:
// "locked" is entry 4 because Locked is 4.
constexpr const char* StatusWords[] = {"ok", "password-missing", "password-wrong", "refused",
                                       "locked"};

// 17 significant digits bring a double back exactly. The text holds no space or comma, which the
// lines use as separators.
QByteArray Number(double value) {
    return QByteArray::number(value, 'g', 17);
}

std::optional<double> Real(const QByteArray& text, double low, double high) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<bool> Flag(const QByteArray& text) {
    if (text == "0" || text == "1")
        return text == "1";
    return std::nullopt;
}

std::optional<pdf::AcrossPages> Across(const QByteArray& text) {
    const QList<QByteArray> fields = text.split(',');
    if (fields.size() != 4)
        return std::nullopt;
    const std::optional<double> edge = Real(fields[0], 0, 3);
    const std::optional<bool> oddOnly = Flag(fields[1]);
    const std::optional<double> offset = Real(fields[2], -pdf::MaxOffsetMm, pdf::MaxOffsetMm);
    const std::optional<double> share = Real(fields[3], -1, 2);
    // The edge is read as a double, so a fraction such as 1.5 is turned away here, before the cast
    // to AcrossEdge.
    if (!edge || *edge != std::floor(*edge) || !oddOnly || !offset || !share)
        return std::nullopt;
    return pdf::AcrossPages{pdf::AcrossEdge(int(*edge)), *oddOnly, *offset, *share};
}

} // namespace

QByteArray EncodeAnswer(const WorkerAnswer& answer) {
    QByteArray bytes = StatusWords[int(answer.status)];
    bytes += '\n';
    // Only an Ok answer sends its body; with any other status the body is dropped and the message
    // sent.
    bytes += answer.status == WorkerAnswer::Status::Ok ? answer.body : answer.message.toUtf8();
    return bytes;
}

std::optional<WorkerAnswer> DecodeAnswer(QByteArray bytes) {
    // Only the first newline separates, so a message or body may hold more of them. "locked\nabc"
    // splits at 6 into the word "locked" and the message "abc".
    const qsizetype newline = bytes.indexOf('\n');
    if (newline < 0)
        return std::nullopt;
    const QByteArray word = bytes.left(newline);
    for (int status = 0; status < int(std::size(StatusWords)); ++status)
        if (word == StatusWords[status]) {
            WorkerAnswer answer;
            answer.status = WorkerAnswer::Status(status);
            // The body may be a whole document: moved, not copied.
            if (answer.status == WorkerAnswer::Status::Ok)
                answer.body = std::move(bytes.remove(0, newline + 1));
            else
                answer.message = QString::fromUtf8(bytes.mid(newline + 1));
            return answer;
        }
    return std::nullopt;
}

WorkerAnswer RefusalOf(const pdf::PdfStampError& error) {
    WorkerAnswer answer;
    answer.message = error.message();
    answer.status = WorkerAnswer::Status::Refused;
    // Tells the kinds apart by the error's dynamic type, so `error` must arrive by reference,
    // unsliced. Any other PdfStampError stays Refused.
    if (const auto* password = dynamic_cast<const pdf::PdfPasswordError*>(&error))
        answer.status = password->wrong() ? WorkerAnswer::Status::PasswordWrong
                                          : WorkerAnswer::Status::PasswordMissing;
    else if (dynamic_cast<const pdf::PdfLockedError*>(&error))
        answer.status = WorkerAnswer::Status::Locked;
    return answer;
}

void ThrowRefusal(const WorkerAnswer& answer) {
    switch (answer.status) {
    case WorkerAnswer::Status::PasswordMissing:
    case WorkerAnswer::Status::PasswordWrong:
        throw pdf::PdfPasswordError(answer.message,
                                    answer.status == WorkerAnswer::Status::PasswordWrong);
    case WorkerAnswer::Status::Locked:
        throw pdf::PdfLockedError(answer.message);
    // Ok leaves the switch for the throw below as well: the function is declared noreturn and must
    // not return for any status.
    case WorkerAnswer::Status::Ok:
    case WorkerAnswer::Status::Refused:
        break;
    }
    throw pdf::PdfStampError(answer.message);
}

QByteArray EncodeOutline(const pdf::PdfOutline& outline) {
    QByteArray body;
    for (const pdf::PageView& page : outline.pages)
        body += Number(page.visible.left) + ' ' + Number(page.visible.bottom) + ' ' +
                Number(page.visible.right) + ' ' + Number(page.visible.top) + ' ' +
                QByteArray::number(page.rotation) + ' ' + Number(page.userUnit) + '\n';
    // The line is left out when no page is sealed. Pages 1 and 3 give "sealed 1 3".
    if (!outline.sealedPages.empty()) {
        body += "sealed";
        for (int page : outline.sealedPages)
            body += ' ' + QByteArray::number(page);
        body += '\n';
    }
    return body;
}

namespace {

// The "sealed" line's page numbers: ascending, each a page of the document.
bool ReadSealedPages(const QList<QByteArray>& fields, pdf::PdfOutline& outline) {
    // Field 0 is the word "sealed" itself.
    for (qsizetype i = 1; i < fields.size(); ++i) {
        bool ok = false;
        const int page = fields[i].toInt(&ok);
        // The strict order also refuses duplicates: in a document of 3 pages "sealed 1 3" passes,
        // "sealed 3 3" and "sealed 4" do not. The upper bound needs all pages to be read already.
        if (!ok || page < 1 || page > int(outline.pages.size()) ||
            (!outline.sealedPages.empty() && page <= outline.sealedPages.back()))
            return false;
        outline.sealedPages.push_back(page);
    }
    return true;
}

} // namespace

std::optional<pdf::PdfOutline> DecodeOutline(const QByteArray& body) {
    pdf::PdfOutline outline;
    for (const QByteArray& line : body.split('\n')) {
        // The newline that ends the last line leaves an empty piece after the split.
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.split(' ');
        // The last line, after every page.
        if (fields.front() == "sealed") {
            if (outline.pages.empty() || !outline.sealedPages.empty() ||
                !ReadSealedPages(fields, outline))
                return std::nullopt;
            continue;
        }
        // A page line after the sealed pages would make their range check out of date, so it is
        // refused.
        if (!outline.sealedPages.empty() || fields.size() != 6)
            return std::nullopt;
        double numbers[6];
        for (int i = 0; i < 6; ++i) {
            bool ok = false;
            numbers[i] = fields[i].toDouble(&ok);
            if (!ok || !std::isfinite(numbers[i]))
                return std::nullopt;
        }
        pdf::PageView page;
        page.visible = pdf::NormalizedBox(numbers[0], numbers[1], numbers[2], numbers[3]);
        page.rotation = pdf::NormalizedRotation((long long)(numbers[4]));
        page.userUnit = pdf::SaneUserUnit(numbers[5]);
        // One page without a visible area rejects the whole outline; skipping it would shift the
        // numbers of the pages after it.
        if (page.visible.empty())
            return std::nullopt;
        outline.pages.push_back(page);
    }
    if (outline.pages.empty())
        return std::nullopt;
    return outline;
}

QByteArray EncodeSeals(const std::vector<pdf::SealUse>& seals) {
    QByteArray bytes;
    for (const pdf::SealUse& use : seals) {
        // The page list must hold no space, since DecodeSeals splits the line at spaces and wants
        // exactly nine fields.
        bytes += pdf::PageListText(use.pages).toLatin1() + ' ' + Number(use.position.x.mm) + ' ' +
                 (use.position.x.fromFarEdge ? "1 " : "0 ") + Number(use.position.y.mm) + ' ' +
                 (use.position.y.fromFarEdge ? "1 " : "0 ") + Number(use.seal.widthMm) + ' ' +
                 Number(use.seal.heightMm) + ' ';
        if (use.across)
            bytes += QByteArray::number(int(use.across->edge)) + ',' +
                     (use.across->oddOnly ? "1," : "0,") + Number(use.across->offsetMm) + ',' +
                     Number(use.across->firstShare);
        else
            bytes += '-';
        // The size goes ahead of the PDF because its bytes may hold newlines, so no separator
        // could mark their end.
        bytes += ' ' + QByteArray::number(use.seal.pdf.size()) + '\n' + use.seal.pdf;
    }
    return bytes;
}

std::optional<std::vector<pdf::SealUse>> DecodeSeals(const QByteArray& bytes) {
    std::vector<pdf::SealUse> seals;
    // Start of the next seal's header line.
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype newline = bytes.indexOf('\n', at);
        if (newline < 0)
            return std::nullopt;
        const QList<QByteArray> fields = bytes.mid(at, newline - at).split(' ');
        if (fields.size() != 9)
            return std::nullopt;
        pdf::SealUse use;
        const std::optional<pdf::PageList> pages =
            pdf::ParsePageList(QString::fromLatin1(fields[0]));
        const std::optional<double> x = Real(fields[1], 0, pdf::MaxOffsetMm);
        const std::optional<bool> farX = Flag(fields[2]);
        const std::optional<double> y = Real(fields[3], 0, pdf::MaxOffsetMm);
        const std::optional<bool> farY = Flag(fields[4]);
        const std::optional<double> width = Real(fields[5], 0, pdf::MaxOffsetMm);
        const std::optional<double> height = Real(fields[6], 0, pdf::MaxOffsetMm);
        bool sizeOk = false;
        const qsizetype size = fields[8].toLongLong(&sizeOk);
        // Compares the size with what is left rather than adding it to a position, which a huge
        // size could overflow. With 131 bytes and the newline at 30, at most 100 are accepted.
        if (!pages || !x || !farX || !y || !farY || !width || !height || !sizeOk || size < 0 ||
            size > bytes.size() - newline - 1)
            return std::nullopt;
        if (fields[7] != "-") {
            use.across = Across(fields[7]);
            if (!use.across)
                return std::nullopt;
        }
        use.pages = *pages;
        use.position = {{*x, *farX}, {*y, *farY}};
        use.seal = {bytes.mid(newline + 1, size), *width, *height};
        seals.push_back(std::move(use));
        // Jumps over the PDF by its size, so its content is never searched for a header. It always
        // moves forward, which ends the loop.
        at = newline + 1 + size;
    }
    if (seals.empty())
        return std::nullopt;
    return seals;
}

QByteArray EncodeStamped(const pdf::StampedPdf& stamped) {
    QByteArray body = QByteArray::number(stamped.warnings.size()) + '\n';
    // A newline inside a warning becomes a space, as the decoder counts one line for each warning.
    for (const QString& warning : stamped.warnings)
        body += warning.toUtf8().replace('\n', ' ') + '\n';
    // The document needs no size: it is last and runs to the end.
    return body + stamped.bytes;
}

std::optional<pdf::StampedPdf> DecodeStamped(QByteArray body) {
    // `at` is the last newline consumed. For "1\nfoo\n%PDF" it starts at 1, the warning "foo"
    // moves it to 5, and removing 6 bytes leaves "%PDF".
    qsizetype at = body.indexOf('\n');
    bool ok = false;
    const int count = body.left(at).toInt(&ok);
    if (at < 0 || !ok || count < 0)
        return std::nullopt;
    pdf::StampedPdf stamped;
    for (int i = 0; i < count; ++i) {
        const qsizetype end = body.indexOf('\n', at + 1);
        if (end < 0)
            return std::nullopt;
        stamped.warnings << QString::fromUtf8(body.mid(at + 1, end - at - 1));
        at = end;
    }
    // Cuts the lines off in the buffer itself and moves it out, so the document is not held twice.
    stamped.bytes = std::move(body.remove(0, at + 1));
    return stamped;
}

} // namespace sealora::pdfwindow
