#pragma once

#include "ledger.h"
#include "ledger_csv.h"

#include <QDialog>
#include <QString>

#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;

namespace sealora {

// "押印記録...": the ledger as a table, newest last, narrowed by a day range
// and a kind, written out as CSV for Excel; the line where the chain breaks
// is said above the table. The ledger is read once, when the window opens.
class LedgerWindow : public QDialog {
    Q_OBJECT

public:
    explicit LedgerWindow(const QString& ledgerPath, QWidget* parent = nullptr);

    QDateEdit* From = nullptr;
    QDateEdit* To = nullptr;
    QComboBox* Kind = nullptr; // すべて, 角印, 丸印, 日付印
    QLabel* Status = nullptr;
    QTableWidget* Table = nullptr;
    QPushButton* Export = nullptr; // CSVに書き出す...
    QPushButton* Close = nullptr;

    // The entries the table shows now.
    const std::vector<ledger::Entry>& Shown() const { return shown_; }
    void ApplyFilter();
    void ExportClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    ledger::Filter CurrentFilter() const;

    std::vector<ledger::Entry> all_;
    std::vector<ledger::Entry> shown_;
};

} // namespace sealora
