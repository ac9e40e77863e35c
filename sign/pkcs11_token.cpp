/*
 * Finds certificates on PKCS#11 tokens and signs with the private keys that belong to them.
 * ListTokenCertificates describes each usable certificate by a URI, and OpenTokenKey turns such a
 * URI back into a TokenKey with an open session. The key itself is looked up only in sign, because
 * it may stay hidden until login has succeeded. Impl holds the session together with a shared
 * reference to the modules, so the function list it calls through stays loaded as long as the key
 * exists. Removal of the token can surface at almost any call, so return codes are sorted into
 * removed and failed in one place.
 */
#include "pkcs11_token.h"

#include "openssl_util.h"
#include "secret_text.h"

#include <p11-kit/p11-kit.h>
#include <p11-kit/pkcs11.h>
#include <p11-kit/uri.h>

#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <cstring>
#include <vector>

namespace sealora::sign {

namespace {

// The loaded modules: p11-kit's configured ones (its own reference counting
// lets several users initialise them), or one module given by its path.
struct Modules {
    // Either configured or single is set, never both, and it decides how the destructor releases.
    // list holds borrowed pointers to the same modules, so that callers can loop over them without
    // knowing which case applies.
    CK_FUNCTION_LIST** configured = nullptr;
    CK_FUNCTION_LIST* single = nullptr;
    std::vector<CK_FUNCTION_LIST*> list;

