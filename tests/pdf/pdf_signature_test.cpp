// Signing through the library with a test PKI made in a temporary folder by
// openssl: the CMS comes from libcrypto over the digest the writer hands
// out, the timestamp token from `openssl ts`. Every signed file is checked
// by tools this program did not write: qpdf --check, poppler's pdfsig with
// an NSS database that trusts only the test root, MuPDF's mutool sign -v,
// and openssl cms -verify / ts -verify over the two byte ranges.

#include "hostile_pdfs.h"
#include "incremental_update.h"
#include "pdf_fixtures.h"
#include "pdf_signature.h"
#include "render_test_support.h"
#include "seal_onto_pdf.h"
#include "signature_reader.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <openssl/cms.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <QCryptographicHash>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

namespace sealora::pdf {
namespace {

using namespace sealora::test;

// The test's own PKI: a root, three signers and a timestamp authority it
// issued, and an NSS database that trusts the root alone.
class TestPki {
public:
    // Three people who sign one invoice in turn. (pdfsig of poppler 22.12
    // trusts a certificate only the first time it meets it in one run: a
    // second signature by the same certificate, valid as it is, shows
    // "Unknown issue with Certificate".)
    static constexpr const char* Signers[] = {"Tanto", "Kacho", "Bucho"};

    // The order matters: the root must exist before it can issue anything, and the nss folder
    // before certutil fills it. The PEM files are loaded last. A failing command does not stop the
    // constructor; its output is gathered for ready() and failures() to report.
    TestPki() {
        // With -nodes the key is stored without a passphrase, so no later command stops to ask for
        // one. The two extensions make the root a certificate authority that may sign
        // certificates, without which the chains below it would not verify.
        run("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "root.key",
                        "-out", "root.pem", "-days", "30", "-subj", "/CN=Sealora Test Root",
                        "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                        "keyUsage=critical,keyCertSign,cRLSign"});
        for (const char* signer : Signers)
            issue(signer, QStringLiteral("/O=Sealora Test/CN=%1").arg(QLatin1String(signer)),
                  "keyUsage=critical,digitalSignature,nonRepudiation");
        // openssl ts accepts a signer only if timeStamping is its extended key usage and that
        // extension is critical.
        issue("tsa", "/O=Sealora Test/CN=Sealora Test TSA",
              "keyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping");
        // The serial file is given by its full path, because Token() starts openssl through
        // RunTool and not through run(), which sets the working folder.
        WriteFile(path("ts.cnf"),
                  "[ tsa ]\ndefault_tsa = one\n[ one ]\nserial = " + path("tsaserial").toUtf8() +
                      "\nsigner_digest = sha256\ndefault_policy = 1.2.3.4.1\n"
                      "digests = sha256\ness_cert_id_alg = sha256\n");
        // The first serial number. openssl ts raises it and writes it back with each token it
        // makes.
        WriteFile(path("tsaserial"), "01\n");
        QDir(dir_.path()).mkdir("nss");
        // The empty password keeps certutil, and later pdfsig, from prompting. The sql: prefix
        // selects the database format, and Pdfsig() has to use the same one.
        run("certutil", {"-N", "--empty-password", "-d", "sql:" + path("nss")});
        run("certutil", {"-A", "-n", "root", "-t", "CT,C,C", "-i", path("root.pem"), "-d",
                         "sql:" + path("nss")});

        // Certificates and keys are stored in the order of Signers, so a single index picks a
        // matching pair: 1 is Kacho's certificate and Kacho's key.
        for (const char* signer : Signers) {
            const QString name = QLatin1String(signer);
            BIO* certBio = BIO_new_file(path(name + ".pem").toUtf8().constData(), "r");
            // A certificate that cannot be parsed is kept as a null entry. The indexes stay
            // aligned and ready() finds the gap.
            certs_.emplace_back(PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr));
            BIO_free(certBio);
            BIO* keyBio = BIO_new_file(path(name + ".key").toUtf8().constData(), "r");
            keys_.emplace_back(PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr));
            BIO_free(keyBio);
        }
        BIO* rootBio = BIO_new_file(path("root.pem").toUtf8().constData(), "r");
        root_.reset(PEM_read_bio_X509(rootBio, nullptr, nullptr, nullptr));
        BIO_free(rootBio);
    }

    QString path(const QString& name) const { return dir_.filePath(name); }
    // True only if no command failed and each PEM file was parsed. SetUp() checks it before a test
    // body runs, so Cms() can use the pointers without looking at them again.
    bool ready() const {
        return failures_.isEmpty() && root_ &&
               std::all_of(certs_.begin(), certs_.end(), [](const auto& c) { return bool(c); }) &&
               std::all_of(keys_.begin(), keys_.end(), [](const auto& k) { return bool(k); });
    }
    const QString& failures() const { return failures_; }

