#include "code_page.h"

#include <QSysInfo>
#include <QtEndian>

#include <algorithm>
#include <cstring>

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace sealora::codepage {

namespace {

// One conversion descriptor per direction and thread, opened on first use:
// loading a file converts every line, and opening a descriptor each time
// would cost more than the conversions.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " +
                                     to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Drops any shift state left by an earlier, interrupted conversion.
    iconv_t reset() {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return cd_;
    }

private:
    iconv_t cd_;
};

// QString's own units, so that iconv reads and writes QString memory directly.
constexpr const char* NativeUtf16 = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE"
                                                                                  : "UTF-16BE";

Converter& FromCp932() {
    thread_local Converter c(NativeUtf16, "CP932");
    return c;
}

Converter& ToCp932() {
    thread_local Converter c("CP932", NativeUtf16);
    return c;
}

constexpr char16_t ReplacementCharacter = u'\uFFFD';

// The single bytes code page 932 leaves undefined, with the characters
// Windows' own conversion gives them; 0 for any other byte or character.
char16_t UndefinedByteCharacter(uchar byte) {
    switch (byte) {
    case 0x80: return u'\u0080';
    case 0xA0: return u'\uF8F0';
    case 0xFD: return u'\uF8F1';
    case 0xFE: return u'\uF8F2';
    case 0xFF: return u'\uF8F3';
    default: return 0;
    }
}

char UndefinedByteOf(char16_t c) {
    switch (c) {
    case u'\u0080': return char(0x80);
    case u'\uF8F0': return char(0xA0);
    case u'\uF8F1': return char(0xFD);
    case u'\uF8F2': return char(0xFE);
    case u'\uF8F3': return char(0xFF);
    default: return 0;
    }
}

bool IsAscii(QByteArrayView bytes) {
    for (char b : bytes)
        if (uchar(b) >= 0x80)
            return false;
    return true;
}

// One iconv run over text without the undefined-byte characters; false when
// iconv has no form for some character.
bool AppendCp932(QStringView text, QByteArray& out) {
    if (text.isEmpty())
        return true;
    // Plain ASCII is the same bytes in code page 932.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        const qsizetype start = out.size();
        out.resize(start + text.size());
        for (qsizetype i = 0; i < text.size(); ++i)
            out[start + i] = char(text[i].unicode());
        return true;
    }
    iconv_t cd = ToCp932().reset();
    const qsizetype start = out.size();
    // At most two bytes per UTF-16 unit.
    out.resize(start + text.size() * 2);
    char* in = reinterpret_cast<char*>(const_cast<QChar*>(text.data()));
    size_t inLeft = static_cast<size_t>(text.size()) * 2;
    char* outPtr = out.data() + start;
    size_t outLeft = static_cast<size_t>(text.size()) * 2;
    if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
        if (errno == EILSEQ || errno == EINVAL)
            return false;
        throw std::runtime_error("iconv failed to encode code page 932");
    }
    out.truncate(outPtr - out.data());
    return true;
}

} // namespace

namespace {

// Decodes non-empty `bytes` into `out`, whose room for bytes.size() units the
// caller has made; returns the number of units written.
qsizetype DecodeCp932To(QByteArrayView bytes, char16_t* out) {
    iconv_t cd = FromCp932().reset();
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = static_cast<size_t>(bytes.size());
    char* outPtr = reinterpret_cast<char*>(out);
    // Every code page 932 byte gives at most one UTF-16 unit.
    size_t outLeft = static_cast<size_t>(bytes.size()) * 2;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1))
            break;
        if (errno != EILSEQ && errno != EINVAL)
            throw std::runtime_error("iconv failed to decode code page 932");
        // An undefined byte or a lead byte without its trail byte: replace the
        // one byte and go on with the next, which may be a character of its own.
        const char16_t single = UndefinedByteCharacter(uchar(*in));
        const char16_t unit = single ? single : ReplacementCharacter;
        std::memcpy(outPtr, &unit, 2);
        outPtr += 2;
        outLeft -= 2;
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return (outPtr - reinterpret_cast<char*>(out)) / 2;
}

} // namespace