    ~Modules() {
        if (configured)
            p11_kit_modules_finalize_and_release(configured);
        if (single) {
            p11_kit_module_finalize(single);
            p11_kit_module_release(single);
        }
    }
};

// A module is code run inside this program, and a URI can come from a
// settings file someone sent: only a library that the system's administrator
// installed is loaded by its path (absolute, a regular file, it and its folder
// owned by root and writable by nobody else).
bool IsSystemFile(const QString& path) {
    if (!QDir::isAbsolutePath(path))
        return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat file = {}, folder = {};
    const QByteArray parent = QFile::encodeName(QFileInfo(path).absolutePath());
    // Mode 0755 owned by root passes; 0775 fails on the group's write bit. A failing stat also
    // makes the whole test false.
    auto safe = [](const struct stat& s) {
        return s.st_uid == 0 && !(s.st_mode & (S_IWGRP | S_IWOTH));
    };
    return stat(native.constData(), &file) == 0 && S_ISREG(file.st_mode) && safe(file) &&
           stat(parent.constData(), &folder) == 0 && safe(folder);
}

// Returns null only after setting error. The caller must keep the returned pointer for as long as
// it uses a function list or a session, since the last reference finalizes the modules.
std::shared_ptr<Modules> LoadModules(const QString& modulePath, SignError& error) {
    auto modules = std::make_shared<Modules>();
    if (!modulePath.isEmpty() && !IsSystemFile(modulePath)) {
        error.set(
            SignErrorCode::TokenUnavailable,
            QStringLiteral("PKCS#11 モジュール %1 はシステムにインストールされたものではないため、"
                           "読み込みません")
                .arg(modulePath));
        return nullptr;
    }
    if (!modulePath.isEmpty()) {
        modules->single = p11_kit_module_load(modulePath.toLocal8Bit().constData(), 0);
        if (!modules->single || p11_kit_module_initialize(modules->single) != CKR_OK) {
            if (modules->single)
                p11_kit_module_release(modules->single);
            // Cleared after the release so that ~Modules does not finalize and release the module
            // a second time.
            modules->single = nullptr;
            error.set(SignErrorCode::TokenUnavailable,
                      QStringLiteral("PKCS#11 モジュール %1 を読み込めません").arg(modulePath));
            return nullptr;
        }
        modules->list.push_back(modules->single);
    } else {
        // The result is a null-terminated array, or null when loading fails. Null leaves the list
        // empty without setting an error, and the callers then simply find no token.
        modules->configured = p11_kit_modules_load_and_initialize(0);
        for (CK_FUNCTION_LIST** m = modules->configured; m && *m; ++m)
            modules->list.push_back(*m);
    }
    return modules;
}

// The codes with which modules say that the card or token went away, or
// took the session and its objects with it.
bool MeansRemoved(CK_RV rv) {
    switch (rv) {
    case CKR_DEVICE_REMOVED:
    case CKR_TOKEN_NOT_PRESENT:
    case CKR_TOKEN_NOT_RECOGNIZED:
    case CKR_SESSION_HANDLE_INVALID:
    case CKR_SESSION_CLOSED:
    case CKR_DEVICE_ERROR:
    case CKR_CRYPTOKI_NOT_INITIALIZED:
    case CKR_KEY_HANDLE_INVALID:
    case CKR_OBJECT_HANDLE_INVALID:
        return true;
    default:
        return false;
    }
}

// For codes other than CKR_OK. The step is the name of the call that failed and the code is shown
// in hexadecimal, so CKR_GENERAL_ERROR from a login reads "C_Login: 0x5". A removed token gets a
// message without the code, since the user can act on it directly.
void SetTokenError(SignError& error, CK_RV rv, const QString& step) {
    if (MeansRemoved(rv))
        error.set(SignErrorCode::TokenRemoved,
                  QStringLiteral("トークン（IC カード）が取り外されたため署名できませんでした。"
                                 "差し込み直してからやり直してください"));
    else
        error.set(SignErrorCode::TokenFailed,
                  QStringLiteral("トークンの操作に失敗しました（%1: 0x%2）")
                      .arg(step)
                      .arg(qulonglong(rv), 0, 16));
}

QByteArray Attribute(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                     CK_ATTRIBUTE_TYPE type) {
    // Asked twice: with a null pValue the module only fills in the length, then the second call
    // writes into a buffer of that size. A missing or unreadable attribute and an empty one both
    // come back as an empty array.
    CK_ATTRIBUTE attribute = {type, nullptr, 0};
    if (f->C_GetAttributeValue(session, object, &attribute, 1) != CKR_OK ||
        attribute.ulValueLen == CK_UNAVAILABLE_INFORMATION)
        return {};
    QByteArray value(qsizetype(attribute.ulValueLen), '\0');
    attribute.pValue = value.data();
    if (f->C_GetAttributeValue(session, object, &attribute, 1) != CKR_OK)
        return {};
    return value;
}

// Returns the handles of all objects that fit the template. An empty result can also mean that the
// search could not start, so a caller that must tell the two apart has to ask the session, as sign
// does.
std::vector<CK_OBJECT_HANDLE> FindObjects(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session,
                                          CK_ATTRIBUTE* match, CK_ULONG count) {
    std::vector<CK_OBJECT_HANDLE> found;
    if (f->C_FindObjectsInit(session, match, count) != CKR_OK)
        return found;
    CK_OBJECT_HANDLE batch[32];
    CK_ULONG n = 0;
    // Handles arrive in batches: 40 objects take three calls, giving 32, 8 and 0. An error in
    // between ends the loop and keeps what was found so far.
    while (f->C_FindObjects(session, batch, 32, &n) == CKR_OK && n > 0)
        found.insert(found.end(), batch, batch + n);
    // A session allows one active search at a time, so this one must be closed before the next
    // C_FindObjectsInit. ListTokenCertificates relies on it when it searches for keys while
    // walking over the certificates found.
    f->C_FindObjectsFinal(session);
    return found;
}

std::vector<CK_SLOT_ID> SlotsWithToken(CK_FUNCTION_LIST* f) {
    CK_ULONG count = 0;
    if (f->C_GetSlotList(CK_TRUE, nullptr, &count) != CKR_OK)
        return {};
    // The set of tokens can change between the two calls. With one fewer, resize drops the unused
    // ids; with one more, the module reports that the buffer is too small and the list comes back
    // empty.
    std::vector<CK_SLOT_ID> ids(count);
    if (f->C_GetSlotList(CK_TRUE, ids.data(), &count) != CKR_OK)
        return {};
    ids.resize(count);
    return ids;
}

QString Padded(const CK_UTF8CHAR* text, size_t size) {
    // PKCS#11 text fields have a fixed width, are filled up with blanks and carry no terminating
    // zero, so the size must be passed and the blanks cut off.
    return QString::fromUtf8(reinterpret_cast<const char*>(text), qsizetype(size)).trimmed();
}

// A CA certificate kept on the token beside the user's own is not one to
// sign with.
bool IsAuthority(X509* cert) {
    // X509_check_ca has several non-zero answers, among them one for self-signed version 1
    // certificates, so those are left out as well.
    return X509_check_ca(cert) != 0;
}

} // namespace

// The state behind a TokenKey, filled once by OpenTokenKey; only chain is set later. The
// certificate is kept as DER, and id and label are copied from its object because sign uses them
// to find the matching private key.
struct TokenKey::Impl {
    std::shared_ptr<Modules> modules;
    CK_FUNCTION_LIST* f = nullptr;
    CK_SLOT_ID slot = 0;
    CK_SESSION_HANDLE session = CK_INVALID_HANDLE;
    QByteArray id;
    QByteArray label;
    QByteArray certificate;
    QList<QByteArray> chain;
    Algorithm algorithm = Algorithm::Rsa;
    int maxSignatureSize = 0;
    bool protectedPath = false;

