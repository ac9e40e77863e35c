// sealora-render --sign and --verify as a user runs them, against the
// signing tests' own PKI, timestamp authority, OCSP responder and a SoftHSM
// token (tests/sign's fixture). Each signed file is checked by tools this
// program did not write: poppler's pdfsig with an NSS database that trusts
// only the test root, and qpdf --check; then by --verify itself.

#include "pdf_fixtures.h"
#include "pdf_signature.h"
#include "sign_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <gtest/gtest.h>

#include <p11-kit/p11-kit.h>
#include <p11-kit/pkcs11.h>

#include <openssl/x509.h>

namespace {

using sealora::sign::testing::PkiDir;
using sealora::sign::testing::RunProcess;
using sealora::sign::testing::ServerUrl;
using sealora::test::ReadFile;
using sealora::test::Sha256;
using sealora::test::ToolRun;

// The label is used in three forms that have to agree: as it stands here for softhsm2-util,
// compared with the slot's label in PutCertificate, and percent-encoded in TokenUri and in the
// wrong_pin case of the fault table. Changing it here means changing both URIs.
const QString TokenLabel = QStringLiteral("Sealora Signwire Token");
// One value for initialising the token, importing the key, the PKCS#11 login in PutCertificate and
// cli/pin.txt, so a change here reaches all four.
constexpr const char* UserPin = "271828";
const QString Settings = QStringLiteral(RENDER_FIXTURES "/company_seal.ini");

QString Pki(const QString& name) {
    return PkiDir() + u'/' + name;
}

// Runs a preparation tool and fails the test with the tool's output unless it exits with 0.
// ASSERT_EQ returns from this function alone, which is why it is void; the caller carries on with
// the test already marked as failed.
void Must(const QString& program, const QStringList& arguments) {
    const auto run = RunProcess(program, arguments);
    ASSERT_EQ(run.exitCode, 0) << program.toStdString() << ": " << run.output.constData();
}

// sealora-render with the messages' language chosen by LANG.
// `wrapper` runs it (faketime and its arguments).
ToolRun Render(const QStringList& arguments, const char* lang = "C.UTF-8",
               const QStringList& wrapper = {}) {
    // The environment is a copy of the test program's own with a few changes, so the child also
    // inherits SOFTHSM2_CONF and XDG_CONFIG_HOME, which it needs to find the token.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL and LC_MESSAGES take precedence over LANG, so either one left over from the
    // developer's shell would decide the language of the messages the tests compare.
    environment.remove(QStringLiteral("LC_ALL"));
    environment.remove(QStringLiteral("LC_MESSAGES"));
    environment.insert(QStringLiteral("LANG"), QString::fromLatin1(lang));
    // A wrapper that preloads a library of its own (faketime) comes before
    // the sanitizers' runtime in a sanitized build, which then must not refuse.
    if (!wrapper.isEmpty())
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) +
                               QStringLiteral(":verify_asan_link_order=0"));
    process.setProcessEnvironment(environment);
    if (wrapper.isEmpty())
        process.start(QStringLiteral(SEALORA_RENDER_EXE), arguments);
    else
        process.start(wrapper.front(),
                      wrapper.mid(1) + QStringList{QStringLiteral(SEALORA_RENDER_EXE)} + arguments);
    // Gives the child end-of-file on standard input, so that a password prompt or a read of stdin
    // ends at once instead of waiting for the timeout.
    process.closeWriteChannel();
    ToolRun run;
    // False after two minutes, or when the program could not be started. The child is then killed
    // and waited for, so that QProcess is not destroyed while it runs, and the ToolRun goes back
    // with its default values and no output.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash becomes -1, which no test expects: they look for 0 (done), 1 (failed or not valid)
    // and 2 (usage error).
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    return run;
}

// The exit status and both output streams as one text, for the message of a failing assertion.
std::string Shown(const ToolRun& run) {
    return "exit " + std::to_string(run.exitCode) + "\nstdout:\n" + run.out.toStdString() +
           "\nstderr:\n" + run.errors.toStdString();
}

// A certificate of the test CA made in the test, with the revocation
// addresses `extensions` gives, exported with its chain as NAME.p12.
void IssueExtra(const QString& name, const QString& subject, const QString& extensions) {
    Must("openssl", {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out",
                     Pki(name + ".key")});
    // The subjects hold Japanese text; without -utf8 openssl would read their bytes as Latin-1 and
    // the names in the certificate would come out wrong.
    Must("openssl", {"req", "-new", "-utf8", "-key", Pki(name + ".key"), "-subj", subject, "-out",
                     Pki(name + ".csr")});
    QFile ext(Pki(name + ".ext"));
    ASSERT_TRUE(ext.open(QIODevice::WriteOnly));
    // The section name here has to be the one given to -extensions below. The caller's
    // `extensions` is one more line of that section, which names the CRL or the OCSP responder.
    ext.write(("[ext]\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n" +
               extensions + "\n")
                  .toUtf8());
    // Closing writes the buffered text to disk; openssl opens the file by its path in the next
    // step.
    ext.close();
    // The certificate is signed by the CA from ca.pem, and -CAcreateserial makes the CA's serial
    // number file when there is none yet, so repeated calls work without preparing one.
    Must("openssl", {"x509", "-req", "-in", Pki(name + ".csr"), "-CA", Pki("ca.pem"), "-CAkey",
                     Pki("ca.key"), "-CAcreateserial", "-days", "30", "-extfile",
                     Pki(name + ".ext"), "-extensions", "ext", "-out", Pki(name + ".pem")});
}

// Needs NAME.key and NAME.pem to exist already, either from the fixture's PKI or from IssueExtra.
// The chain goes into the file too, so a signer using it needs no --chain option.
void ExportP12(const QString& name) {
    Must("openssl",
         {"pkcs12", "-export", "-inkey", Pki(name + ".key"), "-in", Pki(name + ".pem"), "-certfile",
          Pki("chain.pem"), "-passout", "pass:fixture-pass", "-out", Pki(name + ".p12")});
}

