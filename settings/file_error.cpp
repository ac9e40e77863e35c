/*
 * Turns errno values and outside strings into text for messages, with no state of its own; the
 * caller passes the errno in, so it must be saved before other calls change it.
 */
#include "file_error.h"

#include <cerrno>
#include <cstring>

namespace sealora {

QString FileErrorReason(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("ディスクの空き容量が足りません");
    case EFBIG:
        return QStringLiteral("ファイルが大きすぎます");
    case ENOENT:
        return QStringLiteral("フォルダまたはファイルがありません");
    case ENOTDIR:
        return QStringLiteral("フォルダではないものがパスの途中にあります");
    case EACCES:
    case EPERM:
        return QStringLiteral("書き込む権限がありません");
    case EROFS:
        return QStringLiteral("読み取り専用のファイルシステムです");
    case ENAMETOOLONG:
        return QStringLiteral("名前が長すぎます");
    case ELOOP:
        return QStringLiteral("シンボリックリンクが循環しています");
    case EISDIR:
        return QStringLiteral("フォルダです");
    case EIO:
        return QStringLiteral("入出力エラーが発生しました");
    default:
        return FileErrorReasonEnglish(error);
    }
}

QString FileErrorReasonEnglish(int error) {
    // strerror's buffer may be overwritten by a later call, so its text is copied into a QString
    // at once.
    return QString::fromLocal8Bit(std::strerror(error));
}

QString QuotedForMessage(const QString& value, int maxLength) {
    QString out;
    // The limit counts input characters before escaping, so the result can be longer: 64 ESC
    // characters become 64 times "\x1b", 256 characters.
    const QString cut = value.size() > maxLength ? value.left(maxLength) : value;
    out.reserve(cut.size() + 8);
    for (const QChar ch : cut) {
        const char16_t u = ch.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else
            out += ch;
    }
    // Compares the two inputs, not `out`, whose length also grows with escapes.
    if (cut.size() < value.size())
        out += u'…';
    return out;
}

} // namespace sealora