    // Runs before the members are destroyed, so modules still keeps f usable for the call.
    ~Impl() {
        if (session != CK_INVALID_HANDLE)
            f->C_CloseSession(session);
    }
};

// Works without a PIN. An empty list with no error set means that no suitable certificate was
// found; error is set only when the modules cannot be loaded. Tokens that cannot be read are
// passed over so that one bad reader does not hide the others.
QList<TokenCertificate> ListTokenCertificates(SignError& error, const QString& modulePath) {
    QList<TokenCertificate> certificates;
    std::shared_ptr<Modules> modules = LoadModules(modulePath, error);
    if (!modules)
        return certificates;
    for (CK_FUNCTION_LIST* f : modules->list) {
        for (CK_SLOT_ID slot : SlotsWithToken(f)) {
            CK_TOKEN_INFO token;
            CK_SESSION_HANDLE session;
            // PKCS#11 requires CKF_SERIAL_SESSION on every open. Without CKF_RW_SESSION the
            // session is read-only, which is enough for searching and reading.
            if (f->C_GetTokenInfo(slot, &token) != CKR_OK ||
                f->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session) != CKR_OK)
                continue;
            CK_OBJECT_CLASS certClass = CKO_CERTIFICATE;
            CK_CERTIFICATE_TYPE x509 = CKC_X_509;
            CK_ATTRIBUTE match[] = {{CKA_CLASS, &certClass, sizeof certClass},
                                    {CKA_CERTIFICATE_TYPE, &x509, sizeof x509}};
            for (CK_OBJECT_HANDLE object : FindObjects(f, session, match, 2)) {
                const QByteArray der = Attribute(f, session, object, CKA_VALUE);
                QByteArray id = Attribute(f, session, object, CKA_ID);
                X509Ptr cert = X509FromDer(der);
                // Without an id the certificate could be neither tied to a key nor named by the
                // URI built below.
                if (!cert || IsAuthority(cert.get()) || id.isEmpty())
                    continue;
                // Keys are usually private objects, out of sight until the
                // PIN is given: on a token that asks for one, a certificate
                // with an id stands for its key.
                CK_OBJECT_CLASS keyClass = CKO_PRIVATE_KEY;
                CK_ATTRIBUTE keyMatch[] = {{CKA_CLASS, &keyClass, sizeof keyClass},
                                           {CKA_ID, id.data(), CK_ULONG(id.size())}};
                // Where no login is required the key should be visible now, so finding none means
                // that the certificate has no key here.
                if (!(token.flags & CKF_LOGIN_REQUIRED) &&
                    FindObjects(f, session, keyMatch, 2).empty())
                    continue;

                // The URI carries the token's description, the certificate's id and its class, not
                // the slot number, so it still fits when the token is moved to another reader.
                P11KitUri* uri = p11_kit_uri_new();
                *p11_kit_uri_get_token_info(uri) = token;
                CK_ATTRIBUTE idAttribute = {CKA_ID, id.data(), CK_ULONG(id.size())};
                CK_ATTRIBUTE classAttribute = {CKA_CLASS, &certClass, sizeof certClass};
                p11_kit_uri_set_attribute(uri, &idAttribute);
                p11_kit_uri_set_attribute(uri, &classAttribute);
                // Without the path, OpenTokenKey would search the configured modules instead of
                // the one used here.
                if (!modulePath.isEmpty())
                    p11_kit_uri_set_module_path(uri, modulePath.toLocal8Bit().constData());
                char* text = nullptr;
                if (p11_kit_uri_format(uri, P11_KIT_URI_FOR_ANY, &text) == P11_KIT_URI_OK) {
                    TokenCertificate entry;
                    entry.commonName = SubjectEntry(cert.get(), NID_commonName);
                    entry.organization = SubjectEntry(cert.get(), NID_organizationName);
                    entry.notAfter = DateTimeOf(X509_get0_notAfter(cert.get()));
                    entry.tokenLabel = Padded(token.label, sizeof token.label);
                    entry.uri = QString::fromUtf8(text);
                    certificates.append(entry);
                    // p11-kit allocates the formatted text with malloc; entry.uri already has its
                    // own copy.
                    free(text);
                }
                p11_kit_uri_free(uri);
            }
            f->C_CloseSession(session);
        }
    }
    return certificates;
}

