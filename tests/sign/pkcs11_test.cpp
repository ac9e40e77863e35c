/*
 * Runs the token code against a SoftHSM token, from listing certificates through opening a key and
 * logging in to signing a digest. The suite set-up builds the token: keys go in through
 * softhsm2-util, certificates through PKCS#11 calls, and a shared id pairs the two. Tests then
 * find a certificate's URI by its common name, open the key from that URI and log in with the PIN.
 * The rest covers wrong PINs, unknown URIs, module paths that must be refused and a token that
 * vanishes after login. The fixture folder and the environment variables are shared by the whole
 * program, so the order of the steps matters.
 */
#include "cms_signature.h"
#include "pkcs11_token.h"
#include "verify_signature.h"

#include "sign_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

#include <p11-kit/p11-kit.h>
#include <p11-kit/pkcs11.h>

#include <openssl/x509.h>

#include <unistd.h>

using namespace sealora::sign;
using namespace sealora::sign::testing;

namespace {

const QString TokenLabel = QStringLiteral("Sealora Test Token");
// The token's PIN reaches the code under test as bytes only; the set-up
// commands of the fixture token (softhsm2-util) take it on their command line.
constexpr const char* UserPin = "314159";

QByteArray CertificateDer(const QString& name) {
    return PkiFile(name + ".der");
}

// Puts a certificate on the token through PKCS#11 itself, as a card's
// management tool would: softhsm2-util imports only keys.
void CreateCertificate(CK_FUNCTION_LIST* f, CK_SESSION_HANDLE session, const QByteArray& der,
                       QByteArray id, QByteArray label) {
    // d2i_X509 moves the pointer it is given past the bytes it read, so it gets a copy and `der`
    // keeps its start.
    auto p = reinterpret_cast<const unsigned char*>(der.constData());
    X509* cert = d2i_X509(nullptr, &p, der.size());
    ASSERT_NE(cert, nullptr);
    unsigned char* subject = nullptr;
    // Given a null pointer, i2d_X509_NAME allocates the buffer itself; it belongs to this function
    // until OPENSSL_free below. The attributes point into it, so it must outlive C_CreateObject.
    const int subjectLength = i2d_X509_NAME(X509_get_subject_name(cert), &subject);
    CK_OBJECT_CLASS certClass = CKO_CERTIFICATE;
    CK_CERTIFICATE_TYPE type = CKC_X_509;
    CK_BBOOL yes = CK_TRUE;
    // CK_ATTRIBUTE takes non-const pointers. Calling data() on this copy detaches it, so the
    // caller's bytes stay out of reach; `id` and `label` come by value for the same reason.
    QByteArray value = der;
    CK_ATTRIBUTE attributes[] = {
        {CKA_CLASS, &certClass, sizeof certClass},
        {CKA_CERTIFICATE_TYPE, &type, sizeof type},
        {CKA_TOKEN, &yes, sizeof yes},
        {CKA_ID, id.data(), CK_ULONG(id.size())},
        {CKA_LABEL, label.data(), CK_ULONG(label.size())},
        {CKA_SUBJECT, subject, CK_ULONG(subjectLength)},
        {CKA_VALUE, value.data(), CK_ULONG(value.size())},
    };
    CK_OBJECT_HANDLE object;
    // The 7 is the length of `attributes` and has to change with it. EXPECT rather than ASSERT
    // lets the two frees below run when the call fails.
    EXPECT_EQ(f->C_CreateObject(session, attributes, 7, &object), CKR_OK);
    OPENSSL_free(subject);
    X509_free(cert);
}

class Pkcs11Test : public ::testing::Test {
protected:
    // The suites derived from this class inherit the set-up, and googletest runs it once for each
    // of them. The steps depend on each other: configuration on disk, then the token, then its
    // keys, then the certificates.
    static void SetUpTestSuite() {
        // Every suite starts from one fresh token: a suite before may have
        // pulled it.
        const QString root = PkiDir() + "/softhsm";
        QDir(root + "/tokens").removeRecursively();
        QDir().mkpath(root + "/tokens");
        QFile conf(root + "/softhsm2.conf");
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("directories.tokendir = " + QFile::encodeName(root) +
                   "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n");
        // Closing flushes the text, which softhsm2-util and the module in this process read from
        // disk.
        conf.close();
        // Both readers find the configuration through this variable: child processes inherit it,
        // and the module loaded below sees it in this process.
        qputenv("SOFTHSM2_CONF", QFile::encodeName(conf.fileName()));
        // p11-kit finds the module the way a user's configuration names it.
        QFile module(qEnvironmentVariable("XDG_CONFIG_HOME") + "/pkcs11/modules/softhsm2.module");
        // The modules folder must already exist, since opening a file does not create folders;
        // PkiEnvironment makes it and sets XDG_CONFIG_HOME.
        ASSERT_TRUE(module.open(QIODevice::WriteOnly));
        module.write("module: " SOFTHSM_MODULE "\n");
        module.close();

        ProcessResult init =
            RunProcess("softhsm2-util", {"--init-token", "--free", "--label", TokenLabel,
                                         "--so-pin", "27182818", "--pin", UserPin});
        ASSERT_EQ(init.exitCode, 0) << init.output.constData();
        // softhsm2-util reads the id as hexadecimal, so "01" becomes the single byte 0x01. The
        // certificates below carry the same bytes as CKA_ID, which is how PKCS#11 matches a
        // certificate to its private key.
        for (auto [name, id] : {std::pair{"seal", "01"}, std::pair{"seal-ec", "02"}}) {
            ProcessResult imported = RunProcess(
                "softhsm2-util", {"--import", PkiDir() + "/" + name + ".p8", "--token", TokenLabel,
                                  "--label", name, "--id", id, "--pin", UserPin});
            ASSERT_EQ(imported.exitCode, 0) << imported.output.constData();
        }

        // Loads the module by its path, so this step does not depend on the module configuration
        // written above. p11-kit wants the module initialized before any other call on it.
        CK_FUNCTION_LIST* f = p11_kit_module_load(SOFTHSM_MODULE, 0);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(p11_kit_module_initialize(f), CKR_OK);
        CK_SLOT_ID slotIds[8];
        // Goes in as the room in `slotIds` and comes back as the number of slots filled, which
        // bounds the loop.
        CK_ULONG count = 8;
        ASSERT_EQ(f->C_GetSlotList(CK_TRUE, slotIds, &count), CKR_OK);
        bool created = false;
        for (CK_ULONG i = 0; i < count; ++i) {
            CK_TOKEN_INFO info;
            f->C_GetTokenInfo(slotIds[i], &info);
            // PKCS#11 pads a label with blanks to 32 bytes and does not end it with a null byte.
            // The 18 characters of this label are followed by 14 blanks, hence the fixed length
            // and the trimming.
            if (QString::fromUtf8(reinterpret_cast<char*>(info.label), 32).trimmed() != TokenLabel)
                continue;
            CK_SESSION_HANDLE session;
            // Objects with CKA_TOKEN set are stored on the token, and PKCS#11 creates those only
            // in a read-write session.
            ASSERT_EQ(f->C_OpenSession(slotIds[i], CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr,
                                       nullptr, &session),
                      CKR_OK);
            QByteArray pin(UserPin);
            ASSERT_EQ(f->C_Login(session, CKU_USER, reinterpret_cast<CK_UTF8CHAR_PTR>(pin.data()),
                                 CK_ULONG(pin.size())),
                      CKR_OK);
            CreateCertificate(f, session, CertificateDer("seal"), QByteArray("\x01", 1), "seal");
            CreateCertificate(f, session, CertificateDer("seal-ec"), QByteArray("\x02", 1),
                              "seal-ec");
            // A CA certificate on the token is not offered for signing.
            CreateCertificate(
                f, session,
                RunProcess("openssl", {"x509", "-outform", "DER", "-in", PkiDir() + "/ca.pem"})
                    .output,
                QByteArray("\x03", 1), "ca");
            f->C_Logout(session);
            f->C_CloseSession(session);
            created = true;
        }
        // Finalizing comes before releasing, because releasing may unload the library whose
        // function would then be called. The tests start with this use of the module closed.
        p11_kit_module_finalize(f);
        p11_kit_module_release(f);
        // Without this, a token that no slot shows would surface only later, as an empty listing
        // in each test.
        ASSERT_TRUE(created);
    }

