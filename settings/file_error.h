#pragma once

#include <QString>

namespace sealora {

// Why the system refused a file operation, as the user should read it in a
// message box: a short Japanese phrase for the errno value ("ディスクの空き
// 容量が足りません" for ENOSPC). An errno with no phrase of its own falls back
// to the C library's text.
QString FileErrorReason(int error);

// The same reason in English for command-line messages (strerror's text).
QString FileErrorReasonEnglish(int error);

// A value taken from a file or the command line, made safe to echo in a
// message: control characters (terminal escape sequences among them) are
// shown as \xhh and anything longer than `maxLength` characters is cut with
// "…".
QString QuotedForMessage(const QString& value, int maxLength = 64);

// The maxLength for a path: long enough for any path a user keeps files in.
inline constexpr int MaxPathInMessage = 256;

} // namespace sealora