// Returns the first certificate that fits the URI, with its session open but not logged in. Null
// always comes with an error set. Modules, slots and tokens that do not fit or do not answer are
// skipped, so the search fails only after the last one.
std::unique_ptr<TokenKey> OpenTokenKey(const QString& uriText, SignError& error) {
    P11KitUri* uri = p11_kit_uri_new();
    // Frees the URI on every return. It must live to the end of the function, because modulePath
    // and the attributes copied into match point into it.
    struct FreeUri {
        P11KitUri* u;
        ~FreeUri() { p11_kit_uri_free(u); }
    } freeUri{uri};
    if (p11_kit_uri_parse(uriText.toUtf8().constData(), P11_KIT_URI_FOR_ANY, uri) !=
        P11_KIT_URI_OK) {
        error.set(SignErrorCode::TokenUnavailable,
                  QStringLiteral("PKCS#11 の URI として読み取れません"));
        return nullptr;
    }
    const char* modulePath = p11_kit_uri_get_module_path(uri);
    std::shared_ptr<Modules> modules =
        LoadModules(modulePath ? QString::fromLocal8Bit(modulePath) : QString(), error);
    if (!modules)
        return nullptr;

    CK_OBJECT_CLASS certClass = CKO_CERTIFICATE;
    std::vector<CK_ATTRIBUTE> match = {{CKA_CLASS, &certClass, sizeof certClass}};
    // Copies the CK_ATTRIBUTE structure only; its pValue still refers to memory held by the URI.
    for (CK_ATTRIBUTE_TYPE type : {CKA_ID, CKA_LABEL})
        if (CK_ATTRIBUTE* a = p11_kit_uri_get_attribute(uri, type))
            match.push_back(*a);
    // With the class alone the search would fit any certificate, and an arbitrary one would be
    // taken.
    if (match.size() == 1) {
        error.set(
            SignErrorCode::TokenUnavailable,
            QStringLiteral("PKCS#11 の URI が証明書を指していません（id も object もありません）"));
        return nullptr;
    }
    for (CK_FUNCTION_LIST* f : modules->list) {
        CK_INFO moduleInfo;
        // Fields that the URI leaves out fit everything, so a URI with just an id is tried on all
        // modules and tokens.
        if (f->C_GetInfo(&moduleInfo) != CKR_OK || !p11_kit_uri_match_module_info(uri, &moduleInfo))
            continue;
        for (CK_SLOT_ID slot : SlotsWithToken(f)) {
            CK_TOKEN_INFO token;
            if (f->C_GetTokenInfo(slot, &token) != CKR_OK ||
                !p11_kit_uri_match_token_info(uri, &token))
                continue;
            CK_SESSION_HANDLE session;
            if (f->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session) != CKR_OK)
                continue;
            std::vector<CK_OBJECT_HANDLE> found =
                FindObjects(f, session, match.data(), CK_ULONG(match.size()));
            // If several certificates fit, the first handle is used and the others are ignored.
            X509Ptr cert =
                found.empty() ? nullptr : X509FromDer(Attribute(f, session, found[0], CKA_VALUE));
            // Borrowed from cert and valid only while cert lives, so it is not freed.
            EVP_PKEY* publicKey = cert ? X509_get0_pubkey(cert.get()) : nullptr;
            // Until impl takes the session over, each way out has to close it by hand.
            if (!publicKey) {
                f->C_CloseSession(session);
                continue;
            }
            auto impl = std::make_unique<TokenKey::Impl>();
            impl->modules = modules;
            impl->f = f;
            impl->slot = slot;
            // From here on ~Impl closes the session, also on the return for an unsupported key
            // below.
            impl->session = session;
            impl->id = Attribute(f, session, found[0], CKA_ID);
            impl->label = Attribute(f, session, found[0], CKA_LABEL);
            impl->certificate = DerOf(cert.get());
            // An upper bound taken from the public key: 256 bytes for RSA with 2048 bits, 72 for
            // the DER form of a P-256 signature.
            impl->maxSignatureSize = EVP_PKEY_get_size(publicKey);
            impl->protectedPath = token.flags & CKF_PROTECTED_AUTHENTICATION_PATH;
            // The key type is read from the certificate, since the private key may not be visible
            // before login. An unsupported type ends the search instead of moving on to the next
            // token.
            if (EVP_PKEY_is_a(publicKey, "RSA"))
                impl->algorithm = SigningKey::Algorithm::Rsa;
            else if (EVP_PKEY_is_a(publicKey, "EC"))
                impl->algorithm = SigningKey::Algorithm::Ecdsa;
            else {
                error.set(SignErrorCode::UnsupportedKey,
                          QStringLiteral("RSA でも楕円曲線 (EC) でもない鍵には対応していません"));
                return nullptr;
            }
            return std::unique_ptr<TokenKey>(new TokenKey(std::move(impl)));
        }
    }
    error.set(SignErrorCode::TokenUnavailable,
              QStringLiteral("指定の証明書が入ったトークンが見つかりません。"
                             "IC カードやトークンが差し込まれているか確かめてください"));
    return nullptr;
}

