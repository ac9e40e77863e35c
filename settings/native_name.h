#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace sealora {

// File names on Linux are bytes, and not all are UTF-8: a Shift_JIS name
// from a zip or an old Windows share is not. Qt turns such bytes into U+FFFD
// (QCoreApplication::arguments(), QFile::decodeName), after which the name
// no longer names the file. These two carry any name through a QString and
// back to the same bytes: UTF-8 reads as itself, and each byte that is not
// part of valid UTF-8 becomes the lone surrogate U+DC80..U+DCFF, which no
// valid UTF-8 gives.
QString NameFromNative(QByteArrayView native);

// The bytes to open `name` by: QFile::encodeName's for any name that holds
// no such lone surrogate.
QByteArray NativeName(QStringView name);

} // namespace sealora
