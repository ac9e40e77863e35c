/*
 * Fills a table from the ledger's entries and keeps it, the filter fields and the export in step.
 * The constructor copies the entries into all_, which nothing here changes afterwards. A change of
 * either date or of the kind runs ApplyFilter, which rebuilds shown_ from all_ and then the rows
 * from shown_. ExportClick writes shown_, so the CSV holds the entries that pass the current
 * filter.
 */
#include "ledger_window.h"

#include "button_keys.h"
#include "dialog_folder.h"
#include "dialogs.h"
#include "file_replace.h"
#include "handler_guard.h"
#include "ledger_texts.h"
#include "qt_dialogs.h"
#include "window_texts.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace sealora {
namespace {

QString T(const char* utf8) {
    return QString::fromUtf8(utf8);
}

} // namespace

LedgerWindow::LedgerWindow(const QString& ledgerPath, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("LedgerWindow"));
    setWindowTitle(T(text::LedgerWindowCaption));
    setModal(true);
    resize(760, 440);

    Status = new QLabel(this);
    Status->setObjectName(QStringLiteral("Status"));
    Status->setWordWrap(true);
    // Both dates start as today, so a ledger with no entries still gives the date fields a valid
    // range.
    QDate first = QDate::currentDate();
    QDate last = first;
    try {
        const ledger::Contents contents = ledger::Read(ledgerPath);
        for (const auto& [line, entry] : contents.entries)
            all_.push_back(entry);
        // A broken chain does not empty the window: the entries handed back with it are already in
        // all_ and are listed under the red message.
        if (contents.broken) {
            Status->setText(T(text::LedgerBroken).arg(contents.broken->message(true)));
            Status->setStyleSheet(QStringLiteral("color: #c00000;"));
        } else {
            Status->setText(T(text::LedgerWhole).arg(all_.size()));
        }
    } catch (const ledger::LedgerError& error) {
        // Read threw before the loop ran, so all_ is empty; the window still opens, with the
        // reason in red, no rows and the export disabled.
        Status->setText(error.japanese());
        Status->setStyleSheet(QStringLiteral("color: #c00000;"));
    }
    // Widens the range from today to cover every entry's day. Entries from 2024/03/01 to
    // 2024/05/10, opened on 2024/06/01, give 2024/03/01 to 2024/06/01; an entry dated after today
    // moves the end later still.
    if (!all_.empty()) {
        first = std::min(first, all_.front().time.date());
        for (const ledger::Entry& entry : all_) {
            first = std::min(first, entry.time.date());
            last = std::max(last, entry.time.date());
        }
    }

    const auto dateEdit = [this](const QDate& date, const char* name) {
        auto* edit = new QDateEdit(date, this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
        // The date was set by the constructor above, before this connection, so ApplyFilter does
        // not run while the other widgets are still null.
        connect(edit, &QDateEdit::dateChanged, this, [this] { ApplyFilter(); });
        return edit;
    };
    From = dateEdit(first, "From");
    To = dateEdit(last, "To");
    Kind = new QComboBox(this);
    Kind->setObjectName(QStringLiteral("Kind"));
    Kind->addItems({T(text::LedgerAllKinds), QStringLiteral("角印"), QStringLiteral("丸印"),
                    QStringLiteral("日付印")});
    // Connected after addItems, because adding the first item to an empty combo box already
    // changes its index, and ApplyFilter would then use Table before it is made.
    connect(Kind, &QComboBox::currentIndexChanged, this, [this] { ApplyFilter(); });

    Table = new QTableWidget(0, int(ledger::ColumnTitles().size()), this);
    Table->setObjectName(QStringLiteral("Table"));
    Table->setHorizontalHeaderLabels(ledger::ColumnTitles());
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->verticalHeader()->setVisible(false);
    Table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    Table->horizontalHeader()->setStretchLastSection(true);

    Export = new QPushButton(T(text::LedgerExport), this);
    Export->setObjectName(QStringLiteral("Export"));
    connect(Export, &QPushButton::clicked, this, [this] { ExportClick(); });
    Close = new QPushButton(T(text::LedgerClose), this);
    Close->setObjectName(QStringLiteral("Close"));
    Close->setDefault(true);
    connect(Close, &QPushButton::clicked, this, &QDialog::accept);

    // The two rows have no parent yet; the addLayout calls below hand them to the window's layout,
    // which then owns them.
    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(T(text::LedgerFrom), this));
    filters->addWidget(From);
    filters->addWidget(new QLabel(T(text::LedgerTo), this));
    filters->addWidget(To);
    filters->addSpacing(16);
    filters->addWidget(new QLabel(T(text::LedgerKind), this));
    filters->addWidget(Kind);
    filters->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Export);
    buttons->addStretch(1);
    buttons->addWidget(Close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(Status);
    layout->addWidget(Table, 1);
    layout->addLayout(buttons);
    PressFocusedButtonOnEnter(*this);
    // The first fill comes last: it reads From, To and Kind and writes to Table and Export, so all
    // five must exist.
    ApplyFilter();
}