    // A detached CMS SignedData with PAdES's signed attributes (content
    // type, message digest, signing certificate v2) over `digest`, and as
    // many bytes of an unsigned attribute as `padding` asks, which makes it
    // larger without touching what is signed.
    QByteArray Cms(const QByteArray& digest, int padding = 0, int who = 0) const {
        // CMS_PARTIAL leaves the structure open, so that a signer and its attributes can be added
        // before anything is signed. CMS_DETACHED keeps the content out, and CMS_BINARY prevents
        // any conversion of line ends.
        const unsigned flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP;
        CMS_ContentInfo* cms = CMS_sign(nullptr, nullptr, nullptr, nullptr, flags);
        // CMS_CADES adds the signing certificate attribute. OpenSSL takes its own references to
        // the certificate and key, so the vectors remain their owners. `who` is not range checked
        // and must be 0, 1 or 2.
        CMS_SignerInfo* signer =
            CMS_add1_signer(cms, certs_[size_t(who)].get(), keys_[size_t(who)].get(), EVP_sha256(),
                            flags | CMS_CADES);
        // The document itself is not available here, so the message digest is set by hand from
        // `digest`, which must be a SHA-256 value to match the signer's algorithm. Both attributes
        // have to be in place before CMS_SignerInfo_sign, as that call signs their encoding. The
        // chain stops at the first step that fails.
        bool good =
            signer != nullptr &&
            CMS_signed_add1_attr_by_NID(signer, NID_pkcs9_contentType, V_ASN1_OBJECT,
                                        OBJ_nid2obj(NID_pkcs7_data), -1) > 0 &&
            CMS_signed_add1_attr_by_NID(signer, NID_pkcs9_messageDigest, V_ASN1_OCTET_STRING,
                                        digest.constData(), int(digest.size())) > 0 &&
            CMS_SignerInfo_sign(signer) > 0 && CMS_set_detached(cms, 1) > 0;
        // Added after signing on purpose: unsigned attributes lie outside the signed bytes, so a
        // padding of 8000 makes the result more than 8000 bytes longer and the signature still
        // holds.
        if (good && padding > 0) {
            const QByteArray filler(padding, 'x');
            ASN1_OBJECT* privateUse = OBJ_txt2obj("1.3.6.1.4.1.55555.1", 1);
            good = CMS_unsigned_add1_attr_by_OBJ(signer, privateUse, V_ASN1_OCTET_STRING,
                                                 filler.constData(), int(filler.size())) > 0;
            ASN1_OBJECT_free(privateUse);
        }
        QByteArray der;
        unsigned char* out = nullptr;
        // Given a null pointer, i2d allocates the buffer itself, which is why it is released with
        // OPENSSL_free below. After any failure the length is 0 and the caller gets an empty
        // array.
        const int length = good ? i2d_CMS_ContentInfo(cms, &out) : 0;
        if (length > 0)
            der = QByteArray(reinterpret_cast<const char*>(out), length);
        OPENSSL_free(out);
        CMS_ContentInfo_free(cms);
        return der;
    }

    // An RFC 3161 token from `openssl ts` for `digest`.
    QByteArray Token(const QByteArray& digest) const {
        // The query carries the finished digest, not the data. -cert asks the authority to put its
        // certificate in the token, where a checker can find the signer. The files have fixed
        // names, so each call overwrites those of the last.
        const ToolRun query =
            RunTool("openssl", {"ts", "-query", "-digest", QString::fromLatin1(digest.toHex()),
                                "-sha256", "-cert", "-out", path("query.tsq")});
        // -token_out writes the bare token without the response and status around it, which is the
        // form the PDF's signature contents take.
        const ToolRun reply = RunTool(
            "openssl", {"ts", "-reply", "-config", path("ts.cnf"), "-queryfile", path("query.tsq"),
                        "-signer", path("tsa.pem"), "-inkey", path("tsa.key"), "-chain",
                        path("root.pem"), "-token_out", "-out", path("token.der")});
        if (query.exitCode != 0 || reply.exitCode != 0)
            return {};
        return ReadFile(path("token.der"));
    }

    // `name` is a file name in the PKI's folder with its ending, such as Tanto.pem. DER is what
    // the validation store holds, so a test can compare the two byte for byte.
    QByteArray CertificateDer(const char* name) const {
        const ToolRun run =
            RunTool("openssl", {"x509", "-in", path(QString::fromLatin1(name)), "-outform", "DER"});
        return run.out;
    }

private:
    // Runs in the temporary folder, so callers can use bare file names. A program that does not
    // start, takes longer than a minute or exits with an error adds a line to failures_, and the
    // caller carries on.
    void run(const QString& program, const QStringList& args) {
        QProcess process;
        process.setWorkingDirectory(dir_.path());
        process.start(program, args);
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            failures_ += program + ' ' + args.join(' ') + ": " +
                         QString::fromLocal8Bit(process.readAllStandardError()) + '\n';
    }

    // Makes a key and a request, then has the root sign the request. The extensions go through a
    // file that x509 reads with -extfile, so it is written first. `extensions` may hold several
    // configuration lines, as the timestamp authority's does. root.pem and root.key must already
    // exist.
    void issue(const QString& name, const QString& subject, const QByteArray& extensions) {
        WriteFile(path(name + ".ext"), "basicConstraints=CA:FALSE\n" + extensions + '\n');
        run("openssl", {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out",
                        name + ".csr", "-subj", subject});
        run("openssl",
            {"x509", "-req", "-in", name + ".csr", "-CA", "root.pem", "-CAkey", "root.key",
             "-CAcreateserial", "-out", name + ".pem", "-days", "30", "-extfile", name + ".ext"});
    }

