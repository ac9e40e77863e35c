/*
 * Checks timestamping against a local test server, with the `openssl` tool and OpenSSL's own CMS
 * reader as independent judges. One test signs a digest, adds a timestamp to the CMS and compares
 * the library's report with OpenSSL's view; another requests bare tokens for two digest
 * algorithms. A parameterized test then sends one request per service behaviour and checks the
 * error code, the start of the message and the time taken. The tests need the fixture's server and
 * certificate files.
 */
#include "cms_signature.h"
#include "signing_key.h"
#include "timestamp.h"
#include "verify_signature.h"

#include "sign_fixture.h"

#include <QElapsedTimer>

#include <openssl/cms.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

using namespace sealora::sign;
using namespace sealora::sign::testing;

namespace {

// 32 bytes repeated 20 times, so 640 bytes.
const QByteArray SignedBytes = QByteArray("the byte ranges of a sealed PDF\n").repeated(20);

TimestampService Tsa(const QString& path = QStringLiteral("/tsa")) {
    TimestampService service;
    service.url = QUrl(ServerUrl(path));
    return service;
}

// What `openssl ts -verify` says of `token` over `digest`, trusting the
// fixture's root only.
ProcessResult OpensslTsVerify(const QByteArray& token, const QByteArray& digest) {
    const QString path = WriteFile("token.der", token);
    // `-token_in` makes openssl read a bare token instead of a whole timestamp response.
    // `-untrusted` only offers certificates for building the chain; trust still has to end at
    // `root.pem`.
    return RunProcess("openssl", {"ts", "-verify", "-token_in", "-in", path, "-digest",
                                  digest.toHex(), "-CAfile", PkiDir() + "/root.pem", "-untrusted",
                                  PkiDir() + "/tsachain.pem"});
}

// The signature value and the timestamp token of the CMS's one SignerInfo,
// read with OpenSSL itself.
std::pair<QByteArray, QByteArray> SignatureAndToken(const QByteArray& der) {
    // d2i moves the pointer it is given past the parsed bytes, so it gets a copy and not `der`'s
    // own pointer.
    auto p = reinterpret_cast<const unsigned char*>(der.constData());
    CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &p, der.size());
    if (!cms)
        return {};
    CMS_SignerInfo* si = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms), 0);
    const ASN1_OCTET_STRING* value = CMS_SignerInfo_get0_signature(si);
    // The get0 calls return pointers into `cms`, so both values are copied into byte arrays before
    // it is freed.
    QByteArray signature(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                         ASN1_STRING_length(value));
    QByteArray token;
    // When the attribute is absent the lookup gives -1, the getter then gives null, and `token`
    // stays empty.
    X509_ATTRIBUTE* attribute = CMS_unsigned_get_attr(
        si, CMS_unsigned_get_attr_by_NID(si, NID_id_smime_aa_timeStampToken, -1));
    if (attribute) {
        const ASN1_TYPE* t = X509_ATTRIBUTE_get0_type(attribute, 0);
        // For a SEQUENCE, OpenSSL keeps the whole DER encoding, tag and length included, so these
        // bytes can be written out as a token file unchanged.
        token = QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(t->value.sequence)),
                           ASN1_STRING_length(t->value.sequence));
    }
    CMS_ContentInfo_free(cms);
    return {signature, token};
}

