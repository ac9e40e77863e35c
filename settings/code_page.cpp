#include "code_page.h"

#include <QtEndian>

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

Converter& FromCp932() {
    thread_local Converter c("UTF-16LE", "CP932");
    return c;
}

Converter& ToCp932() {
    thread_local Converter c("CP932", "UTF-16LE");
    return c;
}

constexpr char16_t ReplacementCharacter = u'\uFFFD';

} // namespace

QString DecodeCp932(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return {};
    iconv_t cd = FromCp932().reset();
    // Every code page 932 byte gives at most one UTF-16 unit.
    QByteArray out(bytes.size() * 2, Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = static_cast<size_t>(bytes.size());
    char* outPtr = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1))
            break;
        if (errno != EILSEQ && errno != EINVAL)
            throw std::runtime_error("iconv failed to decode code page 932");
        // An undefined byte or a lead byte without its trail byte: replace the
        // one byte and go on with the next, which may be a character of its own.
        qToLittleEndian<char16_t>(ReplacementCharacter, outPtr);
        outPtr += 2;
        outLeft -= 2;
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.truncate(outPtr - out.data());
    return DecodeUtf16Le(out);
}

std::optional<QByteArray> EncodeCp932(QStringView text) {
    if (text.isEmpty())
        return QByteArray();
    const QByteArray utf16 = EncodeUtf16Le(text);
    iconv_t cd = ToCp932().reset();
    // At most two bytes per UTF-16 unit.
    QByteArray out(utf16.size(), Qt::Uninitialized);
    char* in = const_cast<char*>(utf16.data());
    size_t inLeft = static_cast<size_t>(utf16.size());
    char* outPtr = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
        if (errno == EILSEQ || errno == EINVAL)
            return std::nullopt;
        throw std::runtime_error("iconv failed to encode code page 932");
    }
    out.truncate(outPtr - out.data());
    // iconv also maps a few look-alikes one way (U+301C WAVE DASH to the
    // bytes that read back as U+FF5E, for instance); such a character would
    // silently change in the file, so it counts as one that cannot be held.
    if (DecodeCp932(out) != text)
        return std::nullopt;
    return out;
}

QString DecodeUtf16Le(QByteArrayView bytes) {
    const qsizetype units = bytes.size() / 2;
    QString text(units, Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < units; ++i)
        dst[i] = qFromLittleEndian<char16_t>(bytes.data() + 2 * i);
    return text;
}

QByteArray EncodeUtf16Le(QStringView text) {
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        qToLittleEndian<char16_t>(text[i].unicode(), out.data() + 2 * i);
    return out;
}

} // namespace sealora::codepage