TokenKey::TokenKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here, where Impl is complete, because deleting it needs the full type.
TokenKey::~TokenKey() = default;

QByteArray TokenKey::certificate() const {
    return impl_->certificate;
}
QList<QByteArray> TokenKey::chain() const {
    return impl_->chain;
}
// OpenTokenKey leaves the chain empty; it holds only what is passed in here.
void TokenKey::setChain(const QList<QByteArray>& chain) {
    impl_->chain = chain;
}
SigningKey::Algorithm TokenKey::algorithm() const {
    return impl_->algorithm;
}
int TokenKey::maxSignatureSize() const {
    return impl_->maxSignatureSize;
}

// Asks the token each time, since the flags change with every failed attempt. If the token does
// not answer, state is returned as it was constructed.
PinState TokenKey::pinState() const {
    PinState state;
    CK_TOKEN_INFO token;
    if (impl_->f->C_GetTokenInfo(impl_->slot, &token) == CKR_OK) {
        state.countLow = token.flags & CKF_USER_PIN_COUNT_LOW;
        state.finalTry = token.flags & CKF_USER_PIN_FINAL_TRY;
        state.locked = token.flags & CKF_USER_PIN_LOCKED;
    }
    return state;
}

// Must succeed before sign on tokens that hide their private keys. The caller's pin is wiped
// whatever the outcome, so another attempt needs the PIN entered again.
bool TokenKey::login(QByteArray& pin, SignError& error) {
    // A reader with its own PIN pad takes the PIN there: none is passed.
    const bool padEntry = impl_->protectedPath && pin.isEmpty();
    const CK_RV rv = impl_->f->C_Login(
        impl_->session, CKU_USER,
        // constData: data() would detach, and the wipe below would miss the
        // bytes the caller still shares.
        padEntry ? nullptr : reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(pin.constData())),
        padEntry ? 0 : CK_ULONG(pin.size()));
    WipeBytes(pin);
    // Login applies to all sessions this application has with the token, so another session may
    // have logged in before; that counts as success.
    if (rv == CKR_OK || rv == CKR_USER_ALREADY_LOGGED_IN)
        return true;
    if (rv == CKR_PIN_INCORRECT || rv == CKR_PIN_LEN_RANGE || rv == CKR_PIN_INVALID) {
        // Read after the failed attempt, so the flags already include it. finalTry is tested first
        // because its warning is the more urgent one when countLow is set too.
        const PinState state = pinState();
        error.set(SignErrorCode::WrongPassword,
                  state.finalTry ? QStringLiteral("PIN が違います。次に間違えるとロックされます")
                  : state.countLow
                      ? QStringLiteral("PIN が違います。残りの試行回数が少なくなっています")
                      : QStringLiteral("PIN が違います"));
        return false;
    }
    // Kept apart from a wrong PIN because entering it again cannot help.
    if (rv == CKR_PIN_LOCKED) {
        error.set(
            SignErrorCode::PinLocked,
            QStringLiteral("PIN がロックされています。発行元の手順でロックを解除してください"));
        return false;
    }
    SetTokenError(error, rv, QStringLiteral("C_Login"));
    return false;
}

