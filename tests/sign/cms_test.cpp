/*
 * Signs a digest into a detached CMS signature and checks the result twice, with the openssl
 * command and with the program's own verifier, so that an error shared by signer and verifier
 * cannot hide. Keys come from PKCS#12 files in the test PKI, and the same constant bytes play the
 * signed content throughout. Further tests damage the content, the trust or the signature and
 * check which complaint comes back. The last ones turn the direction round and feed the verifier
 * signatures made by openssl.
 */
#include "cms_signature.h"
#include "signing_key.h"
#include "verify_signature.h"

#include "sign_fixture.h"

#include <gtest/gtest.h>

using namespace sealora::sign;
using namespace sealora::sign::testing;

namespace {

// Uses EXPECT because gtest's ASSERT macros need a function returning void. A failed load is
// therefore only recorded here, and callers must check for null before they dereference the key.
std::unique_ptr<SigningKey> FileKey(const QString& name) {
    QByteArray password(Pkcs12Password);
    SignError error;
    std::unique_ptr<SigningKey> key = LoadPkcs12(PkiFile(name), password, error);
    EXPECT_FALSE(error.failed()) << error.message.toStdString();
    return key;
}

struct CmsCase {
    const char* name;
    const char* file;
    DigestAlgorithm digest;
};

// The case's name in test names and messages, not its bytes.
void PrintTo(const CmsCase& c, std::ostream* out) {
    *out << c.name;
}

class CmsTest : public ::testing::TestWithParam<CmsCase> {};

// The byte ranges of a PDF stand in as any bytes: the layer signs their
// digest alone.
const QByteArray SignedBytes =
    QByteArray("%PDF-1.7\n... the document's byte ranges ...\n").repeated(50);

TEST_P(CmsTest, SignsADigestThatOthersVerify) {
    const CmsCase& c = GetParam();
    std::unique_ptr<SigningKey> key = FileKey(c.file);
    ASSERT_NE(key, nullptr);
    SignError error;
    // The signer receives the digest and never the content, so the algorithm named here must be
    // the one the digest was computed with.
    const std::optional<QByteArray> cms =
        SignDigest(*key, Digest(c.digest, SignedBytes), c.digest, error);
    ASSERT_TRUE(cms) << error.message.toStdString();

    const ProcessResult openssl = OpensslVerify(*cms, SignedBytes);
    EXPECT_EQ(openssl.exitCode, 0) << openssl.output.constData();
    // One extra byte must make openssl refuse, which shows that the success above depends on the
    // content.
    EXPECT_NE(OpensslVerify(*cms, SignedBytes + "x").exitCode, 0);

    const QByteArray attributes = SignedAttributesPrinted(*cms);
    EXPECT_FALSE(attributes.contains("signingTime"));
    EXPECT_TRUE(attributes.contains("contentType"));
    EXPECT_TRUE(attributes.contains("messageDigest"));
    EXPECT_TRUE(attributes.contains("id-smime-aa-signingCertificateV2"));
    // Exactly the three attributes checked above, so an attribute added to the signer fails here
    // even if openssl accepts it.
    EXPECT_EQ(attributes.count("object:"), 3);
    // The content is not embedded, which is why each verification has to be given the bytes or
    // their digest.
    EXPECT_TRUE(OpensslPrint(*cms).contains("eContent: <ABSENT>"));

    // An upper bound, and a close one: the PDF's hole is not mostly padding.
    EXPECT_LE(cms->size(), EstimateSignatureSize(*key, 0));
    // Together with the line above, the estimate may exceed the real size by at most 1024 bytes:
    // for a CMS of 2000 bytes, anything from 2000 to 3024 passes.
    EXPECT_GE(cms->size() + 1024, EstimateSignatureSize(*key, 0)) << cms->size();

    // Only the root is passed in as trusted; the signer's certificate has to come out of the CMS.
    const QList<QByteArray> root = {PkiFile("root.pem")};
    const SignatureReport report = VerifySignatureOfBytes(*cms, SignedBytes, root);
    EXPECT_TRUE(report.signatureValid) << report.problem.toStdString();
    EXPECT_TRUE(report.chainTrusted) << report.problem.toStdString();
    EXPECT_TRUE(report.signingCertificateMatches);
    EXPECT_EQ(report.organization, QStringLiteral("見本商事株式会社"));
    EXPECT_EQ(report.organizationIdentifier, QStringLiteral("NTRJP-1234567890123"));
    EXPECT_TRUE(report.commonName.startsWith(QStringLiteral("見本商事株式会社 電子社印")));
    EXPECT_FALSE(report.hasTimestamp);
    EXPECT_EQ(report.level, QStringLiteral("B-B"));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CmsTest,
    ::testing::Values(CmsCase{"RsaSha256", "seal.p12", DigestAlgorithm::Sha256},
                      CmsCase{"RsaSha512", "seal-legacy.p12", DigestAlgorithm::Sha512},
                      CmsCase{"EcdsaSha256", "seal-ec.p12", DigestAlgorithm::Sha256},
                      CmsCase{"EcdsaSha384", "seal-ec.p12", DigestAlgorithm::Sha384}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CmsVerify, SaysWhatIsWrong) {
    std::unique_ptr<SigningKey> key = FileKey("seal.p12");
    ASSERT_NE(key, nullptr);
    SignError error;
    const QByteArray digest = Digest(DigestAlgorithm::Sha256, SignedBytes);
    const std::optional<QByteArray> cms = SignDigest(*key, digest, DigestAlgorithm::Sha256, error);
    ASSERT_TRUE(cms);

    // Bytes changed after signing.
    SignatureReport changed =
        VerifySignatureOfBytes(*cms, SignedBytes + "tail", {PkiFile("root.pem")});
    EXPECT_FALSE(changed.signatureValid);
    // No level is reported once the signature itself fails.
    EXPECT_TRUE(changed.level.isEmpty());
    EXPECT_EQ(changed.problem, QStringLiteral("署名の後で文書が変更されています"));

    // A valid signature whose root nobody trusts.
    SignatureReport untrusted = VerifySignature(*cms, digest);
    // Validity and trust are separate results: without roots the mathematics still holds, and only
    // the chain fails.
    EXPECT_TRUE(untrusted.signatureValid);
    EXPECT_FALSE(untrusted.chainTrusted);
    EXPECT_TRUE(untrusted.problem.startsWith(QStringLiteral("署名者の証明書を信頼できません")));

    // One flipped bit in the signature value, which sits at the end.
    QByteArray broken = *cms;
    // Changing a bit inside the value leaves the DER lengths intact, so the CMS still parses and
    // the failure is that of the signature value, not of the format.
    broken[broken.size() - 10] = char(broken[broken.size() - 10] ^ 0x01);
    SignatureReport flipped = VerifySignature(broken, digest, {PkiFile("root.pem")});
    EXPECT_FALSE(flipped.signatureValid);
    EXPECT_EQ(flipped.problem, QStringLiteral("署名値が正しくありません"));

    // Input that is no CMS at all must give an invalid report, not a crash.
    EXPECT_FALSE(VerifySignature("not a cms", digest).signatureValid);
}

// The verifier against signatures it did not make: openssl's own, with and
// without the CAdES attributes.
class ForeignCmsTest : public ::testing::TestWithParam<bool> {};

TEST_P(ForeignCmsTest, VerifiesOpensslsSignature) {
    const bool cades = GetParam();
    const QString content = WriteFile("foreign.content", SignedBytes);
    const QString out = PkiDir() + "/foreign.cms";
    // The -binary option stops openssl from turning the content's bare LF into CRLF before
    // hashing, which would give a digest other than that of SignedBytes. The -certfile option
    // embeds the chain's certificates in the output.
    QStringList arguments = {"cms",
                             "-sign",
                             "-binary",
                             "-md",
                             "sha256",
                             "-in",
                             content,
                             "-signer",
                             PkiDir() + "/seal.pem",
                             "-inkey",
                             PkiDir() + "/seal.key",
                             "-certfile",
                             PkiDir() + "/chain.pem",
                             "-outform",
                             "DER",
                             "-out",
                             out};
    if (cades)
        arguments << "-cades";
    const ProcessResult signedByOpenssl = RunProcess("openssl", arguments);
    ASSERT_EQ(signedByOpenssl.exitCode, 0) << signedByOpenssl.output.constData();
    const QByteArray cms = PkiFile("foreign.cms");

    const SignatureReport report = VerifySignatureOfBytes(cms, SignedBytes, {PkiFile("root.pem")});
    EXPECT_TRUE(report.signatureValid) << report.problem.toStdString();
    EXPECT_TRUE(report.chainTrusted);
    // Only -cades makes openssl add the signing certificate attribute, so the plain signature is
    // valid and trusted but has no such match to report.
    EXPECT_EQ(report.signingCertificateMatches, cades);
    EXPECT_EQ(report.organizationIdentifier, QStringLiteral("NTRJP-1234567890123"));
    EXPECT_EQ(report.level, QStringLiteral("B-B"));
    EXPECT_FALSE(
        VerifySignatureOfBytes(cms, SignedBytes + "!", {PkiFile("root.pem")}).signatureValid);
}

INSTANTIATE_TEST_SUITE_P(Openssl, ForeignCmsTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Cades" : "Plain"; });

} // namespace