// Puts a certificate on the token through PKCS#11, as a card's management
// tool would: softhsm2-util imports only keys.
void PutCertificate(const QByteArray& der) {
    // Works in the test's own process: loads the SoftHSM module, finds the token by its label,
    // logs in, creates the certificate object, then closes everything again. SOFTHSM2_CONF has to
    // be set before this, since the module reads it when it is initialised.
    CK_FUNCTION_LIST* f = p11_kit_module_load(SOFTHSM_MODULE, 0);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(p11_kit_module_initialize(f), CKR_OK);
    // Room for 16 slots. CK_TRUE asks for slots with a token in them, and C_GetSlotList replaces
    // `count` with the number found; more than 16 would make it return an error, which the
    // assertion reports.
    CK_SLOT_ID slotIds[16];
    CK_ULONG count = 16;
    ASSERT_EQ(f->C_GetSlotList(CK_TRUE, slotIds, &count), CKR_OK);
    bool done = false;
    for (CK_ULONG i = 0; i < count && !done; ++i) {
        CK_TOKEN_INFO info;
        f->C_GetTokenInfo(slotIds[i], &info);
        // PKCS#11 labels are 32 bytes padded with blanks and have no terminating zero, hence the
        // explicit length and trimmed(). The label of this token is 22 characters long, so 10
        // blanks are cut off before the comparison.
        if (QString::fromUtf8(reinterpret_cast<char*>(info.label), 32).trimmed() != TokenLabel)
            continue;
        // Creating an object that stays on the token takes a read-write session;
        // CKF_SERIAL_SESSION has to be set in every C_OpenSession call.
        CK_SESSION_HANDLE session;
        ASSERT_EQ(f->C_OpenSession(slotIds[i], CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr,
                                   nullptr, &session),
                  CKR_OK);
        // C_Login takes a pointer to non-const bytes, so it gets a copy of the constant.
        QByteArray pin(UserPin);
        ASSERT_EQ(f->C_Login(session, CKU_USER, reinterpret_cast<CK_UTF8CHAR_PTR>(pin.data()),
                             CK_ULONG(pin.size())),
                  CKR_OK);
        // d2i_X509 moves the pointer it is given past the bytes it read, so it works on `p` and
        // `der` keeps its start.
        auto p = reinterpret_cast<const unsigned char*>(der.constData());
        X509* cert = d2i_X509(nullptr, &p, der.size());
        ASSERT_NE(cert, nullptr);
        unsigned char* subject = nullptr;
        // With a null pointer passed in, i2d_X509_NAME allocates the buffer itself and returns its
        // length; the buffer is released with OPENSSL_free below, after C_CreateObject has used
        // it.
        const int subjectLength = i2d_X509_NAME(X509_get_subject_name(cert), &subject);
        CK_OBJECT_CLASS certClass = CKO_CERTIFICATE;
        CK_CERTIFICATE_TYPE type = CKC_X_509;
        // As CKA_TOKEN this stores the object on the token. Without it the certificate would be a
        // session object and vanish at C_CloseSession, before sealora-render could look for it.
        CK_BBOOL yes = CK_TRUE;
        // The id is the single byte 1, the same as --id 01 of the imported key and id=%01 in the
        // URI. A certificate and its private key on a token are matched by this id. The length is
        // given because the value is binary.
        QByteArray value = der, id("\x01", 1), label("seal");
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
        // The 7 is the number of entries in `attributes` and has to follow it. EXPECT rather than
        // ASSERT lets the function go on to free the certificate, log out and unload the module
        // when the call fails.
        EXPECT_EQ(f->C_CreateObject(session, attributes, 7, &object), CKR_OK);
        OPENSSL_free(subject);
        X509_free(cert);
        f->C_Logout(session);
        f->C_CloseSession(session);
        done = true;
    }
    p11_kit_module_finalize(f);
    p11_kit_module_release(f);
    // Checked after the module is unloaded: it fails when no slot carried the label, for example
    // because the token was not initialised.
    ASSERT_TRUE(done);
}

// What every test of this program shares, made once: the invoice, the NSS
// database, the password files, the token and the extra certificates.
class SignCli : public ::testing::Test {
protected:
    // GoogleTest calls this for each suite built on the class, and SignFaults calls it from its
    // own version. The order inside matters: the folder comes before the files in it, the database
    // before its root certificate, and the token before its key and certificate.
    static void SetUpTestSuite() {
        // Once per program, whichever suite comes first.
        static bool made = false;
        if (made)
            return;
        // Set before the work starts, so that a setup that fails halfway is reported once and not
        // repeated by the next suite on top of half-made files.
        made = true;
        QDir().mkpath(Pki("cli"));
        sealora::test::FixtureDocument invoice;
        // Two pages, so that --page last can be told from the default: the level tests expect a
        // signature on page 2, the tests that give no page expect page 1.
        invoice.pages = {sealora::test::FixturePage{}, sealora::test::FixturePage{}};
        ASSERT_TRUE(sealora::test::WriteFile(Pki("cli/invoice.pdf"), BuildPdf(invoice)));
        // The password and PIN files end in a newline, as a text editor leaves them; the signing
        // tests rely on that newline not being taken as part of the password.
        ASSERT_TRUE(sealora::test::WriteFile(Pki("cli/pass.txt"), "fixture-pass\n"));
        ASSERT_TRUE(sealora::test::WriteFile(Pki("cli/wrong.txt"), "not-the-pass\n"));
        ASSERT_TRUE(sealora::test::WriteFile(Pki("cli/pin.txt"), QByteArray(UserPin) + "\n"));
        ASSERT_TRUE(sealora::test::WriteFile(Pki("cli/wrongpin.txt"), "000000\n"));
        QDir().mkpath(Pki("nss"));
        Must("certutil", {"-N", "--empty-password", "-d", "sql:" + Pki("nss")});
        // The C flags make the root a trusted issuer of certificates. It is the only certificate
        // put in the database, so the ones between it and a signer have to come with the signed
        // file.
        Must("certutil", {"-A", "-n", "root", "-t", "CT,C,C", "-i", Pki("root.pem"), "-d",
                          "sql:" + Pki("nss")});

        // The fixture's PKI already holds keys and certificates under these names, so they are
        // only exported, while the names below are issued first.
        for (const char* name : {"expired", "notyet", "nousage"})
            ExportP12(QString::fromLatin1(name));
        const QString subject = QStringLiteral("/C=JP/O=見本商事株式会社/CN=");
        // This signer names a CRL and no OCSP responder, so the tests that use it cover the other
        // way of asking about revocation.
        IssueExtra("bucho", subject + "部長印",
                   "crlDistributionPoints=URI:" + ServerUrl("/crl/ca.crl"));
        ExportP12("bucho");
        // Certificates whose only revocation service fails, each its own way.
        IssueExtra("ocspgarbage", subject + "OCSP応答不正",
                   "authorityInfoAccess=OCSP;URI:" + ServerUrl("/garbage"));
        ExportP12("ocspgarbage");
        IssueExtra("ocsprefused", subject + "OCSP拒否",
                   "authorityInfoAccess=OCSP;URI:" + ServerUrl("/refuse"));
        ExportP12("ocsprefused");
        // Nothing is expected to listen on port 1 of the local machine, so the connection itself
        // fails, whereas the two services above answer with something useless.
        IssueExtra("ocspdown", subject + "OCSP不通",
                   "authorityInfoAccess=OCSP;URI:http://127.0.0.1:1/ocsp");
        ExportP12("ocspdown");

        // A configuration and a token folder of the test's own keep any SoftHSM tokens of the user
        // out of the tests. The tokens folder has to exist before softhsm2-util runs.
        const QString softhsm = Pki("softhsm");
        QDir().mkpath(softhsm + "/tokens");
        ASSERT_TRUE(sealora::test::WriteFile(
            softhsm + "/softhsm2.conf",
            "directories.tokendir = " + QFile::encodeName(softhsm) +
                "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n"));
        // Set in this process, which hands it on to softhsm2-util, to the module loaded in
        // PutCertificate and to each sealora-render started by Render.
        qputenv("SOFTHSM2_CONF", QFile::encodeName(softhsm + "/softhsm2.conf"));
        // p11-kit reads a user's module files from this folder, which is how a program given only
        // a pkcs11: URI finds the SoftHSM module. XDG_CONFIG_HOME has to be set by now, for the
        // path is built on it.
        const QString modules = qEnvironmentVariable("XDG_CONFIG_HOME") + "/pkcs11/modules";
        QDir().mkpath(modules);
        ASSERT_TRUE(
            sealora::test::WriteFile(modules + "/softhsm2.module", "module: " SOFTHSM_MODULE "\n"));
        // --free takes the first slot without an initialised token, so no slot number is needed;
        // after that the token is addressed by its label.
        Must("softhsm2-util", {"--init-token", "--free", "--label", TokenLabel, "--so-pin",
                               "16180339", "--pin", UserPin});
        Must("softhsm2-util", {"--import", Pki("seal.p8"), "--token", TokenLabel, "--label", "seal",
                               "--id", "01", "--pin", UserPin});
        // Comes last, because it needs the initialised token with its user PIN. It stores the
        // certificate that belongs to the key just imported, under the same id.
        PutCertificate(ReadFile(Pki("seal.der")));
    }

