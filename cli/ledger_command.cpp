/*
 * Prints or checks the seal ledger for --ledger, and hands each finished drawing to the ledger.
 * RunLedgerCommand reads the whole ledger once, then prints its entries or, with --check, only a
 * verdict; both ways end in the same test for a broken chain. RecordDrawing goes the other way: it
 * packs what a run drew into a Press and passes it on with the settings. Problems go to standard
 * error, which leaves standard output to the entries, the verdict and the help.
 */
#include "ledger_command.h"

#include "file_error.h"
#include "ledger.h"
#include "ledger_csv.h"
#include "message_language.h"
#include "press.h"

#include <cstdio>

namespace sealora::cli {
namespace {

void Say(const QString& message) {
    std::fprintf(stderr, "sealora-render: %s\n", message.toUtf8().constData());
}

// A field of a printed line: nothing typed may start a new line or move
// the terminal's cursor.
QString Field(const QString& text) {
    QString out = text;
    // Each control character becomes one space, so a reason typed as "a", tab, "b" prints as "a b"
    // and cannot pass for two of the tab-separated columns.
    for (QChar& c : out)
        if (c.category() == QChar::Other_Control)
            c = u' ';
    // An empty field prints as "-" so that its column stays visible between the tabs.
    return out.isEmpty() ? QStringLiteral("-") : out;
}

} // namespace

QString LedgerHelp() {
    return Localized(
        QStringLiteral(
            "\n"
            "usage: sealora-render --ledger [--check]\n"
            "\n"
            "The seal ledger: while a settings file turns it on (in [Par], see the manual),\n"
            "each drawing from that file adds one line to the ledger in the user's data\n"
            "folder ($XDG_DATA_HOME/sealora/ledger.jsonl).\n"
            "  --reason TEXT         the reason the line records for this drawing\n"
            "  --ledger              print the ledger, one line per entry: line, time, kind,\n"
            "                        action, file, reason, user\n"
            "  --check               with --ledger: only check that no line was removed or\n"
            "                        changed; exit 1 naming the first bad line\n"),
        QStringLiteral(
            "\n"
            "使い方: sealora-render --ledger [--check]\n"
            "\n"
            "押印記録: 設定ファイルの [Par] で記録を有効にしていると（詳しくはマニュアル）、\n"
            "そのファイルで描くたびに、利用者のデータフォルダの押印記録に 1 行ずつ残ります。\n"
            "  --reason 理由         この押印の理由として記録する文\n"
            "  --ledger              押印記録を 1 件 1 行で表示する（行、日時、種類、操作、\n"
            "                        ファイル、理由、利用者）\n"
            "  --check               --ledger と一緒に: 行が消されたり書き換えられたりして\n"
            "                        いないかだけを調べる。あれば最初の行を示して 1 で終わる\n"));
}

int RunLedgerCommand(bool checkOnly) {
    const QString path = ledger::DefaultLedgerPath();
    ledger::Contents contents;
    try {
        contents = ledger::Read(path);
    } catch (const ledger::LedgerError& error) {
        Say(error.message());
        return 1;
    }
    // The entries are printed before the chain is judged, so a broken ledger still shows what
    // could be read, and the complaint follows.
    if (!checkOnly) {
        QByteArray text;
        for (const auto& [line, entry] : contents.entries) {
            QStringList fields{QString::number(line)};
            for (const QString& column : ledger::Columns(entry))
                fields << Field(column);
            text += fields.join(u'\t').toUtf8() + '\n';
        }
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    }
    if (contents.broken) {
        Say(Localized(QStringLiteral("the seal ledger is broken at %1"),
                      QStringLiteral("押印記録のつながりが切れています: %1"))
                .arg(contents.broken->message()));
        // The status is 1 here whatever the flush gives.
        std::fflush(stdout);
        return 1;
    }
    if (checkOnly) {
        const QString verdict =
            Localized(QStringLiteral("%1: %2 entries, none removed or changed\n"),
                      QStringLiteral("%1: %2 件。消された行も書き換えられた行もありません\n"))
                .arg(QuotedForMessage(path, MaxPathInMessage))
                .arg(contents.entries.size());
        std::fputs(verdict.toUtf8().constData(), stdout);
    }
    // Standard output is buffered, so a full disk may show only at this flush; a whole ledger that
    // could not be delivered still exits with 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// Returns nothing, so a ledger failure cannot change the exit status of a drawing that is already
// written.
void RecordDrawing(const IniDocument& settings, SealKind kind, const QString& inputPdf,
                   const QString& output, const QByteArray& written, const QString& reason) {
    ledger::Press press;
    press.kind = kind;
    press.action = inputPdf.isEmpty() ? ledger::Action::Image : ledger::Action::Pdf;
    press.file = output;
    press.inputPdf = inputPdf;
    // Empty when --onto wrote the stamped PDF straight into its file; the bytes are then to be
    // found only under `output`.
    press.written = written;
    press.reason = reason;
    if (const std::optional<ledger::LedgerError> problem = ledger::RecordPress(settings, press))
        Say(problem->message());
}

} // namespace sealora::cli