    // Lets unique_ptr release an OpenSSL object with the library's own function instead of delete.
    struct FreeX509 {
        void operator()(X509* cert) const { X509_free(cert); }
    };
    struct FreeKey {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };
    // Holds the keys, certificates and NSS database. The tests go on reading these files, so the
    // folder must live as long as the PKI object.
    QTemporaryDir dir_;
    QString failures_;
    std::vector<std::unique_ptr<X509, FreeX509>> certs_;
    std::vector<std::unique_ptr<EVP_PKEY, FreeKey>> keys_;
    std::unique_ptr<X509, FreeX509> root_;
};

// One PKI serves a whole suite, while the folder, the call counter and the signing settings are
// new for each test. A test changes padding_ or signer_ to steer the CMS that the request's
// callback makes, then reads calls_ to see how often it was asked.
class PdfSignatureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The messages a Japanese user reads; nothing has asked for the
        // language before the first test.
        qputenv("LC_ALL", "ja_JP.UTF-8");
        // Google Test calls this once for each suite, and SignedInvoice inherits it. The PKI is
        // thus built, deleted and built again in one run, never twice at the same time.
        pki_ = new TestPki;
    }
    static void TearDownTestSuite() {
        delete pki_;
        pki_ = nullptr;
    }
    // A fatal failure in SetUp() skips the test body, so a missing tool shows up with its own
    // error text and not as a null pointer later.
    void SetUp() override { ASSERT_TRUE(pki_->ready()) << pki_->failures().toStdString(); }

    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = folder_.filePath(name);
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }

    // The seal as a PDF drawing together with its size in millimetres, both taken from the same
    // settings so that they agree.
    static SealDrawing Seal() {
        const SealSettings seal = LoadFixture("company_seal");
        const QSizeF size = SealPageSizeMm(seal);
        return {RenderSealPdf(seal, [&seal](int c, int r) { return seal.cell(c, r); }),
                size.width(), size.height()};
    }

    // A request with fixed texts and a fixed time, so the tests can compare them exactly.
    // `certify` is 0 for an ordinary signature and 1 to 3 for a certification.
    SignRequest Request(int certify = 0) {
        SignRequest request;
        request.seal = Seal();
        request.fields.name = QStringLiteral("見本 太郎");
        request.fields.reason = QStringLiteral("請求書の承認");
        request.fields.location = QStringLiteral("東京都千代田区");
        // 10:30:15 at nine hours ahead of UTC, which the reader must give back as 01:30:15 UTC.
        request.fields.claimedTime =
            QDateTime(QDate(2027, 1, 4), QTime(10, 30, 15), QTimeZone(9 * 3600));
        request.fields.certifyPermissions = certify;
        // The callback reads padding_ and signer_ when it is called, not when the request is made.
        // It captures the fixture, so the request must not outlive the test.
        request.sign = [this](const QByteArray& digest) {
            ++calls_;
            return pki_->Cms(digest, padding_, signer_);
        };
        return request;
    }

    // A ByteRange is two pairs of offset and length. [0 1000 9000 500] yields bytes 0 to 999 and
    // 9000 to 9499, leaving out the gap where the signature itself stands. Anything but four
    // numbers gives an empty array.
    static QByteArray Ranges(const QByteArray& file, const SignatureInfo& info) {
        const std::vector<qint64>& r = info.byteRange;
        return r.size() == 4 ? file.mid(r[0], r[1]) + file.mid(r[2], r[3]) : QByteArray();
    }

    // openssl cms -verify over the two ranges, against the test root.
    bool CmsVerifies(const QByteArray& file, const SignatureInfo& info) {
        // The CMS is detached, so openssl needs the signed bytes in a file of their own. -binary
        // keeps it from changing line ends in them, which would alter the digest.
        const QString der = Write("signature.der", info.contents);
        const QString content = Write("ranges.bin", Ranges(file, info));
        const ToolRun run = RunTool("openssl", {"cms", "-verify", "-binary", "-inform", "DER",
                                                "-in", der, "-content", content, "-CAfile",
                                                pki_->path("root.pem"), "-out", "/dev/null"});
        // Recorded here as well as returned, so that openssl's own message appears in the test's
        // output.
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        return run.exitCode == 0;
    }

    ToolRun Pdfsig(const QString& path) {
        return RunTool("pdfsig", {"-nssdir", "sql:" + pki_->path("nss"), path});
    }

    static TestPki* pki_;
    QTemporaryDir folder_;
    int calls_ = 0;
    int padding_ = 0;
    int signer_ = 0;
};

TestPki* PdfSignatureTest::pki_ = nullptr;

// The invoice with a cross-reference table, and as qpdf writes it with
// object streams and a cross-reference stream.
class SignedInvoice : public PdfSignatureTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SignedInvoice, IsValidForEveryChecker) {
    // The false case signs this file as it is; the true case first lets qpdf pack it into object
    // streams, which require a cross-reference stream.
    QString input = Write("invoice.pdf", BuildPdf(FixtureDocument{}));
    if (GetParam()) {
        const QString packed = folder_.filePath("packed.pdf");
        ASSERT_EQ(RunTool("qpdf", {"--object-streams=generate", input, packed}).exitCode, 0);
        input = packed;
    }
    const QByteArray invoice = ReadFile(input);
    const QByteArray signedPdf = SignPdf(input, Request());
    EXPECT_EQ(calls_, 1);
    // Looks only at the bytes added by signing: the update must use the same kind of
    // cross-reference section as the file it extends.
    EXPECT_EQ(signedPdf.mid(invoice.size()).contains("/Type /XRef"), GetParam());
    // An incremental update: the invoice's bytes are untouched.
    ASSERT_TRUE(signedPdf.startsWith(invoice));
    const QString path = Write("signed.pdf", signedPdf);
    EXPECT_TRUE(QpdfCheckClean(path));

    const ToolRun pdfsig = Pdfsig(path);
    EXPECT_TRUE(pdfsig.out.contains("Signature is Valid")) << pdfsig.out.toStdString();
    EXPECT_TRUE(pdfsig.out.contains("Certificate is Trusted")) << pdfsig.out.toStdString();
    EXPECT_TRUE(pdfsig.out.contains("ETSI.CAdES.detached")) << pdfsig.out.toStdString();
    EXPECT_TRUE(pdfsig.out.contains("Total document signed")) << pdfsig.out.toStdString();
    const ToolRun mutool = RunTool("mutool", {"sign", "-v", path});
    EXPECT_EQ(mutool.exitCode, 0) << mutool.errors.toStdString();
    // MuPDF trusts no root of its own, so it names the test root as
    // self-signed; what it checks is the digest and the ranges.
    EXPECT_TRUE(mutool.out.contains("The document is unchanged since signing"))
        << mutool.out.toStdString();
    EXPECT_FALSE(mutool.out.contains("Digest error")) << mutool.out.toStdString();

