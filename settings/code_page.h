#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace sealora::codepage {

// Japanese Windows code page 932, converted by the C library's iconv under
// the name "CP932" (its table matches Windows for 0x8160 and 0x817C, where
// "SHIFT_JIS" does not). The five single bytes the code page leaves undefined
// read as Windows reads them (0x80 as U+0080, 0xA0 as U+F8F0, 0xFD to 0xFF as
// U+F8F1 to U+F8F3) and are written back from those characters, so that they
// survive every round trip. Any other byte sequence that code page 932 does
// not define becomes U+FFFD, one per offending byte, so that decoding never
// fails.
QString DecodeCp932(QByteArrayView bytes);
// The same text, written into `out` so that a caller decoding line after line
// reuses one buffer.
void DecodeCp932Into(QByteArrayView bytes, QString& out);

// nullopt when any character of `text` (a lone surrogate included) has no
// code page 932 form that reads back as the same character: the caller must
// then choose another encoding instead of losing or changing the character.
std::optional<QByteArray> EncodeCp932(QStringView text);

// Code page 932 with "?" for each character (a surrogate pair counting as
// one) that the code page cannot hold, as the profile functions write it.
QByteArray EncodeCp932Lossy(QStringView text);

// UTF-16 without byte-order mark, little- or big-endian. A trailing odd byte
// is not a character and is ignored.
QString DecodeUtf16Le(QByteArrayView bytes);
QByteArray EncodeUtf16Le(QStringView text);
QString DecodeUtf16Be(QByteArrayView bytes);
QByteArray EncodeUtf16Be(QStringView text);

} // namespace sealora::codepage