    // The blanks of the label are written %20, and %01 is the one-byte id. The text must not be
    // used as a pattern for QString::arg, which would take these for place markers.
    static QString TokenUri() {
        return QStringLiteral("pkcs11:token=Sealora%20Signwire%20Token;id=%01;type=cert");
    }

    // Outputs share cli/ with the inputs, so each test needs file names of its own. Names with
    // .tmp in them are to be avoided: the fault tests take such files for leftovers.
    static QString Out(const QString& name) { return Pki("cli/" + name); }

    // pdfsig's verdict on signature number `n` (from 1) of `path`.
    static void ExpectPdfsigValid(const QString& path, int n) {
        // pdfsig lists all signatures in one output, each under a heading with its number. Only
        // the part between heading `n` and the next is searched, so a valid signature 2 cannot
        // hide a bad signature 1.
        const ToolRun run =
            sealora::test::RunTool("pdfsig", {"-nssdir", "sql:" + Pki("nss"), path});
        const QString text = QString::fromUtf8(run.out);
        // The colon belongs to the search: without it, looking for number 1 would also find number
        // 10.
        const qsizetype from = text.indexOf(QStringLiteral("Signature #%1:").arg(n));
        ASSERT_GE(from, 0) << run.out.toStdString();
        const qsizetype to = text.indexOf(QStringLiteral("Signature #%1:").arg(n + 1));
        // For the last signature there is no next heading, `to` is -1, and mid() with length -1
        // takes the rest of the output.
        const QString block = text.mid(from, to < 0 ? -1 : to - from);
        EXPECT_TRUE(block.contains("Signature is Valid")) << run.out.toStdString();
        EXPECT_TRUE(block.contains("Certificate is Trusted")) << run.out.toStdString();
    }
};

// One way of signing and the PAdES level --verify should report for it. `name` becomes part of the
// test's name and of the output file's name, so it is limited to letters, digits and underscores.
struct LevelCase {
    const char* name;
    bool token;
    const char* level; // nullptr: the default
    bool tsa;
    const char* reached;
};

// GoogleTest finds this function by the argument's type and prints the case's name where it would
// otherwise dump the bytes of the struct. The other two case types have one for the same reason.
void PrintTo(const LevelCase& c, std::ostream* out) {
    *out << c.name;
}

// SignCli is already derived from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in Test a second time.
class SignLevels : public SignCli, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(SignLevels, TheSignedFilePassesPdfsigQpdfAndVerify) {
    const LevelCase& c = GetParam();
    const QString out = Out(QStringLiteral("%1.pdf").arg(c.name));
    QStringList args{
        "--onto", Pki("cli/invoice.pdf"), "--page",        "last", "--at", "-20,20", "--reason",
        "承認",   "--location",           "東京都千代田区"};
    // PutCertificate stores just the seal's own certificate on the token, so the chain is passed
    // as a file.
    if (c.token)
        args << "--sign" << TokenUri() << "--key-password-file" << Pki("cli/pin.txt") << "--chain"
             << Pki("chain.pem");
    else
        args << "--sign" << Pki("seal.p12") << "--key-password-file" << Pki("cli/pass.txt");
    if (c.tsa)
        args << "--tsa" << ServerUrl("/tsa");
    if (c.level)
        args << "--level" << c.level;
    // The hash before and after shows that signing with --onto writes a new file and leaves its
    // input as it was.
    const QByteArray before = Sha256(Pki("cli/invoice.pdf"));
    const ToolRun signing = Render(args << Settings << out);
    ASSERT_EQ(signing.exitCode, 0) << Shown(signing);
    EXPECT_TRUE(signing.errors.isEmpty()) << Shown(signing);
    EXPECT_EQ(Sha256(Pki("cli/invoice.pdf")), before);

    ExpectPdfsigValid(out, 1);
    EXPECT_TRUE(sealora::test::QpdfCheckClean(out));

    const ToolRun verify = Render({"--verify", out, "--trust", Pki("root.pem")});
    EXPECT_EQ(verify.exitCode, 0) << Shown(verify);
    const QString report = QString::fromUtf8(verify.out);
    // The invoice has two pages and the seal was put on the last one, so the report has to say
    // page 2.
    EXPECT_TRUE(report.contains(QStringLiteral("Signature 1: Signature1 (page 2)")))
        << Shown(verify);
    EXPECT_TRUE(
        report.contains(QStringLiteral("Signer: O=見本商事株式会社, CN=見本商事株式会社 "
                                       "電子社印, organizationIdentifier=NTRJP-1234567890123")))
        << Shown(verify);
    EXPECT_TRUE(report.contains(QStringLiteral("Reason: 承認"))) << Shown(verify);
    // The newline after the level matters: without it a file that reached B-LTA would also pass
    // where B-LT is expected.
    EXPECT_TRUE(report.contains(QStringLiteral("PAdES level: %1\n").arg(c.reached)))
        << Shown(verify);
    EXPECT_TRUE(report.contains("Signature: valid\n  Certificate: trusted\n")) << Shown(verify);
    // The word in brackets belongs to the timestamp's line, so it has to appear when a timestamp
    // authority was used and be absent when none was.
    EXPECT_EQ(report.contains(QStringLiteral("(valid)")), c.tsa) << Shown(verify);
    const bool lta = QLatin1String(c.reached) == QLatin1String("B-LTA");
    // B-LTA ends with a timestamp over the whole document. It is itself a signature in the file
    // and is counted after the seal's, hence number 2.
    EXPECT_EQ(report.contains("Document timestamp 2: "), lta) << Shown(verify);
    // B-LT and B-LTA append revisions after the signature, which then covers the file only up to
    // its own revision. At B-B and B-T nothing follows it, as the signature's timestamp is stored
    // inside the signature.
    if (QLatin1String(c.reached) == QLatin1String("B-LT") || lta)
        EXPECT_TRUE(report.contains("later revisions added validation data (DSS) only") ||
                    report.contains("later revisions added signatures, validation data (DSS) only"))
            << Shown(verify);
    else
        EXPECT_TRUE(report.contains("Covers: the whole file")) << Shown(verify);

    // Without the test root nothing is trusted, and the exit status says so.
    const ToolRun untrusted = Render({"--verify", out});
    EXPECT_EQ(untrusted.exitCode, 1) << Shown(untrusted);
    EXPECT_TRUE(untrusted.out.contains("Certificate: NOT trusted")) << Shown(untrusted);
}

// The cases also pin down the defaults: with no --level, a run without --tsa gives B-B and one
// with --tsa gives B-T. The lower-case b-lta checks that the case of the letters does not matter.
INSTANTIATE_TEST_SUITE_P(
    Keys, SignLevels,
    ::testing::Values(LevelCase{"p12_BB", false, nullptr, false, "B-B"},
                      LevelCase{"token_BB", true, nullptr, false, "B-B"},
                      LevelCase{"p12_BT_by_default", false, nullptr, true, "B-T"},
                      LevelCase{"token_BT", true, "B-T", true, "B-T"},
                      LevelCase{"p12_BLT", false, "B-LT", true, "B-LT"},
                      LevelCase{"p12_BLTA", false, "b-lta", true, "B-LTA"}),
    [](const ::testing::TestParamInfo<LevelCase>& info) { return info.param.name; });

