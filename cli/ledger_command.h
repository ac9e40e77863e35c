#pragma once

// sealora-render's part of the seal ledger: --ledger prints it, --ledger
// --check checks its chain, and a drawing made from a settings file that
// turns the ledger on is appended to it.

#include "ini_document.h"
#include "seal_kinds.h"

#include <QByteArray>
#include <QString>

namespace sealora::cli {

// The lines --help adds for the ledger, in the user's language.
QString LedgerHelp();

// --ledger: one readable line per entry on standard output, then, when the
// chain breaks, its first bad line on standard error. --check prints only
// the verdict. 0 when the ledger is whole, 1 when it breaks or cannot be read.
int RunLedgerCommand(bool checkOnly);

// Appends the drawing just written (to `output`; `inputPdf` for --onto)
// when `settings` turns the ledger on. A line that cannot be written is one
// line on standard error; the drawing stands.
void RecordDrawing(const IniDocument& settings, SealKind kind, const QString& inputPdf,
                   const QString& output, const QByteArray& written, const QString& reason);

} // namespace sealora::cli