ledger::Filter LedgerWindow::CurrentFilter() const {
    ledger::Filter filter;
    filter.from = From->date();
    filter.to = To->date();
    // Index 0 is the entry for all kinds and leaves filter.kind as it was constructed. For the
    // others the text shown is itself the value filtered by, so rewording an item changes what it
    // matches.
    if (Kind->currentIndex() > 0)
        filter.kind = Kind->currentText();
    return filter;
}

// Keeps the order of all_, and row n of the table is shown_[n].
void LedgerWindow::ApplyFilter() {
    const ledger::Filter filter = CurrentFilter();
    shown_.clear();
    for (const ledger::Entry& entry : all_)
        if (filter.accepts(entry))
            shown_.push_back(entry);
    Table->setRowCount(int(shown_.size()));
    for (int row = 0; row < int(shown_.size()); ++row) {
        const QStringList columns = ledger::Columns(shown_[size_t(row)]);
        for (int column = 0; column < columns.size(); ++column) {
            // The file's name fits the column; its whole path is the tip.
            const QString& full = columns[column];
            auto* item = new QTableWidgetItem(
                column == 3 && !full.isEmpty() ? QFileInfo(full).fileName() : full);
            if (column == 3)
                item->setToolTip(QDir::toNativeSeparators(full));
            // The table owns the item and deletes the one it replaces; rows beyond the new count
            // went with setRowCount.
            Table->setItem(row, column, item);
        }
    }
    Table->resizeColumnsToContents();
    Export->setEnabled(!shown_.empty());
}

void LedgerWindow::ExportClick() {
    Dialogs::FileRequest request;
    request.caption = T(text::LedgerExportCaption);
    request.filter = T(text::LedgerExportFilter);
    request.fileName = T(text::LedgerExportName);
    request.folder = DialogSaveFolder(std::nullopt, CurrentDialogFolderEnvironment());
    const std::optional<QString> chosen = dialogs().GetSaveFileName(this, request);
    if (!chosen || chosen->isEmpty())
        return;
    QString target = *chosen;
    // The ending is compared without regard to case: "a.CSV" stays, while "a.txt" becomes
    // "a.txt.csv".
    if (!target.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        target += QStringLiteral(".csv");
    // Asked about the final name, since the ending added above can make it a different file from
    // the one picked.
    if (QFileInfo::exists(target) &&
        !dialogs().ConfirmOkCancel(this, T(text::OverwriteQuestion), T(text::OverwriteCaption)))
        return;
    // The CSV text is built inside the guarded call too, not only written there.
    RunGuarded(this,
               [&] { ReplaceFileAtomically(target, ledger::ToCsv(shown_), FileUse::Output); });
}

// Centred on showing and not in the constructor, where the layout has not yet settled the window's
// size.
void LedgerWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOnScreen(*this);
}

} // namespace sealora