    const std::vector<SignatureInfo> signatures = ReadSignatures(path);
    ASSERT_EQ(signatures.size(), 1u);
    const SignatureInfo& info = signatures.front();
    EXPECT_FALSE(info.documentTimestamp);
    EXPECT_EQ(info.fieldName, QStringLiteral("Signature1"));
    EXPECT_EQ(info.page, 1);
    EXPECT_EQ(info.name, QStringLiteral("見本 太郎"));
    EXPECT_EQ(info.reason, QStringLiteral("請求書の承認"));
    EXPECT_EQ(info.location, QStringLiteral("東京都千代田区"));
    // The text is kept as written, with its offset, while claimedTime below is the same moment in
    // UTC.
    EXPECT_EQ(info.claimedTimeText, QByteArray("D:20270104103015+09'00'"));
    EXPECT_EQ(info.claimedTime, QDateTime(QDate(2027, 1, 4), QTime(1, 30, 15), QTimeZone::utc()));
    EXPECT_EQ(info.subFilter, QByteArray("ETSI.CAdES.detached"));
    EXPECT_EQ(info.certifyPermissions, 0);
    EXPECT_TRUE(info.coversWholeFile);
    // The invoice is revision 1, and the update that adds the signature is revision 2.
    EXPECT_EQ(info.revision, 2);
    EXPECT_TRUE(CmsVerifies(signedPdf, info));
    // The texts are UTF-16BE with a byte order mark, as Japanese needs.
    EXPECT_TRUE(signedPdf.contains("/Reason <feff8acb6c4266f8"));
}

// Bool() supplies false and then true. The names appear in the test's full name, so they must
// differ and contain no spaces.
INSTANTIATE_TEST_SUITE_P(Layouts, SignedInvoice, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "xrefStream" : "xrefTable";
                         });

