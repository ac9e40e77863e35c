#pragma once

// Owning handles for the OpenSSL objects this layer uses, and the
// conversions between them and Qt's byte arrays. Internal to the layer.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/ocsp.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

#include <memory>

namespace sealora::sign {

template <auto Free> struct OpenSslDeleter {
    template <class T> void operator()(T* p) const { Free(p); }
};
template <class T, auto Free> using OpenSslPtr = std::unique_ptr<T, OpenSslDeleter<Free>>;

using X509Ptr = OpenSslPtr<X509, X509_free>;
using X509CrlPtr = OpenSslPtr<X509_CRL, X509_CRL_free>;
using EvpPkeyPtr = OpenSslPtr<EVP_PKEY, EVP_PKEY_free>;
using CmsPtr = OpenSslPtr<CMS_ContentInfo, CMS_ContentInfo_free>;
using BioPtr = OpenSslPtr<BIO, BIO_free_all>;
using StorePtr = OpenSslPtr<X509_STORE, X509_STORE_free>;
using StoreCtxPtr = OpenSslPtr<X509_STORE_CTX, X509_STORE_CTX_free>;
using TsReqPtr = OpenSslPtr<TS_REQ, TS_REQ_free>;
using TsRespPtr = OpenSslPtr<TS_RESP, TS_RESP_free>;
using TsVerifyCtxPtr = OpenSslPtr<TS_VERIFY_CTX, TS_VERIFY_CTX_free>;
using Pkcs7Ptr = OpenSslPtr<PKCS7, PKCS7_free>;
using TstInfoPtr = OpenSslPtr<TS_TST_INFO, TS_TST_INFO_free>;
using OcspReqPtr = OpenSslPtr<OCSP_REQUEST, OCSP_REQUEST_free>;
using OcspRespPtr = OpenSslPtr<OCSP_RESPONSE, OCSP_RESPONSE_free>;
using OcspBasicPtr = OpenSslPtr<OCSP_BASICRESP, OCSP_BASICRESP_free>;

inline void FreeX509Stack(STACK_OF(X509) * s) {
    sk_X509_pop_free(s, X509_free);
}
using X509StackPtr = OpenSslPtr<STACK_OF(X509), FreeX509Stack>;

X509Ptr X509FromDer(const QByteArray& der);
QByteArray DerOf(const X509* cert);
// A new stack holding copies (new references) of the certificates.
X509StackPtr StackOf(const QList<QByteArray>& ders);
QDateTime DateTimeOf(const ASN1_TIME* time);
// The subject's value for `nid` in UTF-8, or empty.
QString SubjectEntry(const X509* cert, int nid);
// The queued OpenSSL errors as one line (for the developer, after the user's
// message), and the queue emptied.
QString TakeOpenSslErrors();

// The default library context with the "default" and "legacy" providers
// loaded once: PKCS#12 files with RC2 or 3DES need the legacy one.
bool EnsureLegacyProvider();

} // namespace sealora::sign
