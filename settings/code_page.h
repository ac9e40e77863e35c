#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace sealora::codepage {

// Japanese Windows code page 932, converted by the C library's iconv under
// the name "CP932" (its table matches Windows for 0x8160 and 0x817C, where
// "SHIFT_JIS" does not). A byte sequence that code page 932 does not define
// becomes U+FFFD, one per offending byte, so that decoding never fails.
QString DecodeCp932(QByteArrayView bytes);

// nullopt when any character of `text` (a lone surrogate included) has no
// code page 932 form that reads back as the same character: the caller must
// then choose another encoding instead of losing or changing the character.
std::optional<QByteArray> EncodeCp932(QStringView text);

// UTF-16 little-endian without byte-order mark. A trailing odd byte is not a
// character and is ignored.
QString DecodeUtf16Le(QByteArrayView bytes);
QByteArray EncodeUtf16Le(QStringView text);

} // namespace sealora::codepage