TEST(Timestamp, SignatureTimestampMakesBT) {
    QByteArray password(Pkcs12Password);
    SignError error;
    std::unique_ptr<SigningKey> key = LoadPkcs12(PkiFile("seal.p12"), password, error);
    ASSERT_NE(key, nullptr);
    const std::optional<QByteArray> cms = SignDigest(
        *key, Digest(DigestAlgorithm::Sha256, SignedBytes), DigestAlgorithm::Sha256, error);
    ASSERT_TRUE(cms);
    // Two seconds of slack, here and at the upper bound. A token time may hold whole seconds only:
    // a stamp made at 12:00:00.700 and read as 12:00:00 would otherwise seem to precede the
    // request.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);
    const std::optional<QByteArray> stamped = AddSignatureTimestamp(*cms, Tsa(), error);
    ASSERT_TRUE(stamped) << error.message.toStdString();

    // The token goes into an unsigned attribute, which the signature value doesn't cover, so the
    // signature must still verify after stamping.
    EXPECT_EQ(OpensslVerify(*stamped, SignedBytes).exitCode, 0);
    const QByteArray attributes = SignedAttributesPrinted(*stamped);
    EXPECT_TRUE(attributes.contains("messageDigest"));
    EXPECT_FALSE(attributes.contains("signingTime"));
    EXPECT_TRUE(OpensslPrint(*stamped).contains("id-smime-aa-timeStampToken"));
    // The estimate must be an upper bound: it is computed from the key and the reserve, without
    // seeing the stamped CMS.
    EXPECT_LE(stamped->size(), EstimateSignatureSize(*key, DefaultTimestampReserve));

    const SignatureReport report =
        VerifySignatureOfBytes(*stamped, SignedBytes, {PkiFile("root.pem")});
    EXPECT_TRUE(report.signatureValid);
    EXPECT_TRUE(report.hasTimestamp);
    EXPECT_TRUE(report.timestampValid);
    EXPECT_EQ(report.level, QStringLiteral("B-T"));
    EXPECT_GE(report.timestampTime, before);
    EXPECT_LE(report.timestampTime, QDateTime::currentDateTimeUtc().addSecs(2));

    // The token is over the signature value, as openssl sees it.
    const auto [signature, token] = SignatureAndToken(*stamped);
    // Stops here if the CMS did not parse or carries no token, since openssl would have nothing to
    // check.
    ASSERT_FALSE(token.isEmpty());
    const ProcessResult verified =
        OpensslTsVerify(token, Digest(DigestAlgorithm::Sha256, signature));
    EXPECT_EQ(verified.exitCode, 0) << verified.output.constData();

    // Same CMS, but no root is passed. The token is still reported as present, yet it no longer
    // counts, so the level drops from B-T to B-B.
    const SignatureReport untrustedTsa = VerifySignatureOfBytes(*stamped, SignedBytes);
    EXPECT_TRUE(untrustedTsa.hasTimestamp);
    EXPECT_FALSE(untrustedTsa.timestampValid);
    EXPECT_EQ(untrustedTsa.level, QStringLiteral("B-B"));
}

TEST(Timestamp, DocumentTimestampVerifiesWithOpenssl) {
    for (DigestAlgorithm algorithm : {DigestAlgorithm::Sha256, DigestAlgorithm::Sha512}) {
        const QByteArray digest = Digest(algorithm, SignedBytes);
        SignError error;
        const std::optional<QByteArray> token =
            RequestTimestampToken(Tsa(), digest, algorithm, error);
        ASSERT_TRUE(token) << error.message.toStdString();
        const ProcessResult verified = OpensslTsVerify(*token, digest);
        EXPECT_EQ(verified.exitCode, 0) << verified.output.constData();
        // The counterpart of the check above: the same token must fail for another digest, which
        // shows that exit code 0 depends on the digest.
        EXPECT_NE(OpensslTsVerify(*token, Digest(algorithm, "other bytes")).exitCode, 0);
        ASSERT_TRUE(TimestampTime(*token));
        // The absolute value allows the token's time to lie up to 5 seconds on either side of the
        // local clock.
        EXPECT_LE(qAbs(TimestampTime(*token)->secsTo(QDateTime::currentDateTimeUtc())), 5);
    }
}

// One service behaviour and the result it must give. `messageStart` is compared as a prefix, so a
// message may go on after it; an empty one skips the comparison.
struct ServiceCase {
    const char* name;
    QString url; // a path on the test server, or a whole address
    QString user;
    QByteArray password;
    SignErrorCode expected;
    const char* messageStart;
};

// The case's name in test names and messages, not its bytes.
void PrintTo(const ServiceCase& c, std::ostream* out) {
    *out << c.name;
}

