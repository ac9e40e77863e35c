#include "password.h"

#include "file_error.h"
#include "ini_document.h"
#include "ini_file.h"
#include "settings_host.h"
#include "settings_keys.h"

#include <QLibrary>
#include <QRegularExpression>

#include <optional>
#include <stdexcept>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/rand.h>

namespace sealora {
namespace {

constexpr int SaltBytes = 16;
constexpr int HashBytes = 32;
const QString Scheme = QStringLiteral("pbkdf2-sha256");

// libcrypto is opened the first time a password is hashed or checked, not
// at program start: most starts never need it, and mapping it was a
// noticeable part of the time before the first window. The prototypes come
// from OpenSSL's headers, so the calls are checked as if linked.
struct Crypto {
    decltype(&PKCS5_PBKDF2_HMAC) pbkdf2 = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&RAND_bytes) randomBytes = nullptr;
    decltype(&CRYPTO_memcmp) memcmp = nullptr;
};

template <typename Function> void Resolve(QLibrary& library, const char* symbol, Function& to) {
    to = reinterpret_cast<Function>(library.resolve(symbol));
}

// Loaded once; the library stays for the rest of the program. Throws when
// it cannot be loaded.
const Crypto& LoadedCrypto() {
    static const Crypto crypto = [] {
        Crypto c;
        QLibrary library(QStringLiteral("crypto"), OPENSSL_VERSION_MAJOR);
        if (library.load()) {
            Resolve(library, "PKCS5_PBKDF2_HMAC", c.pbkdf2);
            Resolve(library, "EVP_sha256", c.sha256);
            Resolve(library, "RAND_bytes", c.randomBytes);
            Resolve(library, "CRYPTO_memcmp", c.memcmp);
        }
        return c;
    }();
    if (!crypto.pbkdf2 || !crypto.sha256 || !crypto.randomBytes || !crypto.memcmp)
        throw std::runtime_error("libcrypto could not be loaded");
    return crypto;
}

struct HashedPassword {
    int iterations = 0;     // 0 when the count is outside 1..MaxPasswordIterations
    bool overLimit = false; // the count is above MaxPasswordIterations
    QString count;          // the count as stored, leading zeros dropped
    QByteArray salt;
    QByteArray hash;
};

std::optional<HashedPassword> ParseHashed(const QString& stored) {
    // Most values are no hash at all; a regular expression match costs
    // several allocations, the prefix check none.
    if (!stored.startsWith(u"pbkdf2-sha256$"))
        return std::nullopt;
    // The count is a decimal number of any length: a count with more digits
    // than an int holds (leading zeros included) is still a hashed value,
    // never a clear-text password that the stored text itself would unlock.
    static const QRegularExpression shape(QStringLiteral(
        "\\Apbkdf2-sha256\\$([0-9]+)\\$([0-9a-f]{32})\\$([0-9a-f]{64})\\z"));
    const auto match = shape.match(stored);
    if (!match.hasMatch())
        return std::nullopt;
    // A count outside 1..MaxPasswordIterations still makes a hashed value,
    // one that nothing matches.
    QStringView digits = match.capturedView(1);
    while (digits.size() > 1 && digits.front() == u'0')
        digits = digits.sliced(1);
    bool ok = false;
    const qint64 count = digits.size() <= 10 ? digits.toLongLong(&ok) : 0;
    HashedPassword hashed;
    hashed.overLimit = !ok || count > MaxPasswordIterations;
    hashed.iterations = !hashed.overLimit && count >= 1 ? int(count) : 0;
    hashed.count = digits.toString();
    hashed.salt = QByteArray::fromHex(match.captured(2).toLatin1());
    hashed.hash = QByteArray::fromHex(match.captured(3).toLatin1());
    return hashed;
}

} // namespace

