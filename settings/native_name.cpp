/*
 * Converts file names between bytes and UTF-16 without losing a byte. The decoder checks each
 * UTF-8 sequence itself and escapes a byte that fails as one code unit. The encoder turns those
 * units back into bytes and the text between them into UTF-8.
 */
#include "native_name.h"

namespace sealora {

namespace {
constexpr char16_t FirstEscape = 0xDC80;
constexpr char16_t LastEscape = 0xDCFF;
} // namespace

QString NameFromNative(QByteArrayView native) {
    QString name;
    name.reserve(native.size());
    qsizetype i = 0;
    while (i < native.size()) {
        const auto lead = uchar(native[i]);
        // Lead bytes that start no shortest form (C0, C1, F5..FF) are never
        // UTF-8.
        const int length = lead < 0x80                    ? 1
                           : lead >= 0xC2 && lead <= 0xDF ? 2
                           : lead >= 0xE0 && lead <= 0xEF ? 3
                           : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                          : 0;
        // The mask keeps the lead's payload bits: C3 A9 has length 2, so C3 & 1F = 3, and the loop
        // makes 3 << 6 | 29 = E9.
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        bool valid = length > 0 && i + length <= native.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = uchar(native[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = code << 6 | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not
        // UTF-8 either.
        if (valid && length == 3)
            valid = code >= 0x800 && (code < 0xD800 || code > 0xDFFF);
        if (valid && length == 4)
            valid = code >= 0x10000 && code <= 0x10FFFF;
        if (!valid) {
            // ASCII is always valid, so lead is at least 0x80 here. Only this byte is consumed: in
            // 83 41 the 41 is decoded afresh as "A".
            name += QChar(char16_t(0xDC00 + lead));
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            name += QChar(QChar::highSurrogate(code));
            name += QChar(QChar::lowSurrogate(code));
        } else {
            name += QChar(char16_t(code));
        }
        i += length;
    }
    return name;
}

// U+1F4C4 is D83D DCC4, whose second half lies in the escape range; the look at the preceding unit
// keeps such pairs whole.
QByteArray NativeName(QStringView name) {
    QByteArray native;
    qsizetype start = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name[i].unicode();
        // After a high surrogate it is the second half of a character.
        if (u < FirstEscape || u > LastEscape || (i > 0 && name[i - 1].isHighSurrogate()))
            continue;
        native += name.sliced(start, i - start).toUtf8();
        native += char(u - 0xDC00);
        start = i + 1;
    }
    // The text after the last escape, or the whole name when it has none.
    native += name.sliced(start).toUtf8();
    return native;
}

} // namespace sealora