class TimestampServiceTest : public ::testing::TestWithParam<ServiceCase> {};

TEST_P(TimestampServiceTest, OneClearErrorEach) {
    const ServiceCase& c = GetParam();
    TimestampService service;
    service.url = QUrl(c.url.startsWith('/') ? ServerUrl(c.url) : c.url);
    service.user = c.user;
    service.password = c.password;
    // Tied to the `NeverAnswers` case, whose expected message says 1.5 seconds; change both
    // together.
    service.timeoutMs = 1500;
    SignError error;
    QElapsedTimer clock;
    clock.start();
    const std::optional<QByteArray> token = RequestTimestampToken(
        service, Digest(DigestAlgorithm::Sha256, "x"), DigestAlgorithm::Sha256, error);
    // Far above the 1.5 second timeout, so a slow machine passes but a request that ignores its
    // timeout fails.
    EXPECT_LT(clock.elapsed(), 10000);
    // A token comes back exactly when no error is expected, so a failure may not also return one.
    EXPECT_EQ(token.has_value(), c.expected == SignErrorCode::None);
    EXPECT_EQ(error.code, c.expected) << error.message.toStdString();
    if (*c.messageStart) {
        EXPECT_TRUE(error.message.startsWith(QString::fromUtf8(c.messageStart)))
            << error.message.toStdString();
    }
}

// Each case name becomes part of a test name, so it must be unique and use only letters, digits or
// underscores. HTTP 500 and 401 share one error code and differ only in the message, so there the
// prefix tells them apart.
INSTANTIATE_TEST_SUITE_P(
    Services, TimestampServiceTest,
    ::testing::Values(
        ServiceCase{"Answers", "/tsa", {}, {}, SignErrorCode::None, ""},
        ServiceCase{"NeverAnswers",
                    "/never",
                    {},
                    {},
                    SignErrorCode::Network,
                    "タイムスタンプ局（127.0.0.1）が 1.5 秒以内に応答しませんでした"},
        ServiceCase{"AnswersGarbage",
                    "/garbage",
                    {},
                    {},
                    SignErrorCode::BadAnswer,
                    "タイムスタンプ局（127.0.0.1）の応答が正しくありません"},
        ServiceCase{"Refuses",
                    "/refuse",
                    {},
                    {},
                    SignErrorCode::ServiceRefused,
                    "タイムスタンプ局（127.0.0.1）が要求を断りました（HTTP 500）"},
        ServiceCase{"AnswersTooMuch",
                    "/huge",
                    {},
                    {},
                    SignErrorCode::BadAnswer,
                    "タイムスタンプ局（127.0.0.1）の応答が大きすぎます"},
        ServiceCase{"Unreachable",
                    "http://127.0.0.1:1/tsa",
                    {},
                    {},
                    SignErrorCode::Network,
                    "タイムスタンプ局（127.0.0.1）に接続できません"},
        ServiceCase{"AnswersAnOcspResponse",
                    "/ocsp",
                    {},
                    {},
                    SignErrorCode::BadAnswer,
                    "タイムスタンプ局（127.0.0.1）の応答が正しくありません"},
        ServiceCase{"WithPassword", "/tsa-auth", "sealora", "tsa-secret", SignErrorCode::None, ""},
        ServiceCase{"WrongPassword", "/tsa-auth", "sealora", "guess", SignErrorCode::ServiceRefused,
                    "タイムスタンプ局（127.0.0.1）が要求を断りました（HTTP 401）"},
        // Refused before any connection: the name does not even resolve.
        ServiceCase{"PasswordOverPlainHttp", "http://tsa.example.invalid/tsa", "sealora",
                    "tsa-secret", SignErrorCode::InsecureCredentials,
                    "タイムスタンプ局のパスワードは暗号化されない接続"},
        ServiceCase{"NotHttp",
                    "file:///etc/passwd",
                    {},
                    {},
                    SignErrorCode::Network,
                    "タイムスタンプ局のアドレスが http でも https でもありません"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