QByteArray DerivePbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations,
                              int length) {
    const Crypto& crypto = LoadedCrypto();
    QByteArray out(length, '\0');
    if (crypto.pbkdf2(password.constData(), static_cast<int>(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.constData()),
                      static_cast<int>(salt.size()), iterations, crypto.sha256(), length,
                      reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return out;
}

QString FormatHashedPassword(int iterations, const QByteArray& salt, const QByteArray& hash) {
    return Scheme + u'$' + QString::number(iterations) + u'$' + QString::fromLatin1(salt.toHex()) +
           u'$' + QString::fromLatin1(hash.toHex());
}

bool IsHashedPassword(const QString& stored) { return ParseHashed(stored).has_value(); }

QString StoredPasswordProblem(const QString& stored) {
    const auto hashed = ParseHashed(stored);
    if (!hashed)
        return {};
    // The program never hashes with a count of 0 (nor would OpenSSL): the
    // value is damaged, and telling the user the password is wrong would
    // send them looking for one that cannot exist.
    if (hashed->iterations == 0 && !hashed->overLimit)
        return QStringLiteral("保存されているパスワード（設定ファイルの [Par] の $PS）が壊れて"
                              "いるため、パスワードを確認できません。\r設定ファイルから $PS の行"
                              "を削除すると、初期パスワードに戻ります。");
    if (!hashed->overLimit)
        return {};
    return QStringLiteral("保存されているパスワードの反復回数（%1）が、このプログラムで使える上限"
                          "（%2）を超えています。\r設定ファイルが書き換えられた可能性があるため、"
                          "パスワードを確認できません。")
        .arg(QuotedForMessage(hashed->count, 24))
        .arg(MaxPasswordIterations);
}

QString HashPassword(const QString& password, int iterations) {
    QByteArray salt(SaltBytes, '\0');
    if (LoadedCrypto().randomBytes(reinterpret_cast<unsigned char*>(salt.data()), SaltBytes) != 1)
        throw std::runtime_error("no random salt available");
    const QByteArray hash = DerivePbkdf2Sha256(password.toUtf8(), salt, iterations, HashBytes);
    return FormatHashedPassword(iterations, salt, hash);
}

bool PasswordMatches(const QString& stored, const QString& typed) {
    const auto hashed = ParseHashed(stored);
    if (!hashed)
        return typed == stored; // clear text from an older file: exact, case-sensitive
    if (hashed->iterations == 0)
        return false;
    const QByteArray derived =
        DerivePbkdf2Sha256(typed.toUtf8(), hashed->salt, hashed->iterations, HashBytes);
    return LoadedCrypto().memcmp(derived.constData(), hashed->hash.constData(), HashBytes) == 0;
}

bool PasswordMatches(const QString& typed) {
    const QString& stored = program::ProgramOptions.StoredPassword;
    if (const QString problem = StoredPasswordProblem(stored); !problem.isEmpty())
        throw SettingsError(problem);
    return PasswordMatches(stored, typed);
}

void StorePassword(const QString& password, const QString& path, ProgramOptions& options,
                   int iterations) {
    const QString hashed = HashPassword(password, iterations);
    IniFile(path).WriteString(QStringLiteral("Par"), QStringLiteral("$PS"), hashed);
    options.StoredPassword = hashed;
}

void StorePassword(const QString& password, const QString& path) {
    StorePassword(password, path, program::ProgramOptions);
}

void HashClearTextPassword(const QString& typed, const QString& path, ProgramOptions& options,
                           int iterations) {
    if (IsHashedPassword(options.StoredPassword) || typed != options.StoredPassword)
        return;
    try {
        // Only a $PS the file holds in clear is replaced: a file without one
        // (the initial password in force) gets no key it never had, and a
        // file changed since it was loaded keeps what it holds now.
        const std::optional<IniDocument> file = IniDocument::Read(path);
        if (!file || file->Value(keys::SectionPar, keys::KeyStoredPassword) != typed)
            return;
        StorePassword(typed, path, options, iterations);
    } catch (const SettingsError&) {
    }
}

void HashClearTextPassword(const QString& typed, const QString& path) {
    HashClearTextPassword(typed, path, program::ProgramOptions);
}

} // namespace sealora
