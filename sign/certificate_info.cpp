#include "certificate_info.h"

#include "openssl_util.h"

#include <QTimeZone>

#include <openssl/x509v3.h>

namespace sealora::sign {

std::optional<CertificateInfo> DescribeCertificate(const QByteArray& der) {
    X509Ptr cert = X509FromDer(der);
    if (!cert)
        return std::nullopt;
    CertificateInfo info;
    info.commonName = SubjectEntry(cert.get(), NID_commonName);
    info.organization = SubjectEntry(cert.get(), NID_organizationName);
    info.organizationIdentifier = SubjectEntry(cert.get(), NID_organizationIdentifier);
    info.notBefore = DateTimeOf(X509_get0_notBefore(cert.get()));
    info.notAfter = DateTimeOf(X509_get0_notAfter(cert.get()));
    return info;
}

bool CheckCertificateForSigning(const QByteArray& der, const QDateTime& now, SignError& error) {
    X509Ptr cert = X509FromDer(der);
    if (!cert) {
        error.set(SignErrorCode::NoPrivateKey, QStringLiteral("証明書を読み取れません"));
        return false;
    }
    // X509_get_key_usage answers all bits for a certificate without the
    // extension, which RFC 5280 reads as "any use".
    const uint32_t usage = X509_get_key_usage(cert.get());
    if (!(usage & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION))) {
        error.set(SignErrorCode::CertificateKeyUsage,
                  QStringLiteral("この証明書は署名に使えません（鍵用途に digitalSignature も "
                                 "nonRepudiation もありません）"));
        return false;
    }
    // The dates are shown as the calendar day in Japan, where the user reads
    // them; the comparison itself is on the exact instants.
    const QDateTime notBefore = DateTimeOf(X509_get0_notBefore(cert.get()));
    const QDateTime notAfter = DateTimeOf(X509_get0_notAfter(cert.get()));
    const QTimeZone japan("Asia/Tokyo");
    auto day = [&](const QDateTime& t) {
        return (japan.isValid() ? t.toTimeZone(japan) : t).date().toString(Qt::ISODate);
    };
    if (now < notBefore) {
        error.set(
            SignErrorCode::CertificateNotYetValid,
            QStringLiteral("証明書はまだ有効になっていません（%1 から）").arg(day(notBefore)));
        return false;
    }
    if (now > notAfter) {
        error.set(SignErrorCode::CertificateExpired,
                  QStringLiteral("証明書の有効期限が切れています（%1 まで）").arg(day(notAfter)));
        return false;
    }
    return true;
}

} // namespace sealora::sign