    // The issuers of the signing certificates, issuing CA first and root last, in DER.
    static QList<QByteArray> Chain() {
        return {
            RunProcess("openssl", {"x509", "-outform", "DER", "-in", PkiDir() + "/ca.pem"}).output,
            RunProcess("openssl", {"x509", "-outform", "DER", "-in", PkiDir() + "/root.pem"})
                .output};
    }

    // Gives the URI of the first certificate with this common name, or an empty string if none
    // matches or the listing failed. The listing's error is dropped, so a caller that needs the
    // URI checks for emptiness.
    static QString UriOf(const QString& commonName, const QString& modulePath = {}) {
        SignError error;
        for (const TokenCertificate& c : ListTokenCertificates(error, modulePath))
            if (c.commonName == commonName)
                return c.uri;
        return {};
    }

    // Returns null only when the key cannot be opened. A refused PIN is recorded as a test
    // failure, but the key still comes back.
    static std::unique_ptr<TokenKey> LoggedIn(const QString& uri) {
        SignError error;
        std::unique_ptr<TokenKey> key = OpenTokenKey(uri, error);
        EXPECT_NE(key, nullptr) << error.message.toStdString();
        if (!key)
            return nullptr;
        // A fresh copy for each login, because login must leave the bytes it is given empty.
        QByteArray pin(UserPin);
        EXPECT_TRUE(key->login(pin, error)) << error.message.toStdString();
        EXPECT_TRUE(pin.isEmpty());
        // Supplies the issuers from fixture files rather than from the token, so that the
        // signature can be verified up to the root.
        key->setChain(Chain());
        return key;
    }
};

const QByteArray SignedBytes = QByteArray("bytes of a PDF signed on a token\n").repeated(10);

TEST_F(Pkcs11Test, ListsTheCertificatesWithAKey) {
    SignError error;
    const QList<TokenCertificate> listed = ListTokenCertificates(error);
    ASSERT_FALSE(error.failed()) << error.message.toStdString();
    QStringList names;
    for (const TokenCertificate& c : listed) {
        // The listing covers whatever modules the machine configures, so tokens other than the
        // fixture's are passed over.
        if (c.tokenLabel != TokenLabel)
            continue;
        names << c.commonName;
        EXPECT_EQ(c.organization, QStringLiteral("見本商事株式会社"));
        EXPECT_TRUE(c.notAfter > QDateTime::currentDateTimeUtc());
        EXPECT_TRUE(c.uri.startsWith("pkcs11:")) << c.uri.toStdString();
        EXPECT_TRUE(c.uri.contains("type=cert")) << c.uri.toStdString();
        EXPECT_TRUE(c.uri.contains("token=Sealora%20Test%20Token")) << c.uri.toStdString();
    }
    // Sorting frees the comparison from the order of the listing. The exact list also proves that
    // the CA certificate, stored without a key, was left out.
    names.sort();
    EXPECT_EQ(names, QStringList({"見本商事株式会社 電子社印", "見本商事株式会社 電子社印 EC"}));
}

struct TokenSignCase {
    const char* name;
    const char* commonName;
    SigningKey::Algorithm algorithm;
    DigestAlgorithm digest;
    bool modulePath;
};

// The case's name in test names and messages, not its bytes.
void PrintTo(const TokenSignCase& c, std::ostream* out) {
    *out << c.name;
}

class Pkcs11SignTest : public Pkcs11Test, public ::testing::WithParamInterface<TokenSignCase> {};

TEST_P(Pkcs11SignTest, SignsWithTheTokensKey) {
    const TokenSignCase& c = GetParam();
    const QString uri =
        UriOf(QString::fromUtf8(c.commonName), c.modulePath ? SOFTHSM_MODULE : QString());
    ASSERT_FALSE(uri.isEmpty());
    // A URI carries the module's path exactly when the listing was asked for that path;
    // OpenTokenKey gets nothing else to find the module by.
    EXPECT_EQ(uri.contains("module-path="), c.modulePath) << uri.toStdString();
    std::unique_ptr<TokenKey> key = LoggedIn(uri);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->algorithm(), c.algorithm);
    SignError error;
    // Only the digest goes in, while both verifications below get the bytes themselves, so they
    // also prove that the digest was the right one.
    const std::optional<QByteArray> cms =
        SignDigest(*key, Digest(c.digest, SignedBytes), c.digest, error);
    ASSERT_TRUE(cms) << error.message.toStdString();
    const ProcessResult openssl = OpensslVerify(*cms, SignedBytes);
    EXPECT_EQ(openssl.exitCode, 0) << openssl.output.constData();
    EXPECT_FALSE(SignedAttributesPrinted(*cms).contains("signingTime"));
    // The estimate is an upper bound: any slack passes, a single byte too few does not.
    EXPECT_LE(cms->size(), EstimateSignatureSize(*key, 0));
    // A second opinion by the project's own verifier, which also reports on the chain and on the
    // signing certificate reference.
    const SignatureReport report = VerifySignatureOfBytes(*cms, SignedBytes, {PkiFile("root.pem")});
    EXPECT_TRUE(report.signatureValid && report.chainTrusted && report.signingCertificateMatches)
        << report.problem.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Pkcs11SignTest,
    ::testing::Values(TokenSignCase{"Rsa", "見本商事株式会社 電子社印", SigningKey::Algorithm::Rsa,
                                    DigestAlgorithm::Sha256, false},
                      TokenSignCase{"Ecdsa", "見本商事株式会社 電子社印 EC",
                                    SigningKey::Algorithm::Ecdsa, DigestAlgorithm::Sha256, false},
                      TokenSignCase{"RsaSha384ByModulePath", "見本商事株式会社 電子社印",
                                    SigningKey::Algorithm::Rsa, DigestAlgorithm::Sha384, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pkcs11Test, WrongPinSaysHowManyTriesAreLeft) {
    SignError error;
    std::unique_ptr<TokenKey> key = OpenTokenKey(UriOf("見本商事株式会社 電子社印"), error);
    ASSERT_NE(key, nullptr) << error.message.toStdString();
    // Holds because no other test of this suite enters a wrong PIN on the shared token.
    EXPECT_FALSE(key->pinState().countLow);
    QByteArray wrong = "000000";
    // Shares its bytes with `wrong`, so the zeros checked below show that a refused PIN is
    // overwritten in place too.
    const QByteArray alias = wrong;
    EXPECT_FALSE(key->login(wrong, error));
    EXPECT_EQ(alias, QByteArray(alias.size(), '\0'));
    EXPECT_EQ(error.code, SignErrorCode::WrongPassword);
    // SoftHSM sets the low-count flag after a wrong PIN and never locks.
    EXPECT_TRUE(key->pinState().countLow);
    EXPECT_EQ(error.message, QStringLiteral("PIN が違います。残りの試行回数が少なくなっています"));
    // Signing without a login finds no key.
    EXPECT_FALSE(
        SignDigest(*key, Digest(DigestAlgorithm::Sha256, "x"), DigestAlgorithm::Sha256, error));
    EXPECT_EQ(error.code, SignErrorCode::NoPrivateKey);

    // The same key object must accept the right PIN after a refusal, and the success must clear
    // the low-count flag.
    QByteArray right(UserPin);
    EXPECT_TRUE(key->login(right, error));
    EXPECT_FALSE(key->pinState().countLow);
}

TEST_F(Pkcs11Test, UnknownCertificateIsOneError) {
    SignError error;
    // One URI is well formed but names a token that is not there, the other does not parse;
    // callers see the same code for both.
    EXPECT_EQ(OpenTokenKey("pkcs11:token=No%20Such%20Token;id=%01;type=cert", error), nullptr);
    EXPECT_EQ(error.code, SignErrorCode::TokenUnavailable);
    EXPECT_EQ(OpenTokenKey("not a uri", error), nullptr);
    EXPECT_EQ(error.code, SignErrorCode::TokenUnavailable);
}

// A URI from a settings file must not make the program run a library that
// anyone but the administrator could have put there.
class ModulePathTest : public Pkcs11Test, public ::testing::WithParamInterface<const char*> {};

TEST_P(ModulePathTest, OutsideTheSystemIsNotLoaded) {
    const QString kind = GetParam();
    QString copy = PkiDir() + "/libsofthsm2-" + kind + ".so";
    // QFile::copy refuses to overwrite, so a copy left by an earlier run of this case has to go
    // first.
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(SOFTHSM_MODULE, copy));
    if (kind == "writable") {
        // Root's own file, but anyone may replace its code.
        QFile(copy).setPermissions(QFile(copy).permissions() | QFile::WriteOther);
    } else if (kind == "user") {
        // As root the copy would be root's: give it to nobody.
        if (geteuid() == 0) {
            // A run without root needs no change, since the copy already belongs to the ordinary
            // user who made it.
            ASSERT_EQ(chown(QFile::encodeName(copy).constData(), 65534, 65534), 0);
        }
    } else {
        copy = QFileInfo(copy).fileName(); // a name for the loader to search for
    }
    // Starts from a URI that names a real certificate on a present token, so the module path added
    // next is what gets it refused.
    QString uri = UriOf("見本商事株式会社 電子社印");
    ASSERT_FALSE(uri.isEmpty());
    // Slashes stay readable and other special characters are escaped. The "?" opens the query
    // part, which a URI listed without a module path does not have yet.
    uri += "?module-path=" + QString::fromLatin1(QUrl::toPercentEncoding(copy, "/"));
    SignError error;
    EXPECT_EQ(OpenTokenKey(uri, error), nullptr);
    EXPECT_EQ(error.code, SignErrorCode::TokenUnavailable);
    EXPECT_TRUE(
        error.message.endsWith("はシステムにインストールされたものではないため、読み込みません"))
        << error.message.toStdString();
    // Listing takes a path as well, and must refuse it just as opening does.
    EXPECT_TRUE(ListTokenCertificates(error, copy).isEmpty());
    EXPECT_EQ(error.code, SignErrorCode::TokenUnavailable);
}

// Each value selects a branch of the test and becomes part of the copy's file name; any value
// other than the first two takes the bare-name branch.
INSTANTIATE_TEST_SUITE_P(Copies, ModulePathTest, ::testing::Values("user", "writable", "relative"));

// Last in this file: the token is gone afterwards.
TEST_F(Pkcs11Test, TokenRemovedBetweenLoginAndSigning) {
    // The login must succeed while the token is still there, so that the failure below comes from
    // the removal and not from a missing login.
    std::unique_ptr<TokenKey> key = LoggedIn(UriOf("見本商事株式会社 電子社印"));
    ASSERT_NE(key, nullptr);
    // SoftHSM keeps each token in a folder: taking it away is pulling the card.
    QDir tokens(PkiDir() + "/softhsm/tokens");
    for (const QString& folder : tokens.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ASSERT_TRUE(QDir(tokens.filePath(folder)).removeRecursively());
    SignError error;
    EXPECT_FALSE(SignDigest(*key, Digest(DigestAlgorithm::Sha256, SignedBytes),
                            DigestAlgorithm::Sha256, error));
    // Removal has a code of its own, apart from TokenUnavailable for a token never found and
    // NoPrivateKey for a missing login.
    EXPECT_EQ(error.code, SignErrorCode::TokenRemoved) << error.message.toStdString();
    EXPECT_EQ(error.message,
              QStringLiteral("トークン（IC カード）が取り外されたため署名できませんでした。"
                             "差し込み直してからやり直してください"));
}

} // namespace
