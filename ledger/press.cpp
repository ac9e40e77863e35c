/*
 * Records a finished press in the ledger when the ledger is on. The overload with a settings path
 * reads the file and hands over to the other, which builds an Entry from names and digests and
 * gives it to Append. Failures come back as a value, so callers need no try block for them.
 */
#include "press.h"

#include "colour_text.h"
#include "digest.h"
#include "file_error.h"
#include "settings_keys.h"

#include <QFileInfo>

#include <exception>

namespace sealora::ledger {

// A missing key, text that is no integer and a number other than 1 all mean off.
bool LedgerOn(const IniDocument& settings) {
    const std::optional<QString> value = settings.Value(keys::SectionPar, keys::KeySealLedger);
    return value && ParseIniInteger(*value).value_or(0) == 1;
}

std::optional<LedgerError> RecordPress(const IniDocument& settings, const Press& press,
                                       const QString& ledgerPath) {
    // Comes first, so a ledger that is off costs no hashing.
    if (!press.ledgerOn.value_or(LedgerOn(settings)))
        return std::nullopt;
    try {
        Entry entry;
        entry.kind = KindName(press.kind);
        entry.seal = SealSettingsDigest(settings, press.kind);
        entry.action = press.action;
        entry.reason = press.reason.trimmed();
        if (!press.file.isEmpty()) {
            // "-" is kept as it is, and no file is read for its digest.
            const bool named = press.file != QLatin1String("-");
            entry.file = named ? QFileInfo(press.file).absoluteFilePath() : press.file;
            if (!press.written.isEmpty())
                entry.output = Sha256Hex(press.written);
            else if (named)
                entry.output = FileSha256Hex(press.file).value_or(QString());
        }
        // An unreadable file leaves the digest empty, and the press is still recorded.
        if (!press.inputPdf.isEmpty())
            entry.input = FileSha256Hex(press.inputPdf).value_or(QString());
        Append(ledgerPath, entry);
        return std::nullopt;
    } catch (const LedgerError& error) {
        // Must stand before the std::exception handler, which would catch a LedgerError too and
        // lose its reason.
        return error;
    } catch (const std::exception&) {
        return LedgerError(
            QStringLiteral("the seal ledger cannot be written: libcrypto is missing"),
            QStringLiteral("押印記録に書き込めません（libcrypto を読み込めません）"));
    }
}

std::optional<LedgerError> RecordPress(const QString& settingsPath, const Press& press,
                                       const QString& ledgerPath) {
    const std::optional<IniDocument> settings = [&]() -> std::optional<IniDocument> {
        try {
            return IniDocument::Read(settingsPath);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }();
    // Unreadable settings are replaced by an empty document, so press.ledgerOn can still decide.
    return RecordPress(settings ? *settings : IniDocument(), press, ledgerPath);
}

} // namespace sealora::ledger