// The signature's widget lies where the stamp prints the seal: the same box
// as today's /Stamp annotation on a signed file, on pages of every kind.
TEST_F(PdfSignatureTest, TheWidgetIsTheBoxTheStampPrints) {
    struct Case {
        const char* name;
        FixturePage page;
        SealPosition position;
    };
    FixturePage turned;
    turned.width = 842;
    turned.height = 595;
    turned.rotate = 90;
    FixturePage cropped;
    // The box is 300 by 400 units, which at two points a unit is 600 by 800 points. A length in
    // millimetres therefore takes half as many units here as on a plain page.
    cropped.cropBox = std::vector<double>{100, 200, 400, 600};
    cropped.userUnit = 2;
    const Case cases[] = {
        {"a4", FixturePage{}, SealPosition{}},
        {"turned", turned, SealPosition{{20, false}, {30, true}}},
        {"cropped", cropped, SealPosition{{5, false}, {5, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureDocument doc;
        doc.pages = {c.page};
        SignRequest request = Request();
        request.position = c.position;
        const QString signedPath =
            Write(QStringLiteral("%1.pdf").arg(c.name), SignPdf(BuildPdf(doc), request));
        const std::vector<SignatureInfo> signatures = ReadSignatures(signedPath);
        ASSERT_EQ(signatures.size(), 1u);

        StampOptions stamp;
        stamp.position = c.position;
        // The stamp goes onto the signed file at the same position, so both boxes are worked out
        // for the same page and can be compared directly.
        const QByteArray stamped = StampSealOntoPdf(signedPath, request.seal, stamp).bytes;
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        // qpdf reads from this buffer without copying it, so `stamped` must outlive `pdf`.
        pdf.processMemoryFile("stamped", stamped.constData(), size_t(stamped.size()));
        QPDFObjectHandle annots =
            QPDFPageDocumentHelper(pdf).getAllPages().front().getObjectHandle().getKey("/Annots");
        ASSERT_TRUE(annots.isArray());
        // The stamp is appended after the signature's widget, so it is the last annotation. The
        // subtype check below confirms that the right one was picked.
        QPDFObjectHandle stampAnnotation = annots.getArrayItem(annots.getArrayNItems() - 1);
        ASSERT_TRUE(stampAnnotation.getKey("/Subtype").isNameAndEquals("/Stamp"));
        const QPDFObjectHandle::Rectangle r = stampAnnotation.getKey("/Rect").getArrayAsRectangle();
        const PdfBox& widget = signatures.front().rect;
        // Two empty boxes could agree with each other, so the widget must also have an area.
        EXPECT_FALSE(widget.empty());
        EXPECT_NEAR(widget.left, r.llx, 1e-6);
        EXPECT_NEAR(widget.bottom, r.lly, 1e-6);
        EXPECT_NEAR(widget.right, r.urx, 1e-6);
        EXPECT_NEAR(widget.top, r.ury, 1e-6);
    }
}

// Everything the widget's appearance reaches, its blend and whether a font or
// an image is among it.
struct AppearanceParts {
    bool font = false;
    bool image = false;
    std::set<std::string> blends;
};

// Walks depth first and adds what it finds to `parts`. Indirect objects are remembered in `seen`,
// which ends the walk at a cycle and visits shared objects once. Direct objects need no such
// record, as they cannot contain themselves.
void Collect(QPDFObjectHandle object, std::set<QPDFObjGen>& seen, AppearanceParts& parts) {
    if (object.isIndirect() && !seen.insert(object.getObjGen()).second)
        return;
    if (object.isStream()) {
        QPDFObjectHandle subtype = object.getDict().getKey("/Subtype");
        parts.image = parts.image || subtype.isNameAndEquals("/Image");
        // From here the stream is treated as its dictionary, so the branches below follow its
        // resources. Its content data is not examined.
        object = object.getDict();
    }
    if (object.isArray())
        for (QPDFObjectHandle& item : object.getArrayAsVector())
            Collect(item, seen, parts);
    if (object.isDictionary())
        for (const std::string& key : object.getKeys()) {
            // Qt's drawing names an empty /Font dictionary: no font in it.
            QPDFObjectHandle value = object.getKey(key);
            parts.font = parts.font || (key == "/Font" && !value.getKeys().empty()) ||
                         (key == "/Type" && value.isNameAndEquals("/Font"));
            // Kept as qpdf prints it, for instance /Multiply. A set, so a blend used many times
            // still compares equal to a single expected entry.
            if (key == "/BM")
                parts.blends.insert(object.getKey(key).unparse());
            Collect(object.getKey(key), seen, parts);
        }
}

TEST_F(PdfSignatureTest, TheAppearanceIsTheSealsVectorDrawingInTheStampsBlend) {
    FixtureDocument pdfA;
    // Metadata that declares PDF/A-1b. That standard forbids transparency, so the second case
    // below expects no blend mode at all.
    pdfA.metadata = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                    "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" pdfaid:part=\"1\" "
                    "pdfaid:conformance=\"B\"/></rdf:RDF></x:xmpmeta>";
    const std::pair<FixtureDocument, std::set<std::string>> cases[] = {
        {FixtureDocument{}, {"/Multiply"}},
        {pdfA, {}},
    };
    for (const auto& [doc, blends] : cases) {
        const QString path = Write("signed.pdf", SignPdf(BuildPdf(doc), Request()));
        EXPECT_TRUE(QpdfCheckClean(path));
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(path.toUtf8().constData());
        // The invoice already has a form field at index 0, and the signature's field is appended
        // after it.
        QPDFObjectHandle widget =
            pdf.getRoot().getKey("/AcroForm").getKey("/Fields").getArrayItem(1);
        ASSERT_TRUE(widget.getKey("/FT").isNameAndEquals("/Sig"));
        // 4 is the Print flag, without which the seal would show on screen and be missing on
        // paper.
        EXPECT_EQ(widget.getKey("/F").getIntValue(), 4);
        // Compared by object number, so the widget must point to the page object itself and not to
        // a copy of it.
        EXPECT_EQ(widget.getKey("/P").getObjGen(),
                  QPDFPageDocumentHelper(pdf).getAllPages().front().getObjectHandle().getObjGen());
        // 3 is the sum of 1, the file has signatures, and 2, it may only be changed by appending.
        EXPECT_EQ(pdf.getRoot().getKey("/AcroForm").getKey("/SigFlags").getIntValue(), 3);
        QPDFObjectHandle appearance = widget.getKey("/AP").getKey("/N");
        ASSERT_TRUE(appearance.isStream());
        AppearanceParts parts;
        std::set<QPDFObjGen> seen;
        Collect(appearance, seen, parts);
        // A drawing made of vectors alone needs neither: text in the seal has to arrive as
        // outlines, and the seal must not have been turned into a picture.
        EXPECT_FALSE(parts.font);
        EXPECT_FALSE(parts.image);
        EXPECT_EQ(parts.blends, blends);
        // And as poppler lists the whole file: the invoice's Helvetica alone.
        const ToolRun fonts = RunTool("pdffonts", {path});
        // pdffonts prints two heading lines and one line for each font, so three line ends mean
        // one font. In the same way pdfimages prints two heading lines, and two line ends mean no
        // image.
        EXPECT_EQ(fonts.out.count('\n'), 3) << fonts.out.toStdString();
        EXPECT_EQ(RunTool("pdfimages", {"-list", path}).out.count('\n'), 2);
    }
}

TEST_F(PdfSignatureTest, ThreeSignaturesInTurnStayValid) {
    QByteArray file = BuildPdf(FixtureDocument{});
    for (int n = 0; n < 3; ++n) {
        // Must be set before SignPdf, because the callback reads it only while signing.
        signer_ = n;
        SignRequest request = Request();
        // 15, 45 and 75 mm, so that the three seals stand at different heights.
        request.position.y.mm = 15 + 30 * n;
        file = SignPdf(file, request);
    }
    const QString path = Write("three.pdf", file);
    EXPECT_TRUE(QpdfCheckClean(path));
    const ToolRun pdfsig = Pdfsig(path);
    EXPECT_EQ(pdfsig.out.count("Signature is Valid"), 3) << pdfsig.out.toStdString();
    EXPECT_EQ(pdfsig.out.count("Certificate is Trusted"), 3) << pdfsig.out.toStdString();

    const std::vector<SignatureInfo> signatures = ReadSignatures(path);
    ASSERT_EQ(signatures.size(), 3u);
    for (int n = 0; n < 3; ++n) {
        const SignatureInfo& info = signatures[size_t(n)];
        SCOPED_TRACE(n);
        EXPECT_EQ(info.fieldName, QStringLiteral("Signature%1").arg(n + 1));
        // The unsigned invoice counts as revision 1, so the three signatures are revisions 2, 3
        // and 4.
        EXPECT_EQ(info.revision, n + 2);
        EXPECT_TRUE(info.coversRevision);
        // A signature covers the file up to the end of its own revision. Once another is appended
        // only the newest reaches the end of the file, while coversRevision stays true for the
        // older ones.
        EXPECT_EQ(info.coversWholeFile, n == 2);
        // The ranges are cut from the final file. That works for older signatures too, since later
        // updates only append and leave the earlier offsets as they were.
        EXPECT_TRUE(CmsVerifies(file, info));
        const LaterChanges& later = info.laterChanges;
        // The first two signatures are followed by another one and the third by nothing. Signing
        // must leave no other kind of change behind, or the checks below would fail for the
        // earlier signatures.
        EXPECT_EQ(later.signatures, n < 2);
        EXPECT_FALSE(later.annotations);
        EXPECT_FALSE(later.dss);
        EXPECT_FALSE(later.other) << later.otherObjects.join(", ").toStdString();
    }
}

TEST_F(PdfSignatureTest, ACertificationIsHonouredBySignaturesAfterIt) {
    // The three permission levels of a certification: 1 allows no change, 2 allows filling in
    // forms and signing, and 3 allows annotations as well.
    for (int p = 1; p <= 3; ++p) {
        SCOPED_TRACE(p);
        const QByteArray certified = SignPdf(BuildPdf(FixtureDocument{}), Request(p));
        const QString path = Write("certified.pdf", certified);
        const std::vector<SignatureInfo> first = ReadSignatures(path);
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(first.front().certifyPermissions, p);
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("certified", certified.constData(), size_t(certified.size()));
        // The catalog has to name the certifying signature here, in addition to what the signature
        // says of itself.
        EXPECT_TRUE(pdf.getRoot().getKey("/Perms").getKey("/DocMDP").isDictionary());
        EXPECT_TRUE(Pdfsig(path).out.contains("Signature is Valid"));

        SignRequest second = Request();
        second.position.y.mm = 60;
        // Level 1 rules out even a further signature, so the attempt must end in a message. The
        // other two levels go on to sign again.
        if (p == 1) {
            try {
                SignPdf(certified, second);
                ADD_FAILURE() << "a file certified with no changes was signed";
            } catch (const PdfStampError& error) {
                // The message is matched in Japanese, which relies on the locale set in
                // SetUpTestSuite().
                EXPECT_TRUE(error.message().contains(QStringLiteral("証明署名")))
                    << error.message().toStdString();
            }
            continue;
        }
        const QString twice = Write("twice.pdf", SignPdf(certified, second));
        const ToolRun pdfsig = Pdfsig(twice);
        EXPECT_EQ(pdfsig.out.count("Signature is Valid"), 2) << pdfsig.out.toStdString();
        // Only the first signature may certify.
        EXPECT_THROW(SignPdf(certified, Request(2)), PdfStampError);
    }
}

TEST_F(PdfSignatureTest, AnEncryptedFileIsRefused) {
    const QString plain = Write("plain.pdf", BuildPdf(FixtureDocument{}));
    // With an empty user password the file opens without any question, yet it is still encrypted
    // and must be refused just the same.
    const QStringList userPasswords{"kagi", ""};
    for (const QString& user : userPasswords) {
        const QString locked = folder_.filePath("locked.pdf");
        ASSERT_EQ(
            RunTool("qpdf", {"--encrypt", user, "owner", "256", "--", plain, locked}).exitCode, 0);
        try {
            SignPdf(locked, Request());
            ADD_FAILURE() << "an encrypted file was signed";
        } catch (const PdfStampError& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("暗号化")))
                << error.message().toStdString();
        }
        // The refusal comes before the callback, so nobody is asked to sign a file that cannot be
        // signed.
        EXPECT_EQ(calls_, 0);
    }
}

// Offsets all a few bytes off: qpdf reads the file only by rebuilding its
// cross-reference table. Unsigned, the file is written out whole and then
// signed; signed, a repair would break its signature.
TEST_F(PdfSignatureTest, ADamagedFileIsRepairedFirstUnlessItIsSigned) {
    for (const bool signature : {false, true}) {
        SCOPED_TRACE(signature);
        FixtureDocument doc;
        doc.extras = !signature;
        doc.signature = signature;
        doc.sigFlags = signature ? 3 : 0;
        // The inserted comment line is 9 bytes long, so each offset in the cross-reference table
        // points 9 bytes too early.
        const QByteArray damaged = BuildPdf(doc).replace("%PDF-1.7\n", "%PDF-1.7\n%shifted\n");
        if (signature) {
            try {
                SignPdf(damaged, Request());
                ADD_FAILURE() << "a damaged signed file was signed";
            } catch (const PdfStampError& error) {
                EXPECT_TRUE(error.message().contains(QStringLiteral("壊れています")))
                    << error.message().toStdString();
            }
            continue;
        }
        const QByteArray repaired = SignPdf(damaged, Request());
        // Shows that the file was rewritten. A plain incremental update would begin with the
        // damaged bytes.
        EXPECT_FALSE(repaired.startsWith(damaged));
        const QString path = Write("repaired.pdf", repaired);
        EXPECT_TRUE(QpdfCheckClean(path));
        EXPECT_TRUE(Pdfsig(path).out.contains("Signature is Valid"));
        const std::vector<SignatureInfo> signatures = ReadSignatures(path);
        ASSERT_EQ(signatures.size(), 1u);
        // The signature is made over the repaired file, so it must cover that one from start to
        // end.
        EXPECT_TRUE(signatures.front().coversWholeFile);
    }
}

TEST_F(PdfSignatureTest, ACmsLargerThanItsEstimateIsMadeAgainWithRoom) {
    padding_ = 8000;
    SignRequest request = Request();
    // Far too little for a CMS with 8000 bytes of padding, so the first one cannot fit the space
    // reserved for it.
    request.sizeEstimate = 100;
    const QByteArray file = SignPdf(BuildPdf(FixtureDocument{}), request);
    // The callback has to run again and the first CMS cannot be reused: a larger gap moves the
    // second byte range, the signed bytes change, and with them the digest.
    EXPECT_EQ(calls_, 2);
    const QString path = Write("large.pdf", file);
    EXPECT_TRUE(QpdfCheckClean(path));
    const std::vector<SignatureInfo> signatures = ReadSignatures(path);
    ASSERT_EQ(signatures.size(), 1u);
    EXPECT_GT(signatures.front().contents.size(), 8000);
    EXPECT_TRUE(signatures.front().coversWholeFile);
    EXPECT_TRUE(CmsVerifies(file, signatures.front()));
    EXPECT_TRUE(Pdfsig(path).out.contains("Signature is Valid"));
}

TEST_F(PdfSignatureTest, ValidationDataAndADocumentTimestampFollowTheSignature) {
    const QByteArray signer = pki_->CertificateDer("Tanto.pem");
    const QByteArray root = pki_->CertificateDer("root.pem");
    ASSERT_FALSE(signer.isEmpty());
    QByteArray file = SignPdf(BuildPdf(FixtureDocument{}), Request());
    ValidationData data;
    data.certificates = {signer, root};
    file = AppendDss(file, data);
    // The same certificates again add nothing to the store.
    const QByteArray again = AppendDss(file, data);
    // The timestamp comes last so that it covers both the signature and the validation data added
    // after it.
    file = AppendDocumentTimestamp(
        again, [this](const QByteArray& digest) { return pki_->Token(digest); }, 4096);
    const QString path = Write("ltv.pdf", file);
    EXPECT_TRUE(QpdfCheckClean(path));

    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("ltv", file.constData(), size_t(file.size()));
    QPDFObjectHandle certs = pdf.getRoot().getKey("/DSS").getKey("/Certs");
    ASSERT_TRUE(certs.isArray());
    // Still two after the second call with the same certificates, so duplicates were recognised.
    ASSERT_EQ(certs.getArrayNItems(), 2);
    // getStreamData() undoes any compression, so the result can be compared with the DER bytes.
    // The order of data.certificates is kept, which puts the signer first.
    const std::shared_ptr<Buffer> stored = certs.getArrayItem(0).getStreamData();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(stored->getBuffer()),
                         qsizetype(stored->getSize())),
              signer);

    const std::vector<SignatureInfo> signatures = ReadSignatures(path);
    ASSERT_EQ(signatures.size(), 2u);
    const SignatureInfo& signature = signatures[0];
    // Seen from the first signature, both the store and the timestamp came later. The timestamp is
    // reported as a later signature, not as an annotation, although it has a widget.
    EXPECT_TRUE(signature.laterChanges.dss);
    EXPECT_TRUE(signature.laterChanges.signatures);
    EXPECT_FALSE(signature.laterChanges.annotations);
    EXPECT_FALSE(signature.laterChanges.other)
        << signature.laterChanges.otherObjects.join(", ").toStdString();
    const SignatureInfo& timestamp = signatures[1];
    EXPECT_TRUE(timestamp.documentTimestamp);
    EXPECT_EQ(timestamp.subFilter, QByteArray("ETSI.RFC3161"));
    EXPECT_EQ(timestamp.page, 1);
    // A document timestamp belongs to a page but shows nothing, so its box is empty.
    EXPECT_TRUE(timestamp.rect.empty());
    EXPECT_TRUE(timestamp.coversWholeFile);
    const QString token = Write("token.der", timestamp.contents);
    // Worked out afresh from the ranges in the finished file, so openssl compares the token with
    // what the file really contains and not with the digest handed to the callback.
    const QByteArray digest =
        QCryptographicHash::hash(Ranges(file, timestamp), QCryptographicHash::Sha256);
    // -token_in says that the input is a bare token without a response around it. The authority's
    // certificate is passed as untrusted, so it serves only to build the chain, and trust comes
    // from the root.
    const ToolRun verify =
        RunTool("openssl", {"ts", "-verify", "-digest", QString::fromLatin1(digest.toHex()), "-in",
                            token, "-token_in", "-CAfile", pki_->path("root.pem"), "-untrusted",
                            pki_->path("tsa.pem")});
    EXPECT_EQ(verify.exitCode, 0) << verify.out.toStdString() << verify.errors.toStdString();
    // poppler 22.12 checks no RFC 3161 token, but it finds the timestamp's
    // signer and sees it cover the whole file.
    const ToolRun pdfsig = Pdfsig(path);
    EXPECT_TRUE(pdfsig.out.contains("Signature is Valid")) << pdfsig.out.toStdString();
    EXPECT_TRUE(pdfsig.out.contains("Certificate is Trusted")) << pdfsig.out.toStdString();
    EXPECT_TRUE(pdfsig.out.contains("Common Name: Sealora Test TSA")) << pdfsig.out.toStdString();
    EXPECT_TRUE(pdfsig.out.contains("Total document signed")) << pdfsig.out.toStdString();
}