// Returns the signature in the form CMS expects: the raw block for RSA, DER for ECDSA. The key is
// looked up anew on each call, so no handle from before login or from an earlier call is reused.
std::optional<QByteArray> TokenKey::sign(const QByteArray& data, DigestAlgorithm digest,
                                         SignError& error) {
    CK_FUNCTION_LIST* f = impl_->f;
    CK_OBJECT_CLASS keyClass = CKO_PRIVATE_KEY;
    std::vector<CK_ATTRIBUTE> match = {{CKA_CLASS, &keyClass, sizeof keyClass}};
    // The id ties certificate and key together; the label is used only when the certificate has
    // none. The template points into impl_, so id and label must stay unchanged until the search
    // is over.
    if (!impl_->id.isEmpty())
        match.push_back({CKA_ID, impl_->id.data(), CK_ULONG(impl_->id.size())});
    else
        match.push_back({CKA_LABEL, impl_->label.data(), CK_ULONG(impl_->label.size())});
    // A slot whose token no longer describes itself has lost it, whatever
    // the code says (SoftHSM answers CKR_GENERAL_ERROR once the token's
    // folder is gone, readers CKR_TOKEN_NOT_PRESENT).
    CK_TOKEN_INFO token;
    if (f->C_GetTokenInfo(impl_->slot, &token) != CKR_OK) {
        SetTokenError(error, CKR_TOKEN_NOT_PRESENT, QStringLiteral("C_GetTokenInfo"));
        return std::nullopt;
    }
    std::vector<CK_OBJECT_HANDLE> keys =
        FindObjects(f, impl_->session, match.data(), CK_ULONG(match.size()));
    if (keys.empty()) {
        // FindObjects also returns nothing when the session is dead. Asking the session tells a
        // lost token from a key that is absent or still hidden because login is missing.
        CK_SESSION_INFO info;
        const CK_RV rv = f->C_GetSessionInfo(impl_->session, &info);
        if (rv != CKR_OK) {
            SetTokenError(error, rv, QStringLiteral("C_GetSessionInfo"));
        } else {
            error.set(SignErrorCode::NoPrivateKey,
                      QStringLiteral(
                          "トークンにこの証明書の秘密鍵が見つかりません（PIN を入力しましたか）"));
        }
        return std::nullopt;
    }

    // The hash is made here and only the raw operation asked of the token:
    // CKM_RSA_PKCS and CKM_ECDSA are what every card offers.
    const QByteArray hash = Digest(digest, data);
    QByteArray input;
    CK_MECHANISM mechanism = {CKM_ECDSA, nullptr, 0};
    if (impl_->algorithm == Algorithm::Rsa) {
        // CKM_RSA_PKCS adds the padding but does not name the hash, so the input must be a DER
        // DigestInfo. X509_SIG has that same structure. For SHA-256 it is 51 bytes: 19 of header
        // and algorithm, then the 32 of the hash.
        mechanism.mechanism = CKM_RSA_PKCS;
        OpenSslPtr<X509_SIG, X509_SIG_free> info(X509_SIG_new());
        X509_ALGOR* algor = nullptr;
        ASN1_OCTET_STRING* octets = nullptr;
        // algor and octets belong to info and are filled in place; they must not be freed
        // separately.
        X509_SIG_getm(info.get(), &algor, &octets);
        X509_ALGOR_set0(algor, OBJ_nid2obj(DigestNid(digest)), V_ASN1_NULL, nullptr);
        ASN1_OCTET_STRING_set(octets, reinterpret_cast<const unsigned char*>(hash.constData()),
                              int(hash.size()));
        unsigned char* der = nullptr;
        const int n = i2d_X509_SIG(info.get(), &der);
        input = QByteArray(reinterpret_cast<const char*>(der), n);
        OPENSSL_free(der);
    } else {
        // ECDSA signs the bare hash, 32 bytes for SHA-256.
        input = hash;
    }

    CK_RV rv = f->C_SignInit(impl_->session, &mechanism, keys[0]);
    CK_ULONG length = 0;
    // With a null output buffer C_Sign only reports the length and leaves the operation active, so
    // the second call can finish it without another C_SignInit. After a failure the remaining
    // calls are skipped and rv keeps the first error.
    if (rv == CKR_OK)
        rv = f->C_Sign(impl_->session, reinterpret_cast<CK_BYTE_PTR>(input.data()),
                       CK_ULONG(input.size()), nullptr, &length);
    QByteArray raw(qsizetype(length), '\0');
    if (rv == CKR_OK)
        rv = f->C_Sign(impl_->session, reinterpret_cast<CK_BYTE_PTR>(input.data()),
                       CK_ULONG(input.size()), reinterpret_cast<CK_BYTE_PTR>(raw.data()), &length);
    if (rv != CKR_OK) {
        SetTokenError(error, rv, QStringLiteral("C_Sign"));
        return std::nullopt;
    }
    // The first length may be an upper bound; the second is the real one.
    raw.truncate(qsizetype(length));
    if (impl_->algorithm == Algorithm::Rsa)
        return raw;

    // PKCS#11 gives ECDSA as r || s; CMS wants the DER Ecdsa-Sig-Value.
    const int half = int(raw.size()) / 2;
    OpenSslPtr<ECDSA_SIG, ECDSA_SIG_free> sig(ECDSA_SIG_new());
    BIGNUM* r = BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.constData()), half, nullptr);
    BIGNUM* s =
        BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.constData()) + half, half, nullptr);
    // ECDSA_SIG_set0 takes r and s over only when it succeeds. In every failing case they are
    // still owned here, and BN_free accepts null.
    if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        error.set(SignErrorCode::TokenFailed,
                  QStringLiteral("トークンの ECDSA 署名を読み取れません"));
        return std::nullopt;
    }
    unsigned char* der = nullptr;
    // The DER length varies with the leading bits of r and s. For P-256 it is at most 72: two
    // integers of up to 35 bytes and a header of 2.
    const int n = i2d_ECDSA_SIG(sig.get(), &der);
    QByteArray value(reinterpret_cast<const char*>(der), n);
    OPENSSL_free(der);
    return value;
}

} // namespace sealora::sign
