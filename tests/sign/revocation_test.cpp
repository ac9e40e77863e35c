/*
 * Checks the gathering of revocation answers for a certificate chain, using the OCSP responder and
 * CRL files that the local test server offers. Each case names fixture certificates from the
 * signer up to the root and says which error, or how many OCSP responses and CRLs, must come back.
 * A failed case has to yield no data at all; a good one has its answers parsed again by OpenSSL. A
 * last test checks that a revocation message names the certificate concerned.
 */
#include "revocation.h"

#include "sign_fixture.h"

#include <gtest/gtest.h>

#include <openssl/ocsp.h>

using namespace sealora::sign;
using namespace sealora::sign::testing;

namespace {

QByteArray Der(const QString& name) {
    return RunProcess("openssl", {"x509", "-outform", "DER", "-in", PkiDir() + "/" + name + ".pem"})
        .output;
}

struct RevocationCase {
    const char* name;
    // Fixture names without ".pem", signer first; each following certificate is the issuer of the
    // one before.
    QStringList chain;
    SignErrorCode expected;
    const char* message; // empty: not compared
    int ocspResponses;
    int crls;
};

// The case's name in test names and messages, not its bytes.
void PrintTo(const RevocationCase& c, std::ostream* out) {
    *out << c.name;
}

class RevocationTest : public ::testing::TestWithParam<RevocationCase> {};

TEST_P(RevocationTest, AnswersForEveryCertificate) {
    const RevocationCase& c = GetParam();
    QList<QByteArray> chain;
    for (const QString& name : c.chain)
        chain << Der(name);
    SignError error;
    const std::optional<RevocationData> data = CollectRevocation(chain, error, 5000);
    EXPECT_EQ(error.code, c.expected) << error.message.toStdString();
    if (*c.message) {
        EXPECT_EQ(error.message, QString::fromUtf8(c.message));
    }
    // Failing rows end here, so their two zero counts are never compared.
    if (c.expected != SignErrorCode::None) {
        EXPECT_FALSE(data);
        return;
    }
    ASSERT_TRUE(data);
    // The chain comes back whole and in the order given, the root included.
    EXPECT_EQ(data->certificates, chain);
    // The root needs no answer of its own. For "Good", three certificates give 1 OCSP response and
    // 1 CRL; for "OcspFailsCrlAnswers", the signer's CRL replaces its response, giving 0 and 2.
    EXPECT_EQ(data->ocspResponses.size(), c.ocspResponses);
    EXPECT_EQ(data->crls.size(), c.crls);
    // What goes into /DSS parses as what it claims to be.
    for (const QByteArray& der : data->ocspResponses) {
        // The parser advances this pointer, so it is kept apart from the array's own data.
        auto p = reinterpret_cast<const unsigned char*>(der.constData());
        OCSP_RESPONSE* response = d2i_OCSP_RESPONSE(nullptr, &p, der.size());
        EXPECT_NE(response, nullptr);
        OCSP_RESPONSE_free(response);
    }
    for (const QByteArray& der : data->crls) {
        // Each round overwrites the same file, which works because openssl has finished before the
        // next CRL is written.
        const QString path = WriteFile("dss.crl", der);
        EXPECT_EQ(RunProcess("openssl", {"crl", "-inform", "DER", "-in", path, "-noout", "-CAfile",
                                         PkiDir() + "/chain.pem"})
                      .exitCode,
                  0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Chains, RevocationTest,
    ::testing::Values(
        // The seal by OCSP, the issuing CA by the root's CRL.
        RevocationCase{"Good", {"seal", "ca", "root"}, SignErrorCode::None, "", 1, 1},
        RevocationCase{
            "Revoked", {"revoked", "ca", "root"}, SignErrorCode::CertificateRevoked, "", 0, 0},
        // The responder refuses (HTTP 500): the CA's CRL answers instead.
        RevocationCase{
            "OcspFailsCrlAnswers", {"ocspfail", "ca", "root"}, SignErrorCode::None, "", 0, 2},
        RevocationCase{"OcspGarbageNoCrl",
                       {"ocspgarbage", "ca", "root"},
                       SignErrorCode::RevocationUnknown,
                       "証明書「OCSP不良社印」の失効を確認できません：失効確認 (OCSP) サーバー"
                       "（127.0.0.1）の応答が正しくありません（OCSP 応答として読み取れません）",
                       0,
                       0},
        RevocationCase{
            "NoIssuer",
            {"seal"},
            SignErrorCode::RevocationUnknown,
            "証明書「見本商事株式会社 電子社印」の発行者の証明書がないため、失効を確認できません",
            0,
            0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Revocation, RevokedNamesTheCertificate) {
    SignError error;
    EXPECT_FALSE(CollectRevocation({Der("revoked"), Der("ca"), Der("root")}, error, 5000));
    // Compares only up to the opening bracket, leaving the details that follow it free.
    EXPECT_TRUE(
        error.message.startsWith(QStringLiteral("証明書「失効済み社印」は失効しています（")))
        << error.message.toStdString();
}

} // namespace
