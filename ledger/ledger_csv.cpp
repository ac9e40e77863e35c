#include "ledger_csv.h"

#include <QFileInfo>

namespace sealora::ledger {

bool Filter::accepts(const Entry& entry) const {
    const QDate day = entry.time.date();
    if (from.isValid() && day < from)
        return false;
    if (to.isValid() && day > to)
        return false;
    return kind.isEmpty() || entry.kind == kind;
}

QStringList ColumnTitles() {
    return {QStringLiteral("日時"),     QStringLiteral("種類"), QStringLiteral("操作"),
            QStringLiteral("ファイル"), QStringLiteral("理由"), QStringLiteral("利用者")};
}

QString TimeText(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QStringList Columns(const Entry& entry) {
    return {TimeText(entry.time), entry.kind,   ActionText(entry.action),
            entry.file,           entry.reason, entry.user};
}

namespace {

// A field that Excel would read as a formula (a reason typed "=HYPERLINK(…)",
// a file named "+1.pdf") is written with a leading apostrophe, which Excel
// shows as text: the ledger's fields come from whoever typed them, and
// opening the export must not run anything.
bool ReadAsFormula(const QString& field) {
    return !field.isEmpty() && QStringView(u"=+-@\t\r").contains(field.front());
}

QByteArray Quoted(const QString& field) {
    QByteArray bytes = (ReadAsFormula(field) ? u'\'' + field : field).toUtf8();
    bytes.replace('"', "\"\"");
    return '"' + bytes + '"';
}

QByteArray Row(const QStringList& fields) {
    QByteArray row;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            row += ',';
        row += Quoted(fields[i]);
    }
    return row + "\r\n";
}

} // namespace

QByteArray ToCsv(const std::vector<Entry>& entries) {
    QByteArray csv("\xEF\xBB\xBF");
    csv += Row(ColumnTitles());
    for (const Entry& entry : entries)
        csv += Row(Columns(entry));
    return csv;
}

} // namespace sealora::ledger