// 担当, 課長, 部長 sign one invoice in turn, each seal at its own place: every
// signature stays valid, and the earlier ones are told that only
// signatures and validation data came after them.
TEST_F(SignCli, ThreeSealsInTurnOnOneInvoiceAreAllValid) {
    struct Signer {
        QString key;
        const char* at;
        const char* level;
    };
    // The second signer uses B-LT on purpose: validation data then lies between the second and the
    // third signature, so the report on the earlier ones has to allow for both kinds of addition.
    const Signer signers[] = {{Pki("seal.p12"), "-90,20", "B-T"},
                              {Pki("seal-ec.p12"), "-55,20", "B-LT"},
                              {Pki("bucho.p12"), "-20,20", "B-T"}};
    QString input = Pki("cli/invoice.pdf");
    int n = 0;
    for (const Signer& s : signers) {
        const QString out = Out(QStringLiteral("turn%1.pdf").arg(++n));
        const ToolRun run =
            Render({"--onto", input, "--sign", s.key, "--key-password-file", Pki("cli/pass.txt"),
                    "--tsa", ServerUrl("/tsa"), "--level", s.level, "--at", s.at, Settings, out});
        ASSERT_EQ(run.exitCode, 0) << Shown(run);
        // Each output is the next signer's input, so the last file carries all three signatures,
        // and a step that rewrote the file instead of appending to it would break the earlier
        // ones.
        input = out;
    }
    for (int i = 1; i <= 3; ++i)
        ExpectPdfsigValid(input, i);
    EXPECT_TRUE(sealora::test::QpdfCheckClean(input));

    const ToolRun verify = Render({"--verify", input, "--trust", Pki("root.pem")}, "ja_JP.UTF-8");
    EXPECT_EQ(verify.exitCode, 0) << Shown(verify);
    const QString report = QString::fromUtf8(verify.out);
    EXPECT_EQ(report.count(QStringLiteral("  署名: 有効\n  証明書: 信頼できる\n")), 3)
        << Shown(verify);
    EXPECT_TRUE(report.contains(QStringLiteral("署名 1: Signature1（1 ページ）"))) << Shown(verify);
    EXPECT_TRUE(report.contains(QStringLiteral("署名 3: Signature3（1 ページ）"))) << Shown(verify);
    // Signature 1 is followed by two signatures and the DSS, signature 2 by its DSS and one
    // signature, so this line appears twice. Signature 3 has nothing after it and gives the single
    // line for the whole document checked below.
    EXPECT_EQ(report.count(QStringLiteral("署名した版まで。後の版で追加されたもの: 署名、検証情報"
                                          "（DSS）のみ")),
              2)
        << Shown(verify);
    EXPECT_TRUE(report.contains(QStringLiteral("CN=部長印"))) << Shown(verify);
    EXPECT_EQ(report.count(QStringLiteral("署名の範囲: 文書全体")), 1) << Shown(verify);
}

// A byte of the page's content changed after signing: the signature no
// longer matches, --verify says so and exits 1.
TEST_F(SignCli, VerifyRefusesAFileChangedInsideTheSignedBytes) {
    const QString out = Out("tampered.pdf");
    const ToolRun run = Render({"--onto", Pki("cli/invoice.pdf"), "--sign", Pki("seal.p12"),
                                "--key-password-file", Pki("cli/pass.txt"), Settings, out});
    ASSERT_EQ(run.exitCode, 0) << Shown(run);
    QByteArray bytes = ReadFile(out);
    // Works as long as this text stands uncompressed in the file; if the invoice fixture changes,
    // the assertion fails here instead of leaving an unchanged file to be verified.
    const qsizetype at = bytes.indexOf("/Title (Chapter one)");
    ASSERT_GT(at, 0);
    // "/Title (" is 8 characters long, so this replaces the C of Chapter. The length stays the
    // same, so the file's offsets and the signature's byte range still fit and only the digest
    // differs.
    bytes[at + 8] = 'X';
    ASSERT_TRUE(sealora::test::WriteFile(out, bytes));
    const ToolRun verify = Render({"--verify", out, "--trust", Pki("root.pem")});
    EXPECT_EQ(verify.exitCode, 1) << Shown(verify);
    EXPECT_TRUE(verify.out.contains("Signature: NOT valid")) << Shown(verify);
    EXPECT_TRUE(verify.out.contains("the signature does not match the document")) << Shown(verify);
}

// The forms a page of `path` draws, and the form a signature's widget shows,
// as their decoded content.
QByteArray Decoded(QPDFObjectHandle stream) {
    // qpdf_dl_all undoes every filter qpdf can decode, so two streams compare equal by their
    // content even when they are compressed differently. The bytes are copied, for the buffer ends
    // with this function.
    const std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_all);
    return QByteArray(reinterpret_cast<const char*>(data->getBuffer()), qsizetype(data->getSize()));
}

// Reads the first page only, which is where a stamp goes when no --page is given. The names of the
// forms are ignored because they may differ between two files with the same drawing.
QList<QByteArray> PageForms(const QString& path) {
    QPDF pdf;
    pdf.processFile(path.toLocal8Bit().constData());
    QList<QByteArray> forms;
    for (auto& [name, form] : QPDFPageDocumentHelper(pdf).getAllPages().at(0).getFormXObjects())
        forms << Decoded(form);
    return forms;
}

// Goes from the first signature field to its normal appearance (/AP, /N) and returns the first
// form named in that appearance's resources: the drawing of the seal itself, without the wrapping
// that places it. The result is empty when there is no such field or form.
QByteArray SignatureSealForm(const QString& path) {
    QPDF pdf;
    pdf.processFile(path.toLocal8Bit().constData());
    for (QPDFFormFieldObjectHelper& field : QPDFAcroFormDocumentHelper(pdf).getFormFields()) {
        if (field.getFieldType() != "/Sig")
            continue;
        QPDFObjectHandle appearance = field.getObjectHandle().getKey("/AP").getKey("/N");
        for (auto& [name, form] :
             appearance.getDict().getKey("/Resources").getKey("/XObject").ditems())
            return Decoded(form);
    }
    return {};
}

// The decoded streams of the catalog's /DSS array `key`.
QList<QByteArray> DssStreams(const QString& path, const char* key) {
    QPDF pdf;
    pdf.processFile(path.toLocal8Bit().constData());
    QList<QByteArray> streams;
    // qpdf gives a null object for a key that is absent, so a file without this array ends in an
    // empty list and not in an exception.
    QPDFObjectHandle array = pdf.getRoot().getKey("/DSS").getKey(key);
    if (array.isArray())
        for (QPDFObjectHandle& item : array.aitems())
            streams << Decoded(item);
    return streams;
}

// At B-LT the timestamp is as checkable later as the signature: the DSS
// holds the timestamp authority's certificate and an answer for it besides
// those for the signer's two certificates.
TEST_F(SignCli, TheLongTermStoreHoldsTheTimestampAuthoritysCertificate) {
    const QString out = Out("blt-tsa.pdf");
    const ToolRun run =
        Render({"--onto", Pki("cli/invoice.pdf"), "--sign", Pki("seal.p12"), "--key-password-file",
                Pki("cli/pass.txt"), "--tsa", ServerUrl("/tsa"), "--level", "B-LT", Settings, out});
    ASSERT_EQ(run.exitCode, 0) << Shown(run);
    // The DSS stores certificates in DER form, so the PEM file is converted first and the two can
    // be compared byte for byte.
    Must("openssl", {"x509", "-in", Pki("tsa.pem"), "-outform", "DER", "-out", Out("tsa.der")});
    const QByteArray tsa = ReadFile(Out("tsa.der"));
    ASSERT_FALSE(tsa.isEmpty());
    const QList<QByteArray> certs = DssStreams(out, "/Certs");
    EXPECT_TRUE(certs.contains(tsa)) << certs.size();
    EXPECT_TRUE(certs.contains(ReadFile(Pki("seal.der")))) << certs.size();
    // One answer each for the seal's certificate, its issuer's and the timestamp authority's makes
    // three. Each may be an OCSP response or a CRL, depending on the certificate, so the two
    // arrays are counted together.
    EXPECT_GE(DssStreams(out, "/OCSPs").size() + DssStreams(out, "/CRLs").size(), 3);
    ExpectPdfsigValid(out, 1);
}

