/*
 * Turns bytes, whole files and the drawing part of a settings file into lower-case SHA-256 hex
 * text, and names the seal kinds for the ledger. A digest is made by a short-lived Sha256, fed
 * through add and ended by hex, which calls libcrypto through one table shared by the process. The
 * seal digest takes two steps: the chosen settings are written out as text, and that text is
 * hashed as UTF-8. Library failures are thrown as std::runtime_error, while a file that cannot be
 * opened or read gives nullopt.
 */
#include "digest.h"

#include "native_name.h"
#include "settings_keys.h"

#include <QLibrary>

#include <array>
#include <cerrno>
#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/opensslv.h>

namespace sealora::ledger {
namespace {

// libcrypto is opened the first time the ledger needs a digest: a program
// whose ledger is off never maps it (see password.cpp). The prototypes come
// from OpenSSL's headers, so the calls are checked as if linked.
struct Crypto {
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&EVP_MD_CTX_new) newContext = nullptr;
    decltype(&EVP_MD_CTX_free) freeContext = nullptr;
    decltype(&EVP_DigestInit_ex) init = nullptr;
    decltype(&EVP_DigestUpdate) update = nullptr;
    decltype(&EVP_DigestFinal_ex) final = nullptr;
};

// A symbol the library lacks leaves `to` null; LoadedCrypto tests for that once all are looked up.
template <typename Function> void Resolve(QLibrary& library, const char* symbol, Function& to) {
    to = reinterpret_cast<Function>(library.resolve(symbol));
}

// The table is filled once, as C++ guards the initializer of a local static even between threads.
// A failed load is kept too: the pointers stay null and later calls throw again without another
// try.
const Crypto& LoadedCrypto() {
    static const Crypto crypto = [] {
        Crypto c;
        // The major version picks the library that fits the headers: 3 asks for libcrypto.so.3 on
        // Linux.
        QLibrary library(QStringLiteral("crypto"), OPENSSL_VERSION_MAJOR);
        if (library.load()) {
            Resolve(library, "EVP_sha256", c.sha256);
            Resolve(library, "EVP_MD_CTX_new", c.newContext);
            Resolve(library, "EVP_MD_CTX_free", c.freeContext);
            Resolve(library, "EVP_DigestInit_ex", c.init);
            Resolve(library, "EVP_DigestUpdate", c.update);
            Resolve(library, "EVP_DigestFinal_ex", c.final);
        }
        // QLibrary's destructor does not unload, so the pointers stay valid after `library` goes.
        return c;
    }();
    if (!crypto.sha256 || !crypto.newContext || !crypto.freeContext || !crypto.init ||
        !crypto.update || !crypto.final)
        throw std::runtime_error("libcrypto could not be loaded");
    return crypto;
}

// One running SHA-256.
class Sha256 {
public:
    Sha256() : crypto_(LoadedCrypto()), context_(crypto_.newContext()) {
        if (!context_ || crypto_.init(context_, crypto_.sha256(), nullptr) != 1) {
            // The destructor does not run when the constructor throws, so the context is freed
            // here. EVP_MD_CTX_free accepts null, which covers a failed allocation.
            crypto_.freeContext(context_);
            throw std::runtime_error("SHA-256 could not be started");
        }
    }
    ~Sha256() { crypto_.freeContext(context_); }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(const void* data, size_t size) {
        if (size > 0 && crypto_.update(context_, data, size) != 1)
            throw std::runtime_error("SHA-256 failed");
    }
    // Ends the digest, so call it once, after the last add. SHA-256 fills 32 bytes of the larger
    // buffer, and `size` cuts the text to 64 digits.
    QString hex() {
        std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
        unsigned int size = 0;
        if (crypto_.final(context_, out.data(), &size) != 1)
            throw std::runtime_error("SHA-256 failed");
        return QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(out.data()), int(size)).toHex());
    }

private:
    // Must stay declared before context_, whose initializer calls through it.
    const Crypto& crypto_;
    EVP_MD_CTX* context_;
};

bool StartsWithIgnoringCase(const QString& text, QStringView prefix) {
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

// The [Par] keys that draw the 角印; the section's other keys are the
// program's switches.
bool DrawsSquare(const QString& key) {
    using namespace keys;
    for (const char16_t* name :
         {KeyChamfer, KeyPenColor, KeyPenWidth, KeyLineKind, KeyLineGap, KeyPitch, KeyAutoPitch})
        if (SameIniName(key, QStringView(name)))
            return true;
    return false;
}

// As many keys as a section can usefully hold: the 角印's [Postion] has
// 72 offsets and 10 others.
constexpr int MaxKeysPerSection = 4096;

} // namespace

QString Sha256Hex(QByteArrayView bytes) {
    Sha256 sha;
    sha.add(bytes.data(), size_t(bytes.size()));
    return sha.hex();
}

std::optional<QString> FileSha256Hex(const QString& path, int* error) {
    const int fd = ::open(NativeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = errno;
        return std::nullopt;
    }
    Sha256 sha;
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Copied before close, which may change errno.
            if (error)
                *error = errno;
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        sha.add(buffer.data(), size_t(got));
    }
    ::close(fd);
    return sha.hex();
}

// The digest depends on each byte of this text: another section order, line end or filter would
// give an unchanged seal a new digest. A section writes its header line even when no key is kept.
QString SealSettingsText(const IniDocument& settings, SealKind kind) {
    using namespace keys;
    QString text;
    const auto section = [&](const char16_t* name, auto&& keep) {
        text += u'[' + QString::fromUtf16(name) + QStringLiteral("]\n");
        for (const auto& [key, value] : settings.Entries(QStringView(name), MaxKeysPerSection))
            if (keep(key))
                text += key + u'=' + value + u'\n';
    };
    const auto all = [](const QString&) { return true; };
    switch (kind) {
    case SealKind::Square:
        section(SectionPosition,
                [](const QString& key) { return !StartsWithIgnoringCase(key, u"FPos_"); });
        section(SectionPar, DrawsSquare);
        section(SectionFormat, all);
        section(SectionCharacters, all);
        break;
    case SealKind::Round:
        section(SectionRoundSeal, all);
        break;
    case SealKind::Date:
        section(SectionDateSeal, all);
        section(SectionEras, all);
        break;
    }
    return text;
}

QString SealSettingsDigest(const IniDocument& settings, SealKind kind) {
    return Sha256Hex(SealSettingsText(settings, kind).toUtf8());
}

// The name is stored in each entry and Filter compares it as text, so a new spelling would not
// match older lines.
QString KindName(SealKind kind) {
    switch (kind) {
    case SealKind::Round:
        return QStringLiteral("丸印");
    case SealKind::Date:
        return QStringLiteral("日付印");
    case SealKind::Square:
        break;
    }
    return QStringLiteral("角印");
}

} // namespace sealora::ledger