QString DecodeCp932(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return {};
    // Most lines of a settings file are plain ASCII, which code page 932
    // keeps as it is.
    if (IsAscii(bytes))
        return QString::fromLatin1(bytes);
    QString out(bytes.size(), Qt::Uninitialized);
    out.truncate(DecodeCp932To(bytes, reinterpret_cast<char16_t*>(out.data())));
    return out;
}

void DecodeCp932Into(QByteArrayView bytes, QString& out) {
    // resize() keeps the memory a longer earlier text left.
    out.resize(bytes.size());
    char16_t* const dst = reinterpret_cast<char16_t*>(out.data());
    if (IsAscii(bytes)) {
        for (qsizetype i = 0; i < bytes.size(); ++i)
            dst[i] = char16_t(uchar(bytes[i]));
        return;
    }
    out.resize(DecodeCp932To(bytes, dst));
}

std::optional<QByteArray> EncodeCp932(QStringView text) {
    QByteArray out;
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        AppendCp932(text, out);
        return out;
    }
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char single = UndefinedByteOf(text[i].unicode());
        if (!single)
            continue;
        if (!AppendCp932(text.sliced(start, i - start), out))
            return std::nullopt;
        out.append(single);
        start = i + 1;
    }
    if (!AppendCp932(text.sliced(start), out))
        return std::nullopt;
    // iconv also maps a few look-alikes one way (U+301C WAVE DASH to the
    // bytes that read back as U+FF5E, for instance); such a character would
    // silently change in the file, so it counts as one that cannot be held.
    // One buffer per thread: a lossy write checks its text one character
    // at a time.
    thread_local QString check;
    DecodeCp932Into(out, check);
    if (check != text)
        return std::nullopt;
    return out;
}

QByteArray EncodeCp932Lossy(QStringView text) {
    if (std::optional<QByteArray> whole = EncodeCp932(text))
        return *whole;
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        // ASCII is its own byte, as EncodeCp932 would give it.
        if (text[i].unicode() < 0x80) {
            out.append(char(text[i].unicode()));
            ++i;
            continue;
        }
        const qsizetype n =
            (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2
                                                                                              : 1;
        const std::optional<QByteArray> one = EncodeCp932(text.sliced(i, n));
        out.append(one ? *one : QByteArray("?"));
        i += n;
    }
    return out;
}

namespace {

// UTF-16 in either byte order, unit by unit: no byte-order mark is taken or
// added, and an odd last byte is left to the caller.
template <typename FromBytes>
QString DecodeUtf16(QByteArrayView bytes, FromBytes fromBytes) {
    const qsizetype units = bytes.size() / 2;
    QString text(units, Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < units; ++i)
        dst[i] = fromBytes(bytes.data() + 2 * i);
    return text;
}

template <typename ToBytes>
QByteArray EncodeUtf16(QStringView text, ToBytes toBytes) {
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        toBytes(text[i].unicode(), out.data() + 2 * i);
    return out;
}

} // namespace

QString DecodeUtf16Le(QByteArrayView bytes) {
    return DecodeUtf16(bytes, [](const char* p) { return qFromLittleEndian<char16_t>(p); });
}

QByteArray EncodeUtf16Le(QStringView text) {
    return EncodeUtf16(text, [](char16_t u, char* p) { qToLittleEndian<char16_t>(u, p); });
}

QString DecodeUtf16Be(QByteArrayView bytes) {
    return DecodeUtf16(bytes, [](const char* p) { return qFromBigEndian<char16_t>(p); });
}

QByteArray EncodeUtf16Be(QStringView text) {
    return EncodeUtf16(text, [](char16_t u, char* p) { qToBigEndian<char16_t>(u, p); });
}

} // namespace sealora::codepage