// A certified invoice takes a second signature (form filling and signing
// are what it allows), but no second certification; an unsigned file has
// nothing to verify.
TEST_F(SignCli, ACertifiedInvoiceTakesMoreSignaturesButNoSecondCertification) {
    const QString certified = Out("certified-by-us.pdf");
    const QStringList key{"--sign", Pki("seal.p12"), "--key-password-file", Pki("cli/pass.txt")};
    ToolRun run = Render(QStringList{"--onto", Pki("cli/invoice.pdf"), "--certify"} + key +
                         QStringList{Settings, certified});
    ASSERT_EQ(run.exitCode, 0) << Shown(run);
    const QString signedAgain = Out("certified-and-signed.pdf");
    run = Render(QStringList{"--onto", certified, "--sign", Pki("bucho.p12"), "--key-password-file",
                             Pki("cli/pass.txt"), "--at", "-60,20", Settings, signedAgain});
    ASSERT_EQ(run.exitCode, 0) << Shown(run);
    ExpectPdfsigValid(signedAgain, 1);
    ExpectPdfsigValid(signedAgain, 2);
    const ToolRun verify = Render({"--verify", signedAgain, "--trust", Pki("root.pem")});
    EXPECT_EQ(verify.exitCode, 0) << Shown(verify);
    // Exactly one: the line belongs to the first signature, and the second must be shown as an
    // ordinary one.
    EXPECT_EQ(verify.out.count("Certifies: only form filling and signatures allowed"), 1)
        << Shown(verify);

    // Starts from the file with the one certifying signature, not from the one signed again, so
    // the existing certification is the reason for the refusal.
    const QString twice = Out("certified-twice.pdf");
    run =
        Render(QStringList{"--onto", certified, "--certify"} + key + QStringList{Settings, twice});
    // 1 and not 2: the options are in order, and it is the state of the document that forbids the
    // operation.
    EXPECT_EQ(run.exitCode, 1) << Shown(run);
    EXPECT_FALSE(QFile::exists(twice));

    const ToolRun unsigned_ = Render({"--verify", Pki("cli/invoice.pdf")}, "ja_JP.UTF-8");
    EXPECT_EQ(unsigned_.exitCode, 1) << Shown(unsigned_);
    EXPECT_TRUE(
        QString::fromUtf8(unsigned_.errors).contains(QStringLiteral("電子署名がありません")))
        << Shown(unsigned_);
}

// Certificates alone in the DSS, with no OCSP answer or CRL, do not make a
// timestamped signature B-LT.
TEST_F(SignCli, ValidationDataWithoutRevocationAnswersIsNoLongTermLevel) {
    const QString timestamped = Out("bt-for-dss.pdf");
    const ToolRun run =
        Render({"--onto", Pki("cli/invoice.pdf"), "--sign", Pki("seal.p12"), "--key-password-file",
                Pki("cli/pass.txt"), "--tsa", ServerUrl("/tsa"), Settings, timestamped});
    ASSERT_EQ(run.exitCode, 0) << Shown(run);
    // Just the certificates are filled in; the lists of revocation answers stay empty, which is
    // the condition under test.
    sealora::pdf::ValidationData certificatesOnly;
    certificatesOnly.certificates << ReadFile(Pki("seal.der"));
    const QString out = Out("bt-with-certificates.pdf");
    // AppendDss adds a revision behind the signed bytes, so the signature still verifies below and
    // the report mentions the later addition.
    ASSERT_TRUE(
        sealora::test::WriteFile(out, sealora::pdf::AppendDss(timestamped, certificatesOnly)));
    const ToolRun verify = Render({"--verify", out, "--trust", Pki("root.pem")});
    EXPECT_EQ(verify.exitCode, 0) << Shown(verify);
    EXPECT_TRUE(verify.out.contains("PAdES level: B-T\n")) << Shown(verify);
    EXPECT_TRUE(verify.out.contains("later revisions added validation data (DSS) only"))
        << Shown(verify);
}

// Without validation data to store, a revocation service that cannot
// answer is one warning, and the signature is made; a revoked certificate
// is refused at every level (the fault table).
TEST_F(SignCli, AnUnansweredRevocationCheckIsAWarningAtTheBasicLevel) {
    const QString out = Out("offline.pdf");
    const ToolRun run = Render({"--onto", Pki("cli/invoice.pdf"), "--sign", Pki("ocspgarbage.p12"),
                                "--key-password-file", Pki("cli/pass.txt"), Settings, out},
                               "ja_JP.UTF-8");
    ASSERT_EQ(run.exitCode, 0) << Shown(run);
    // Each message ends in a newline, so counting newlines shows that there was one warning and
    // nothing else.
    EXPECT_EQ(run.errors.count('\n'), 1) << Shown(run);
    EXPECT_TRUE(QString::fromUtf8(run.errors).contains(QStringLiteral("警告: "))) << Shown(run);
    // pdfsig asks the same responder, so it cannot vouch for the certificate.
    const ToolRun pdfsig = sealora::test::RunTool("pdfsig", {"-nssdir", "sql:" + Pki("nss"), out});
    EXPECT_TRUE(pdfsig.out.contains("Signature is Valid")) << pdfsig.out.toStdString();
    EXPECT_TRUE(sealora::test::QpdfCheckClean(out));
}

// Whether the seal of the signature in `signedPath` is the drawing --onto
// stamps with --date `day` from `settings`.
bool ShowsDay(const QString& signedPath, const QString& settings, const QString& day) {
    // The stamped file is overwritten by each call, so it always shows the latest `day`. The
    // invoice gets the stamp at its default place on page 1, the page PageForms reads.
    const QString stamped = Pki("cli/dated-stamp.pdf");
    const ToolRun stamp =
        Render({"--onto", Pki("cli/invoice.pdf"), "--date", day, settings, stamped});
    EXPECT_EQ(stamp.exitCode, 0) << Shown(stamp);
    const QByteArray shown = SignatureSealForm(signedPath);
    EXPECT_FALSE(shown.isEmpty());
    // The drawings are compared by their decoded bytes. The check for an empty one keeps a
    // signature without a seal from matching a form that is empty as well.
    return !shown.isEmpty() && PageForms(stamped).contains(shown);
}

// Each caller writes the file anew with the same content, so the date tests do not depend on the
// order they run in.
QString DateSealSettings() {
    const QString settings = Pki("cli/date_seal.ini");
    sealora::test::WriteFile(settings, "[Par]\n\x88\xf3\x8e\xed\x97\xde=2\n");
    return settings;
}

// The day of the line `label` of --verify's report.
QString DayOf(const QByteArray& report, const QString& label) {
    // The label has to start an indented line and the day has to be followed by a blank, so only
    // the day is captured and the time after it is left out. Without such a line the result is
    // empty, which the callers assert against.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("  %1: (\\d{4}-\\d{2}-\\d{2}) ").arg(label))
            .match(QString::fromUtf8(report));
    return match.hasMatch() ? match.captured(1) : QString();
}

