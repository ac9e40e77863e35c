/*
 * Converts between DER bytes and OpenSSL objects, reads dates and names out of certificates,
 * drains the error queue and loads the providers. Buffers that OpenSSL allocates are copied into
 * Qt values and freed here, while objects leave in owning pointers.
 */
#include "openssl_util.h"

#include <openssl/err.h>
#include <openssl/provider.h>

#include <mutex>

namespace sealora::sign {

X509Ptr X509FromDer(const QByteArray& der) {
    // d2i_X509 advances the pointer it is given, hence the local p. Input that does not parse
    // gives a null pointer.
    auto p = reinterpret_cast<const unsigned char*>(der.constData());
    return X509Ptr(d2i_X509(nullptr, &p, der.size()));
}

QByteArray DerOf(const X509* cert) {
    unsigned char* out = nullptr;
    int n = i2d_X509(cert, &out);
    if (n <= 0)
        return {};
    QByteArray der(reinterpret_cast<const char*>(out), n);
    OPENSSL_free(out);
    return der;
}

X509StackPtr StackOf(const QList<QByteArray>& ders) {
    X509StackPtr stack(sk_X509_new_null());
    // Entries that do not parse are skipped, so the stack can be shorter than the list.
    for (const QByteArray& der : ders)
        if (X509Ptr cert = X509FromDer(der))
            sk_X509_push(stack.get(), cert.release());
    return stack;
}

QDateTime DateTimeOf(const ASN1_TIME* time) {
    struct tm t = {};
    // ASN1_TIME_to_tm takes null to mean the current time, so null is turned away first.
    if (!time || ASN1_TIME_to_tm(time, &t) != 1)
        return {};
    // tm counts years from 1900 and months from 0: 125 and 0 are January 2025.
    return QDateTime(QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday),
                     QTime(t.tm_hour, t.tm_min, t.tm_sec), Qt::UTC);
}

QString SubjectEntry(const X509* cert, int nid) {
    const X509_NAME* name = X509_get_subject_name(cert);
    // -1 starts the search at the first entry; of repeated entries the first is used.
    int index = X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0)
        return {};
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
    unsigned char* utf8 = nullptr;
    int n = ASN1_STRING_to_UTF8(&utf8, value);
    if (n < 0)
        return {};
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(utf8), n);
    OPENSSL_free(utf8);
    return text;
}

QString TakeOpenSslErrors() {
    QString text;
    while (unsigned long e = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(e, buffer, sizeof buffer);
        if (!text.isEmpty())
            text += QLatin1String("; ");
        text += QString::fromLatin1(buffer);
    }
    return text;
}

bool EnsureLegacyProvider() {
    // Kept for the life of the process: the key files loaded later need them.
    static OSSL_PROVIDER* base = nullptr;
    static OSSL_PROVIDER* legacy = nullptr;
    static std::once_flag once;
    // A failed load is not tried again: later calls return the same result.
    std::call_once(once, [] {
        // Loading "legacy" alone would make it the only provider of the
        // default context; "default" is loaded beside it first.
        base = OSSL_PROVIDER_load(nullptr, "default");
        legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        ERR_clear_error();
    });
    return base && legacy;
}

} // namespace sealora::sign