// A revision appended by another program after the signature: what it
// changed is told apart.
TEST_F(PdfSignatureTest, TheReaderTellsWhatLaterRevisionsChanged) {
    const QByteArray signedPdf = SignPdf(BuildPdf(FixtureDocument{}), Request());
    struct Case {
        const char* name;
        bool content; // new page content, else a new text annotation
    };
    for (const Case& c : {Case{"content", true}, Case{"note", false}}) {
        SCOPED_TRACE(c.name);
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        // Each case starts again from the same signed bytes, so the two changes do not mix. qpdf
        // reads them in place, and signedPdf outlives `pdf`.
        pdf.processMemoryFile("signed", signedPdf.constData(), size_t(signedPdf.size()));
        QPDFObjectHandle page = QPDFPageDocumentHelper(pdf).getAllPages().front().getObjectHandle();
        if (c.content) {
            page.replaceKey("/Contents", pdf.newStream("BT /F1 14 Tf 80 400 Td (Paid) Tj ET"));
        } else {
            page.getKey("/Annots").appendItem(pdf.makeIndirectObject(QPDFObjectHandle::parse(
                "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (ok) >>")));
        }
        // Appends the changed page behind the signed bytes. Writing the file out anew with qpdf
        // would move those bytes and break the signature.
        const QByteArray changed = AppendIncrementalUpdate(pdf, signedPdf, {page});
        const std::vector<SignatureInfo> signatures = ReadSignatures(changed);
        ASSERT_EQ(signatures.size(), 1u);
        const LaterChanges& later = signatures.front().laterChanges;
        // The signature no longer reaches the end of the file, but it still covers its own
        // revision completely, which is how a later addition differs from damage.
        EXPECT_FALSE(signatures.front().coversWholeFile);
        EXPECT_TRUE(signatures.front().coversRevision);
        // The two cases are opposites: new page content counts as an other change and is listed in
        // otherObjects, while a note counts only as an annotation.
        EXPECT_EQ(later.other, c.content) << later.otherObjects.join(", ").toStdString();
        EXPECT_EQ(later.annotations, !c.content);
        EXPECT_FALSE(later.signatures);
        EXPECT_EQ(later.otherObjects.isEmpty(), !c.content);
    }
}

