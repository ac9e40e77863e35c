#pragma once

// The one call each place that stamps makes: it looks at the settings the
// press was made with and, when they turn the ledger on, appends the press.

#include "ini_document.h"
#include "ledger.h"
#include "seal_kinds.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace sealora::ledger {

struct Press {
    SealKind kind = SealKind::Square;
    Action action = Action::Clipboard;
    QString file;       // the image or PDF written, empty for the clipboard
    QString inputPdf;   // the PDF stamped, for Action::Pdf
    QByteArray written; // the bytes written, when the caller has them
    QString reason;
    // Whether the ledger is on, when the caller knows better than the
    // settings file (the program's switch in force); else the file says.
    std::optional<bool> ledgerOn;
};

// True when the settings hold 押印記録=1 in [Par].
bool LedgerOn(const IniDocument& settings);

// Appends `press` when `settings` turns the ledger on. nullopt when it was
// written or the ledger is off; otherwise why it was not, for a message box
// or a line on stderr. The press itself has happened either way.
std::optional<LedgerError> RecordPress(const IniDocument& settings, const Press& press,
                                       const QString& ledgerPath = DefaultLedgerPath());
// The same over the settings file as it is now.
std::optional<LedgerError> RecordPress(const QString& settingsPath, const Press& press,
                                       const QString& ledgerPath = DefaultLedgerPath());

} // namespace sealora::ledger
