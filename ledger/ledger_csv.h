#pragma once

#include "ledger.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace sealora::ledger {

// The window's filter: a day range (either end open) and a kind (empty: all).
struct Filter {
    QDate from;
    QDate to;
    QString kind;
    bool accepts(const Entry& entry) const;
};

// The columns the window and the CSV show, in their order.
QStringList ColumnTitles(); // 日時, 種類, 操作, ファイル, 理由, 利用者
QStringList Columns(const Entry& entry);
// 2027-01-04 14:05:09 in the entry's own offset.
QString TimeText(const QDateTime& time);

// The entries as a CSV file Excel opens as it is: UTF-8 with a byte-order
// mark, CR LF line ends, every field quoted as RFC 4180 has it (a quote is
// doubled), the column titles first.
QByteArray ToCsv(const std::vector<Entry>& entries);

} // namespace sealora::ledger