TEST_F(PdfSignatureTest, HostileFilesGiveOneMessageOrBoundedAnswers) {
    const QByteArray signedPdf = SignPdf(BuildPdf(FixtureDocument{}), Request());
    // A ByteRange that points before the file's start covers nothing.
    QByteArray wild = signedPdf;
    // The prefix is 12 characters long, so the replacement starts at the first number. Five
    // characters replace five, which leaves the later bytes at their offsets and the file
    // readable.
    wild.replace(signedPdf.lastIndexOf("/ByteRange [") + 12, 5, "0 -5 ");
    const std::vector<SignatureInfo> read = ReadSignatures(wild);
    ASSERT_EQ(read.size(), 1u);
    // The reader passes the numbers on as they stand, negative or not, and answers false for
    // coverage instead of throwing.
    EXPECT_EQ(read.front().byteRange.at(1), -5);
    EXPECT_FALSE(read.front().coversRevision);
    EXPECT_FALSE(read.front().coversWholeFile);

    // More signature fields than the bound.
    std::vector<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields 4 0 R >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>", ""};
    QByteArray fields;
    // The loop includes the bound itself and so makes one field too many.
    for (int n = 0; n <= MaxReadSignatures; ++n) {
        // Object numbers start at 1, so the object at index i is number i + 1. With four objects
        // present the first field becomes number 5. The reference must be written before
        // push_back, which changes the size.
        fields += QByteArray::number(qulonglong(objects.size() + 1)) + " 0 R ";
        objects.push_back("<< /FT /Sig /T (s" + QByteArray::number(n) +
                          ") /V << /Type /Sig >> /Subtype /Widget /Rect [0 0 0 0] >>");
    }
    // Object 4 was left empty as a placeholder, because the list of references is complete only
    // after the loop.
    objects[3] = '[' + fields + ']';
    try {
        ReadSignatures(PdfOfObjects(objects));
        ADD_FAILURE() << "no bound on the signatures";
    } catch (const PdfStampError& error) {
        EXPECT_TRUE(error.message().contains(QString::number(MaxReadSignatures)))
            << error.message().toStdString();
    }

    // Bytes that are no PDF, no bytes at all, and a page tree that refers back to itself must end
    // in the same exception type.
    const QByteArray refused[] = {QByteArray("not a pdf"), QByteArray(),
                                  HostilePdfBytes(HostilePdf::LoopingTree)};
    for (const QByteArray& bytes : refused)
        EXPECT_THROW(ReadSignatures(bytes), PdfStampError);
    // Half a signed file: whatever qpdf makes of it, nothing is covered.
    try {
        // Either outcome passes: signatures that cover nothing, or a refusal that has a message.
        // Another type of exception would escape and fail the test.
        for (const SignatureInfo& info : ReadSignatures(signedPdf.left(signedPdf.size() / 2)))
            EXPECT_FALSE(info.coversRevision);
    } catch (const PdfStampError& error) {
        EXPECT_FALSE(error.message().isEmpty());
    }
}