// A 日付印 signed with a timestamp shows the day of that timestamp in local
// time: its drawing is the one --onto stamps with --date of that day, and
// not another day's.
TEST_F(SignCli, ADateSealShowsTheDayOfItsTimestamp) {
    const QString settings = DateSealSettings();
    const QString out = Out("dated.pdf");
    const ToolRun run =
        Render({"--onto", Pki("cli/invoice.pdf"), "--sign", Pki("seal.p12"), "--key-password-file",
                Pki("cli/pass.txt"), "--tsa", ServerUrl("/tsa"), settings, out});
    ASSERT_EQ(run.exitCode, 0) << Shown(run);
    const ToolRun verify = Render({"--verify", out, "--trust", Pki("root.pem")});
    // The day is read from the report and not from the clock, so the test also holds when it runs
    // across midnight.
    const QString day = DayOf(verify.out, QStringLiteral("Timestamp"));
    ASSERT_FALSE(day.isEmpty()) << Shown(verify);
    EXPECT_TRUE(ShowsDay(out, settings, day));
    // A day that cannot be the timestamp's: it proves that ShowsDay tells two days apart and does
    // not find a match in any dated seal.
    EXPECT_FALSE(ShowsDay(out, settings, QStringLiteral("2001-02-03")));
}

// The program's clock past the next midnight, the timestamp authority's
// not: the seal drawn for the program's day would contradict the
// timestamp, so the signature is made again with the timestamp's day.
TEST_F(SignCli, ADateSealWhoseTimestampFallsOnAnotherDayIsSignedAgainForThatDay) {
    const QString settings = DateSealSettings();
    const QString out = Out("midnight.pdf");
    const QDateTime now = QDateTime::currentDateTime();
    // The seconds left until midnight plus two minutes. At 23:00 that is 3600 + 120 = 3720, which
    // puts the program's clock at 00:02 of the next day; the offset is worked out so that the time
    // of the run does not matter.
    const qint64 ahead = now.secsTo(now.date().addDays(1).startOfDay()) + 120;
    // Only sealora-render runs under faketime. The timestamp authority is another process and
    // keeps the real time, which is what makes the two days differ.
    const QStringList faketime{"faketime", "-f", QStringLiteral("+%1s").arg(ahead)};
    const ToolRun run =
        Render({"--onto", Pki("cli/invoice.pdf"), "--sign", Pki("seal.p12"), "--key-password-file",
                Pki("cli/pass.txt"), "--tsa", ServerUrl("/tsa"), settings, out},
               "C.UTF-8", faketime);
    ASSERT_EQ(run.exitCode, 0) << Shown(run);
    const ToolRun verify = Render({"--verify", out, "--trust", Pki("root.pem")});
    const QString stamped = DayOf(verify.out, QStringLiteral("Timestamp"));
    const QString claimed = DayOf(verify.out, QStringLiteral("Claimed time"));
    ASSERT_FALSE(stamped.isEmpty()) << Shown(verify);
    // The claimed time comes from the program's shifted clock. If both days were equal, the two
    // checks below would contradict each other, so the test stops here with the reason.
    ASSERT_NE(claimed, stamped) << "the program's clock was not moved: " << Shown(verify);
    EXPECT_TRUE(ShowsDay(out, settings, stamped));
    EXPECT_FALSE(ShowsDay(out, settings, claimed));
}

// Without --key-password-file the password is typed on the terminal: the
// prompt names the key, and what is typed is not echoed.
TEST_F(SignCli, ThePasswordIsTypedOnTheTerminalWithoutEcho) {
    const QString out = Out("typed.pdf");
    // The command goes through a shell, so each path stands in single quotes and must not contain
    // one. arg() with several values replaces all the markers in one pass, so a percent sign in a
    // path is left alone.
    const QString command = QStringLiteral("'%1' --onto '%2' --sign '%3' '%4' '%5'")
                                .arg(QStringLiteral(SEALORA_RENDER_EXE), Pki("cli/invoice.pdf"),
                                     Pki("seal.p12"), Settings, out);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LANG"), QStringLiteral("ja_JP.UTF-8"));
    environment.remove(QStringLiteral("LC_ALL"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // script runs the command on a pseudo-terminal, without which there would be no terminal to
    // prompt on or to echo. With -e it passes on the command's exit status, which is checked
    // below; the recording itself is thrown away.
    process.start(QStringLiteral("script"), {"-qec", command, "/dev/null"});
    QByteArray seen;
    const QByteArray prompt = QStringLiteral("「seal.p12」のパスワード: ").toUtf8();
    // Up to 300 waits of 100 ms, about 30 seconds. The output is collected because the prompt may
    // arrive in pieces, and it is searched for directly since no newline follows it.
    for (int i = 0; i < 300 && !seen.contains(prompt); ++i) {
        process.waitForReadyRead(100);
        seen += process.readAll();
    }
    ASSERT_TRUE(seen.contains(prompt)) << seen.constData();
    // Sent only after the prompt has been seen: a terminal echoes what reaches it before the
    // program has turned echo off, and the check below would then fail.
    process.write("fixture-pass\n");
    ASSERT_TRUE(process.waitForFinished(60000));
    // Collects what came after the prompt, so the check for an echoed password covers the whole
    // session.
    seen += process.readAll();
    EXPECT_EQ(process.exitCode(), 0) << seen.constData();
    EXPECT_FALSE(seen.contains("fixture-pass")) << seen.constData();
    ExpectPdfsigValid(out, 1);
}

// A folder of its own under cli/ holding copies of the invoice under `names`,
// and `garbage` as a file that is no PDF; the paths in the order given.
QStringList BatchFolder(const QString& folder, const QStringList& names,
                        const QString& garbage = QString()) {
    // Emptied first, because QFile::copy does not overwrite an existing file and would fail on the
    // second run in the same folder.
    const QString dir = Pki("cli/" + folder);
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    QStringList paths;
    for (const QString& name : names) {
        paths << dir + u'/' + name;
        // `garbage` has to be one of `names`; it chooses which of them is written as a broken file
        // and adds none of its own.
        if (name == garbage)
            EXPECT_TRUE(sealora::test::WriteFile(paths.back(), "%PDF-1.7\nnot a PDF at all\n"));
        else
            EXPECT_TRUE(QFile::copy(Pki("cli/invoice.pdf"), paths.back()));
    }
    return paths;
}

// Repeats the option before each path and keeps the order, which is also the order in which the
// tests expect the files to be signed.
QStringList OntoEach(const QStringList& inputs) {
    QStringList args;
    for (const QString& input : inputs)
        args << "--onto" << input;
    return args;
}

// Three invoices signed in one run with one password file: each comes out
// as NAME_押印.pdf beside the others, valid by pdfsig, its input untouched.
TEST_F(SignCli, ThreeInvoicesSignedInOneRunAreEachValid) {
    // Three shapes of name: Japanese characters, an extension in capitals and no extension at all.
    // All three have to end in _押印.pdf.
    const QStringList inputs =
        BatchFolder("batch3", {"請求書-001.pdf", "invoice-002.PDF", "no-extension"});
    // The folder is made new so that the comparison with `expected` also catches any additional
    // file, such as one left from an earlier run.
    const QString folder = Pki("cli/batch3-out");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QByteArray before = Sha256(inputs[0]);
    const ToolRun run =
        Render(OntoEach(inputs) + QStringList{"--sign", Pki("seal.p12"), "--key-password-file",
                                              Pki("cli/pass.txt"), "--tsa", ServerUrl("/tsa"),
                                              "--output-folder", folder, Settings});
    ASSERT_EQ(run.exitCode, 0) << Shown(run);
    EXPECT_TRUE(run.errors.isEmpty()) << Shown(run);
    EXPECT_TRUE(run.out.isEmpty());
    // In the order of QDir::Name, where the Japanese name comes after the Latin ones, and not in
    // the order of the inputs.
    const QStringList expected = {QStringLiteral("invoice-002_押印.pdf"),
                                  QStringLiteral("no-extension_押印.pdf"),
                                  QStringLiteral("請求書-001_押印.pdf")};
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), expected);
    for (const QString& name : expected)
        ExpectPdfsigValid(folder + u'/' + name, 1);
    EXPECT_EQ(Sha256(inputs[0]), before);
}

