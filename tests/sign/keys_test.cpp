/*
 * Drives the loading of PKCS#12 files and the check of a certificate before signing through two
 * tables of cases, each row naming its input and the outcome it must give. The first test follows
 * a loaded key through to its algorithm, its certificate and its chain, while a refused file has
 * to leave an error code, a message and no key. The second turns a fixture certificate into DER
 * and compares the verdict, the code and, where a row gives one, the whole message. Both read
 * files that the test program's set-up has already written.
 */
#include "certificate_info.h"
#include "signing_key.h"

#include "sign_fixture.h"

#include <gtest/gtest.h>

using namespace sealora::sign;
using namespace sealora::sign::testing;

namespace {

// Where `expected` is not None the test returns before it looks at `algorithm`, so the Rsa in
// those rows only fills the field.
struct Pkcs12Case {
    const char* name;
    const char* file;
    const char* password;
    SignErrorCode expected;
    SigningKey::Algorithm algorithm;
};

// The case's name in test names and messages, not its bytes.
void PrintTo(const Pkcs12Case& c, std::ostream* out) {
    *out << c.name;
}

class Pkcs12Test : public ::testing::TestWithParam<Pkcs12Case> {};

TEST_P(Pkcs12Test, LoadsOrSaysWhy) {
    const Pkcs12Case& c = GetParam();
    // A row's `file` ending in .p12 names a fixture file; any other text is itself the bytes to
    // load. NotPkcs12 thus passes a bare PEM header line without needing a file for it.
    const QByteArray file = QString(c.file).endsWith(".p12") ? PkiFile(c.file) : QByteArray(c.file);
    QByteArray password(c.password);
    // Shares the password's bytes: it sees them overwritten where they lie.
    const QByteArray alias = password;
    SignError error;
    std::unique_ptr<SigningKey> key = LoadPkcs12(file, password, error);
    // The password has to be gone on success and on failure alike, so this and the next check
    // stand before the branch on the expected code.
    EXPECT_TRUE(password.isEmpty());
    // QByteArray copies on write: overwriting through a detached copy would leave `alias` with the
    // old text. It reads as zeros only if the shared bytes themselves were overwritten.
    EXPECT_EQ(alias, QByteArray(alias.size(), '\0'));
    EXPECT_EQ(error.code, c.expected) << error.message.toStdString();
    if (c.expected != SignErrorCode::None) {
        EXPECT_EQ(key, nullptr);
        EXPECT_FALSE(error.message.isEmpty());
        return;
    }
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->algorithm(), c.algorithm);
    const std::optional<CertificateInfo> info = DescribeCertificate(key->certificate());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->organization, QStringLiteral("見本商事株式会社"));
    EXPECT_EQ(info->organizationIdentifier, QStringLiteral("NTRJP-1234567890123"));
    // The chain comes issuer first, whatever order the file keeps.
    const QList<QByteArray> chain = key->chain();
    // Stops the test here on a wrong count, because the next lines index both entries.
    ASSERT_EQ(chain.size(), 2);
    EXPECT_EQ(DescribeCertificate(chain[0])->commonName, QStringLiteral("Sealora Test Issuing CA"));
    EXPECT_EQ(DescribeCertificate(chain[1])->commonName, QStringLiteral("Sealora Test Root"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, Pkcs12Test,
    ::testing::Values(Pkcs12Case{"Modern", "seal.p12", Pkcs12Password, SignErrorCode::None,
                                 SigningKey::Algorithm::Rsa},
                      Pkcs12Case{"LezpodLz1Vix8Hli", "seal-legacy.p12", Pkcs12Password,
                                 SignErrorCode::None, SigningKey::Algorithm::Rsa},
                      Pkcs12Case{"Ec", "seal-ec.p12", Pkcs12Password, SignErrorCode::None,
                                 SigningKey::Algorithm::Ecdsa},
                      Pkcs12Case{"WrongPassword", "seal.p12", "not-the-password",
                                 SignErrorCode::WrongPassword, SigningKey::Algorithm::Rsa},
                      Pkcs12Case{"LegacyWrongPassword", "seal-legacy.p12", "",
                                 SignErrorCode::WrongPassword, SigningKey::Algorithm::Rsa},
                      Pkcs12Case{"NotPkcs12", "-----BEGIN CERTIFICATE-----", "x",
                                 SignErrorCode::FileUnreadable, SigningKey::Algorithm::Rsa}),
    [](const auto& info) { return std::string(info.param.name); });

struct CheckCase {
    const char* name;
    const char* certificate;
    SignErrorCode expected;
    const char* message; // the whole message, or empty to skip comparing it
};

// The case's name in test names and messages, not its bytes.
void PrintTo(const CheckCase& c, std::ostream* out) {
    *out << c.name;
}

class CertificateCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CertificateCheckTest, RefusesWhatCannotSign) {
    const CheckCase& c = GetParam();
    const QByteArray pem = PkiFile(QString(c.certificate) + ".pem");
    const ProcessResult der = RunProcess("openssl", {"x509", "-outform", "DER"}, pem);
    // RunProcess puts standard error into the same output, so a failed conversion would otherwise
    // pass an error text on as the certificate.
    ASSERT_EQ(der.exitCode, 0);
    SignError error;
    // The real clock decides the two date cases, so the periods of those fixture certificates must
    // lie wholly before or wholly after the day of the run.
    const bool ok = CheckCertificateForSigning(der.output, QDateTime::currentDateTimeUtc(), error);
    EXPECT_EQ(ok, c.expected == SignErrorCode::None);
    EXPECT_EQ(error.code, c.expected);
    // Reads the first character, so a row must give an empty string and not a null pointer to skip
    // the comparison.
    if (*c.message) {
        EXPECT_EQ(error.message, QString::fromUtf8(c.message));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, CertificateCheckTest,
    ::testing::Values(CheckCase{"Valid", "seal", SignErrorCode::None, ""},
                      // The end 2025-03-31 00:00 UTC is 09:00 of that day in Japan.
                      CheckCase{"Expired", "expired", SignErrorCode::CertificateExpired,
                                "証明書の有効期限が切れています（2025-03-31 まで）"},
                      CheckCase{"NotYetValid", "notyet", SignErrorCode::CertificateNotYetValid,
                                "証明書はまだ有効になっていません（2040-01-01 から）"},
                      CheckCase{"NoSigningUsage", "nousage", SignErrorCode::CertificateKeyUsage,
                                ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
