#include "worker_protocol.h"

#include <QList>

#include <cmath>

namespace sealora::pdfwindow {

namespace {

constexpr const char* StatusWords[] = {"ok",      "password-missing", "password-wrong",
                                       "refused", "locked"};

QByteArray Number(double value) {
    return QByteArray::number(value, 'g', 17);
}

} // namespace

QByteArray EncodeAnswer(const WorkerAnswer& answer) {
    QByteArray bytes = StatusWords[int(answer.status)];
    bytes += '\n';
    bytes += answer.status == WorkerAnswer::Status::Ok ? answer.body : answer.message.toUtf8();
    return bytes;
}

std::optional<WorkerAnswer> DecodeAnswer(QByteArray bytes) {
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
    return body;
}

std::optional<pdf::PdfOutline> DecodeOutline(const QByteArray& body) {
    pdf::PdfOutline outline;
    for (const QByteArray& line : body.split('\n')) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 6)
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
        if (page.visible.empty())
            return std::nullopt;
        outline.pages.push_back(page);
    }
    if (outline.pages.empty())
        return std::nullopt;
    return outline;
}

QByteArray EncodeStamped(const pdf::StampedPdf& stamped) {
    QByteArray body = QByteArray::number(stamped.warnings.size()) + '\n';
    for (const QString& warning : stamped.warnings)
        body += warning.toUtf8().replace('\n', ' ') + '\n';
    return body + stamped.bytes;
}

std::optional<pdf::StampedPdf> DecodeStamped(QByteArray body) {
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
    stamped.bytes = std::move(body.remove(0, at + 1));
    return stamped;
}

} // namespace sealora::pdfwindow