// A file that is no PDF among good ones: one line names it, the others are
// signed all the same, and the exit status says that one failed.
TEST_F(SignCli, OneBadInputAmongGoodOnesFailsAloneWithOneLine) {
    const QStringList inputs =
        BatchFolder("batchbad", {"a.pdf", "broken.pdf", "c.pdf"}, QStringLiteral("broken.pdf"));
    const QString folder = Pki("cli/batchbad-out");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const ToolRun run = Render(
        OntoEach(inputs) + QStringList{"--sign", Pki("seal.p12"), "--key-password-file",
                                       Pki("cli/pass.txt"), "--output-folder", folder, Settings});
    EXPECT_EQ(run.exitCode, 1) << Shown(run);
    EXPECT_EQ(run.errors.count('\n'), 1) << Shown(run);
    EXPECT_TRUE(run.errors.contains("broken.pdf")) << Shown(run);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/broken_押印.pdf")));
    ExpectPdfsigValid(folder + QStringLiteral("/a_押印.pdf"), 1);
    ExpectPdfsigValid(folder + QStringLiteral("/c_押印.pdf"), 1);
}

// A wrong PIN would be as wrong for every file, and each try brings the
// token nearer to locking: the run stops at the first, saying so.
TEST_F(SignCli, AWrongPinStopsTheRunAtTheFirstFile) {
    const QStringList inputs = BatchFolder("batchpin", {"a.pdf", "b.pdf", "c.pdf"});
    const QString folder = Pki("cli/batchpin-out");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const ToolRun run =
        Render(OntoEach(inputs) + QStringList{"--sign", TokenUri(), "--chain", Pki("chain.pem"),
                                              "--key-password-file", Pki("cli/wrongpin.txt"),
                                              "--output-folder", folder, Settings});
    EXPECT_EQ(run.exitCode, 1) << Shown(run);
    // Two lines for three files: the first names a.pdf and the PIN, the second counts the two that
    // were not tried.
    const QList<QByteArray> lines = run.errors.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << Shown(run);
    EXPECT_TRUE(lines[0].contains("a.pdf") && lines[0].contains("PIN")) << Shown(run);
    EXPECT_TRUE(lines[1].contains("2 other files not signed")) << Shown(run);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

// Signed into the inputs' own folder, x.pdf would replace x_押印.pdf, which
// is itself to be signed: x.pdf alone is refused, and x_押印.pdf is kept.
TEST_F(SignCli, AnOutputThatWouldReplaceAnInputIsRefusedForThatFile) {
    const QStringList inputs =
        BatchFolder("batchsame", {QStringLiteral("x.pdf"), QStringLiteral("x_押印.pdf")});
    // The same folder BatchFolder filled, and deliberately not emptied here: the outputs are to
    // meet the inputs.
    const QString folder = Pki("cli/batchsame");
    const QByteArray before = Sha256(inputs[1]);
    const ToolRun run = Render(
        OntoEach(inputs) + QStringList{"--sign", Pki("seal.p12"), "--key-password-file",
                                       Pki("cli/pass.txt"), "--output-folder", folder, Settings});
    EXPECT_EQ(run.exitCode, 1) << Shown(run);
    EXPECT_EQ(run.errors.count('\n'), 1) << Shown(run);
    EXPECT_TRUE(run.errors.contains("batchsame/x.pdf")) << Shown(run);
    EXPECT_EQ(Sha256(inputs[1]), before);
    // The second input gets its own suffix on top of the one it has, which collides with nothing,
    // so it is signed although the first was refused.
    ExpectPdfsigValid(folder + QStringLiteral("/x_押印_押印.pdf"), 1);
}

// The password typed for a run of several files is asked once.
TEST_F(SignCli, ThePasswordTypedForSeveralFilesIsAskedOnce) {
    const QStringList inputs = BatchFolder("batchtyped", {"one.pdf", "two.pdf"});
    const QString folder = Pki("cli/batchtyped-out");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString command =
        QStringLiteral("'%1' --onto '%2' --onto '%3' --sign '%4' --output-folder '%5' '%6'")
            .arg(QStringLiteral(SEALORA_RENDER_EXE), inputs[0], inputs[1], Pki("seal.p12"), folder,
                 Settings);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.remove(QStringLiteral("LC_ALL"));
    environment.remove(QStringLiteral("LC_MESSAGES"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("script"), {"-qec", command, "/dev/null"});
    QByteArray seen;
    const QByteArray prompt = "Password for seal.p12: ";
    for (int i = 0; i < 300 && !seen.contains(prompt); ++i) {
        process.waitForReadyRead(100);
        seen += process.readAll();
    }
    ASSERT_TRUE(seen.contains(prompt)) << seen.constData();
    process.write("fixture-pass\n");
    ASSERT_TRUE(process.waitForFinished(60000));
    seen += process.readAll();
    EXPECT_EQ(process.exitCode(), 0) << seen.constData();
    // A second prompt would also leave the program waiting for input, since the password is typed
    // once; the wait above would then run out.
    EXPECT_EQ(seen.count(prompt), 1) << seen.constData();
    ExpectPdfsigValid(folder + QStringLiteral("/one_押印.pdf"), 1);
    ExpectPdfsigValid(folder + QStringLiteral("/two_押印.pdf"), 1);
}

// A signing run that has to fail with one line of explanation. Paths and addresses are written
// with markers, because the folder and the server's address are known only when the test runs.
struct FaultCase {
    const char* name;
    QStringList arguments; // besides --onto IN and SETTINGS OUT
    const char* input;     // under cli/
    const char* message;   // a part of the one line on stderr (LANG=ja)
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

class SignFaults : public SignCli, public ::testing::WithParamInterface<FaultCase> {
protected:
    // Takes the place of SignCli's function for this suite, so it has to call that one itself
    // before it can use the invoice.
    static void SetUpTestSuite() {
        SignCli::SetUpTestSuite();
        // The encrypted file is written last, so once it exists the certified one does too and
        // both can be kept.
        if (QFile::exists(Pki("cli/encrypted.pdf")))
            return;
        // A file certified with no changes allowed, and an encrypted one.
        ToolRun seal = Render({"--format", "pdf", Settings, "-"});
        ASSERT_EQ(seal.exitCode, 0);
        sealora::pdf::SignRequest request;
        request.seal = {seal.out, 20, 20};
        // 1 is the PDF permission for no changes at all. The --certify option is of no use here,
        // as it still allows form filling and signatures.
        request.fields.certifyPermissions = 1;
        request.sign = [](const QByteArray&) { return QByteArray("a signature's bytes"); };
        ASSERT_TRUE(sealora::test::WriteFile(
            Pki("cli/certified.pdf"), sealora::pdf::SignPdf(Pki("cli/invoice.pdf"), request)));
        Must("qpdf", {"--encrypt", "user", "owner", "256", "--", Pki("cli/invoice.pdf"),
                      Pki("cli/encrypted.pdf")});
    }
};

TEST_P(SignFaults, FailsWithOneLineAndWritesNothing) {
    const FaultCase& c = GetParam();
    const QString input = Pki(QStringLiteral("cli/") + c.input);
    const QString out = Out(QStringLiteral("fault-%1.pdf").arg(c.name));
    // Removes what an earlier run may have left, so that the check for a missing output speaks
    // about this run.
    QFile::remove(out);
    const QByteArray before = Sha256(input);
    QStringList args{"--onto", input};
    args << c.arguments;
    // Replaces the markers of the table. ServerUrl with an empty path gives the bare address of
    // the server, so "@URL/tsa" becomes the full address of its timestamp service.
    for (QString& a : args) {
        a.replace("@PKI", PkiDir());
        a.replace("@URL", ServerUrl(QString()));
    }
    const ToolRun run = Render(args << Settings << out, "ja_JP.UTF-8");
    EXPECT_EQ(run.exitCode, 1) << Shown(run);
    EXPECT_EQ(run.errors.count('\n'), 1) << Shown(run);
    EXPECT_TRUE(QString::fromUtf8(run.errors).contains(QString::fromUtf8(c.message))) << Shown(run);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(Sha256(input), before);
    // Looks for half-written files: anything with .tmp in its name, or a hidden file with fault in
    // it, as the output's name has. QDir::Hidden is needed for names that begin with a dot to be
    // listed.
    EXPECT_TRUE(
        QDir(Pki("cli")).entryList({"*.tmp*", ".*fault*"}, QDir::Files | QDir::Hidden).isEmpty());
}

// Ends with --sign, so the first item a case appends has to be the key file; further options may
// follow it.
const QStringList P12 = {"--key-password-file", "@PKI/cli/pass.txt", "--sign"};

// Every case has to reach its own message before Render's two minutes are over, the slow timestamp
// authority included. The OCSP cases ask for B-LT because at the basic level an unanswered check
// is only a warning. The messages are parts of the Japanese text, so a new wording in the
// translation needs a change here.
INSTANTIATE_TEST_SUITE_P(
    Table, SignFaults,
    ::testing::Values(
        FaultCase{"wrong_password",
                  {"--sign", "@PKI/seal.p12", "--key-password-file", "@PKI/cli/wrong.txt"},
                  "invoice.pdf",
                  "パスワード"},
        FaultCase{"wrong_pin",
                  {"--sign", "pkcs11:token=Sealora%20Signwire%20Token;id=%01;type=cert",
                   "--key-password-file", "@PKI/cli/wrongpin.txt"},
                  "invoice.pdf",
                  "PIN"},
        FaultCase{"expired", P12 + QStringList{"@PKI/expired.p12"}, "invoice.pdf", "有効期限"},
        FaultCase{"not_yet_valid", P12 + QStringList{"@PKI/notyet.p12"}, "invoice.pdf",
                  "まだ有効になっていません"},
        FaultCase{"revoked", P12 + QStringList{"@PKI/revoked.p12"}, "invoice.pdf", "失効"},
        FaultCase{"no_signing_usage", P12 + QStringList{"@PKI/nousage.p12"}, "invoice.pdf",
                  "署名に使えません"},
        FaultCase{"tsa_unreachable",
                  P12 + QStringList{"@PKI/seal.p12", "--tsa", "http://127.0.0.1:1/tsa"},
                  "invoice.pdf", "タイムスタンプ局"},
        FaultCase{"tsa_slow", P12 + QStringList{"@PKI/seal.p12", "--tsa", "@URL/never"},
                  "invoice.pdf", "タイムスタンプ局"},
        FaultCase{"tsa_refusing", P12 + QStringList{"@PKI/seal.p12", "--tsa", "@URL/refuse"},
                  "invoice.pdf", "タイムスタンプ局"},
        FaultCase{"tsa_garbage", P12 + QStringList{"@PKI/seal.p12", "--tsa", "@URL/garbage"},
                  "invoice.pdf", "タイムスタンプ局"},
        FaultCase{"ocsp_unreachable",
                  P12 + QStringList{"@PKI/ocspdown.p12", "--tsa", "@URL/tsa", "--level", "B-LT"},
                  "invoice.pdf", "失効"},
        FaultCase{"ocsp_refusing",
                  P12 + QStringList{"@PKI/ocsprefused.p12", "--tsa", "@URL/tsa", "--level", "B-LT"},
                  "invoice.pdf", "失効"},
        FaultCase{"ocsp_garbage",
                  P12 + QStringList{"@PKI/ocspgarbage.p12", "--tsa", "@URL/tsa", "--level", "B-LT"},
                  "invoice.pdf", "失効"},
        FaultCase{"certified_no_changes", P12 + QStringList{"@PKI/seal.p12"}, "certified.pdf",
                  "証明署名"},
        FaultCase{"encrypted", P12 + QStringList{"@PKI/seal.p12"}, "encrypted.pdf", "暗号化"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

struct UsageCase {
    const char* name;
    QStringList arguments;
};

void PrintTo(const UsageCase& c, std::ostream* out) {
    *out << c.name;
}

// Not derived from SignCli: these runs are refused for their arguments, so no keys, token or
// server are prepared.
class SignUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(SignUsage, IsAUsageError) {
    const ToolRun run = Render(GetParam().arguments);
    // 2 sets a wrong command line apart from 1, which stands for a run that was attempted and
    // failed.
    EXPECT_EQ(run.exitCode, 2) << Shown(run);
    EXPECT_EQ(run.errors.count('\n'), 1) << Shown(run);
}

// The files and folders named here are not created by the tests, so the error has to come from
// checking the options before anything is opened. Each case breaks one rule of the command line.
INSTANTIATE_TEST_SUITE_P(
    Table, SignUsage,
    ::testing::Values(
        UsageCase{"level_without_tsa",
                  {"--onto", "in.pdf", "--sign", "k.p12", "--level", "B-T", "s", "o.pdf"}},
        UsageCase{"unknown_level",
                  {"--onto", "in.pdf", "--sign", "k.p12", "--tsa", "http://tsa.example/", "--level",
                   "B-X", "s", "o.pdf"}},
        UsageCase{
            "tsa_not_http",
            {"--onto", "in.pdf", "--sign", "k.p12", "--tsa", "file:///etc/passwd", "s", "o.pdf"}},
        UsageCase{"no_onto", {"--sign", "k.p12", "s", "o.pdf"}},
        UsageCase{"several_pages",
                  {"--onto", "in.pdf", "--sign", "k.p12", "--page", "1-2", "s", "o.pdf"}},
        UsageCase{"date_with_sign",
                  {"--onto", "in.pdf", "--sign", "k.p12", "--date", "2026-01-01", "s", "o.pdf"}},
        UsageCase{"verify_with_sign_option", {"--verify", "f.pdf", "--tsa", "http://tsa.example/"}},
        UsageCase{"verify_two_files", {"--verify", "f.pdf", "g.pdf"}},
        UsageCase{"several_onto_without_folder",
                  {"--onto", "a.pdf", "--onto", "b.pdf", "--sign", "k.p12", "s", "o.pdf"}},
        UsageCase{"folder_and_output",
                  {"--onto", "a.pdf", "--sign", "k.p12", "--output-folder", "d", "s", "o.pdf"}}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

TEST(SignHelp, NamesSignVerifyAndTheirOptionsInBothLanguages) {
    // Option names are the same in every language, so both help texts are searched for the same
    // list; an option missing from one translation shows up with its language.
    for (const char* lang : {"C.UTF-8", "ja_JP.UTF-8"}) {
        const ToolRun run = Render({"--help"}, lang);
        EXPECT_EQ(run.exitCode, 0);
        for (const char* option : {"--sign", "--key-password-file", "--tsa", "--level", "--reason",
                                   "--location", "--certify", "--chain", "--verify", "--trust"})
            EXPECT_TRUE(run.out.contains(option)) << lang << ' ' << option;
    }
    // A word that only the Japanese text has, which shows that the second run above was not simply
    // given the English help.
    EXPECT_TRUE(Render({"--help"}, "ja_JP.UTF-8").out.contains("電子署名"));
}

} // namespace