TEST(PdfDateTest, WrittenAndReadBack) {
    // The cases are an offset ahead of UTC, UTC itself, which is written as Z, and an offset
    // behind it that includes half an hour.
    const struct {
        QDateTime time;
        const char* text;
    } cases[] = {
        {QDateTime(QDate(2027, 1, 4), QTime(10, 30, 15), QTimeZone(9 * 3600)),
         "D:20270104103015+09'00'"},
        {QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59), QTimeZone::utc()), "D:20261231235959Z"},
        {QDateTime(QDate(2026, 6, 1), QTime(8, 0, 0), QTimeZone(-(3 * 3600 + 30 * 60))),
         "D:20260601080000-03'30'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PdfDate(c.time), QByteArray(c.text));
        // QDateTime compares moments and not time zones, so this proves the instant was read
        // correctly and says nothing about the offset it is stored with.
        EXPECT_EQ(ParsePdfDate(c.text), c.time) << c.text;
    }
    // In turn: nothing at all, a date without its D: prefix, a thirteenth month, and an offset of
    // 99 hours. The parser reports them with an invalid QDateTime and does not throw.
    for (const char* bad : {"", "20270104", "D:2027130410", "D:20270104103015+99'00'"})
        EXPECT_FALSE(ParsePdfDate(bad).isValid()) << bad;
}

} // namespace
} // namespace sealora::pdf
