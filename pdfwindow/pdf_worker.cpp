// sealora-pdf-worker: reads a PDF from outside for the PDF window, in a
// process of its own (worker_protocol.h says how it is called and answers).
// It bounds itself before it reads anything: no core dump (its memory holds
// the password), ended with the program, and for the outline and the page
// limits on memory and processor time.

#include "message_language.h"
#include "onto_loader.h"
#include "secret_text.h"
#include "sign_entry.h"
#include "signing.h"
#include "token_entry.h"
#include "worker_protocol.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace sealora {

// The worker's reasons are Japanese, as the window's are: this definition
// stands in for the locale-following one of the render layer.
bool JapaneseMessages() {
    return true;
}

} // namespace sealora

namespace {

using namespace sealora;
using namespace sealora::pdfwindow;

// The address sanitizer reserves terabytes of shadow memory, which no limit
// on the address space lets it have.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool AddressSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool AddressSanitized = true;
#else
constexpr bool AddressSanitized = false;
#endif
#else
constexpr bool AddressSanitized = false;
#endif

void SetLimit(int resource, rlim_t value) {
    const rlimit limit{value, value};
    setrlimit(resource, &limit);
}

void Bound(int cpuSeconds, std::optional<qint64> addressSpace) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1)
        _exit(WorkerFailed);
    prctl(PR_SET_DUMPABLE, 0);
    SetLimit(RLIMIT_CORE, 0);
    if (cpuSeconds > 0)
        SetLimit(RLIMIT_CPU, rlim_t(cpuSeconds));
    if (addressSpace && !AddressSanitized)
        SetLimit(RLIMIT_AS, rlim_t(*addressSpace));
}

bool ReadAll(int fd, QByteArray& into, qint64 limit) {
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (into.size() + got > limit)
            return false;
        into.append(chunk, got);
    }
}

bool WriteAll(const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t put = ::write(STDOUT_FILENO, data, size_t(size));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        size -= put;
    }
    return true;
}

bool WriteAll(const QByteArray& bytes) {
    return WriteAll(bytes.constData(), bytes.size());
}

std::optional<long long> Integer(const char* text, long long low, long long high) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<double> Real(const char* text, double low, double high) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(value) || value < low || value > high)
        return std::nullopt;
    return value;
}

// What every mode is given: the arguments before --password-fd, the path
// and the rest of standard input, and the password.
struct Given {
    std::vector<const char*> arguments;
    QString path;
    QByteArray rest;
    std::optional<QByteArray> password;
};

std::optional<Given> ReadGiven(int argc, char** argv) {
    Given given;
    for (int i = 2; i < argc; ++i) {
        if (std::string_view(argv[i]) != "--password-fd") {
            given.arguments.push_back(argv[i]);
            continue;
        }
        const auto fd = i + 1 < argc ? Integer(argv[i + 1], 3, 1 << 20) : std::nullopt;
        if (!fd || i + 2 != argc)
            return std::nullopt;
        QByteArray password;
        if (!ReadAll(int(*fd), password, MaxPasswordBytes))
            return std::nullopt;
        ::close(int(*fd));
        given.password = std::move(password);
        break;
    }
    QByteArray input;
    if (!ReadAll(STDIN_FILENO, input, MaxWorkerInput))
        return std::nullopt;
    qsizetype newline = input.indexOf('\n');
    if (newline < 0)
        newline = input.size();
    if (newline == 0)
        return std::nullopt;
    given.path = QFile::decodeName(input.left(newline));
    given.rest = input.mid(newline + 1);
    return given;
}

int Answer(const WorkerAnswer& answer) {
    return WriteAll(EncodeAnswer(answer)) ? 0 : WorkerFailed;
}

int Outline(const Given& given) {
    if (!given.arguments.empty())
        return WorkerFailed;
    try {
        WorkerAnswer answer;
        answer.status = WorkerAnswer::Status::Ok;
        answer.body = EncodeOutline(pdf::ReadPdfOutline(given.path, given.password));
        return Answer(answer);
    } catch (const pdf::PdfStampError& error) {
        return Answer(RefusalOf(error));
    }
}

int Stamp(const Given& given) {
    if (!given.arguments.empty())
        return WorkerFailed;
    std::optional<std::vector<pdf::SealUse>> seals = DecodeSeals(given.rest);
    if (!seals)
        return WorkerFailed;
    pdf::StampOptions options;
    options.seals = std::move(*seals);
    options.password = given.password;
    try {
        WorkerAnswer answer;
        answer.status = WorkerAnswer::Status::Ok;
        answer.body = EncodeStamped(pdf::StampSealOntoPdf(given.path, options));
        return Answer(answer);
    } catch (const pdf::PdfStampError& error) {
        return Answer(RefusalOf(error));
    }
}

bool WriteImage(const QImage& drawn, int maxWidth, int maxHeight) {
    if (drawn.isNull() || drawn.width() > maxWidth || drawn.height() > maxHeight)
        return false;
    const QImage image = drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const PreviewFrame frame{PreviewFrameMagic, quint32(image.width()), quint32(image.height())};
    if (!WriteAll(reinterpret_cast<const char*>(&frame), sizeof frame))
        return false;
    for (int y = 0; y < image.height(); ++y)
        if (!WriteAll(reinterpret_cast<const char*>(image.constScanLine(y)),
                      qint64(image.width()) * 4))
            return false;
    return true;
}

// The document with every annotation's appearance drawn into its page: Qt
// PDF draws no form field, so a signature's seal would not show. Empty when
// qpdf cannot do it; the page is then drawn as it is.
QByteArray WithWidgetsDrawn(const QString& path, const std::optional<QByteArray>& password) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(QFile::encodeName(path).constData(),
                        password ? password->constData() : nullptr);
        QPDFPageDocumentHelper(pdf).flattenAnnotations();
        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        writer.setPreserveEncryption(false);
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                          qsizetype(buffer->getSize()));
    } catch (const std::exception&) {
        return {};
    }
}

int Page(int argc, char** argv, Given& given) {
    const bool widgets =
        given.arguments.size() == 5 && std::string_view(given.arguments[4]) == "widgets";
    if (given.arguments.size() != 4 && !widgets)
        return WorkerFailed;
    const auto page = Integer(given.arguments[0], 0, 1 << 30);
    const auto width = Integer(given.arguments[1], 1, MaxPreviewSide);
    const auto height = Integer(given.arguments[2], 1, MaxPreviewSide);
    const auto pixelsPerMm = Real(given.arguments[3], 1e-9, MaxPixelsPerMm);
    if (!page || !width || !height || !pixelsPerMm)
        return WorkerFailed;
    QCoreApplication app(argc, argv);

    // The seal first: it is the program's own drawing, so it shows even when
    // the page does not.
    QPdfDocument seal;
    QBuffer sealBytes(&given.rest);
    sealBytes.open(QIODevice::ReadOnly);
    seal.load(&sealBytes);
    if (seal.status() != QPdfDocument::Status::Ready || seal.pageCount() < 1)
        return WorkerFailed;
    const QSizeF points = seal.pagePointSize(0);
    const QSize sealPixels(
        std::max(1, int(std::lround(points.width() / pdf::PointsPerMm * *pixelsPerMm))),
        std::max(1, int(std::lround(points.height() / pdf::PointsPerMm * *pixelsPerMm))));
    if (sealPixels.width() > MaxPreviewSide || sealPixels.height() > MaxPreviewSide ||
        !WriteImage(seal.render(0, sealPixels), MaxPreviewSide, MaxPreviewSide))
        return WorkerFailed;

    QPdfDocument document;
    QByteArray drawn = widgets ? WithWidgetsDrawn(given.path, given.password) : QByteArray();
    QBuffer drawnBytes(&drawn);
    if (!drawn.isEmpty()) {
        drawnBytes.open(QIODevice::ReadOnly);
        document.load(&drawnBytes);
        if (document.status() != QPdfDocument::Status::Ready)
            return WorkerFailed;
    } else {
        if (given.password)
            document.setPassword(QString::fromUtf8(*given.password));
        if (document.load(given.path) != QPdfDocument::Error::None)
            return WorkerFailed;
    }
    if (*page >= document.pageCount())
        return WorkerFailed;
    // With its annotations, as a viewer shows it: a seal stamped onto a
    // signed file is one, and so are the stamps of other programs.
    QPdfDocumentRenderOptions options;
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    return WriteImage(document.render(int(*page), QSize(int(*width), int(*height)), options),
                      int(*width), int(*height))
               ? 0
               : WorkerFailed;
}

// The signing layer lives in sealora-render's module (pdf/sign_entry.h): the
// worker opens it from its own folder, where the package puts both, or, only
// when it runs from the build tree itself, from the build tree's: an
// installed worker never loads code from where its build happened to be.
void* ModuleSymbol(const char* name) {
    static const bool loaded = [] {
        const QString folder =
            QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
        if (!pdf::LoadOntoLibrary(folder).stamp &&
            folder == QDir::cleanPath(QStringLiteral(SEALORA_WORKER_BUILD_DIR)))
            pdf::LoadOntoLibrary(QStringLiteral(SEALORA_ONTO_BUILD_DIR));
        return true;
    }();
    (void)loaded;
    return pdf::OntoLibrarySymbol(name);
}

int Refuse(const QString& message) {
    WorkerAnswer answer;
    answer.status = WorkerAnswer::Status::Refused;
    answer.message = message;
    return Answer(answer);
}

int ModuleMissing() {
    return Refuse(QStringLiteral("電子署名の機能（%1）が見つかりません")
                      .arg(QString::fromLatin1(pdf::OntoLibraryName)));
}

pdf::PadesLevel PadesOf(SignLevel level) {
    switch (level) {
    case SignLevel::SignatureOnly:
        return pdf::PadesLevel::B_B;
    case SignLevel::Timestamped:
        return pdf::PadesLevel::B_T;
    case SignLevel::LongTerm:
        break;
    }
    return pdf::PadesLevel::B_LT;
}

// The key's password or PIN comes on the password descriptor; the module
// asks for it once, and a second asking (there is none today) gets nothing.
int Sign(int argc, char** argv, Given& given) {
    if (!given.arguments.empty())
        return WorkerFailed;
    const std::optional<SignJob> job = DecodeSignJob(given.rest);
    if (!job)
        return WorkerFailed;
    // Qt Network's replies from the timestamp service and the OCSP
    // responder want an application.
    QCoreApplication app(argc, argv);
    const auto sign = reinterpret_cast<SealoraSignPdfFunction>(ModuleSymbol(SealoraSignPdfSymbol));
    if (!sign)
        return ModuleMissing();
    pdf::OntoSignRequest request;
    request.japanese = true;
    request.inputPath = given.path;
    request.page = {pdf::PageSelection::Kind::Range, job->page, job->page};
    request.position = job->position;
    request.key = job->choice.key;
    bool asked = false;
    request.askPassword = [&](const QString&) -> std::optional<QByteArray> {
        if (asked || !given.password)
            return std::nullopt;
        asked = true;
        return *given.password;
    };
    request.tsaUrl =
        job->choice.level == SignLevel::SignatureOnly ? QString() : job->choice.tsaUrl.trimmed();
    request.level = PadesOf(job->choice.level);
    request.reason = job->choice.reason;
    request.location = job->choice.location;
    request.certify = job->choice.certify;
    // The date seal shows the day the window drew it, as 保存 stamps it.
    request.drawSeal = [&](QDate) -> std::optional<pdf::SealDrawing> { return job->seal; };
    pdf::OntoSignResult result;
    const bool called = sign(&request, &result);
    if (given.password)
        WipeBytes(*given.password);
    if (!called)
        return ModuleMissing();
    if (!result.done)
        return Refuse(result.error);
    WorkerAnswer answer;
    answer.status = WorkerAnswer::Status::Ok;
    answer.body = EncodeStamped({std::move(result.bytes), result.warnings});
    return Answer(answer);
}

QString SignerOf(const pdf::VerifiedSignature& v) {
    QStringList parts;
    if (!v.organization.isEmpty())
        parts << v.organization;
    // A company seal's name often holds the company's already.
    if (!v.commonName.isEmpty() && v.commonName.contains(v.organization))
        parts.clear();
    if (!v.commonName.isEmpty() && v.commonName != v.organization)
        parts << v.commonName;
    if (parts.isEmpty() && !v.field.name.isEmpty())
        parts << v.field.name;
    return parts.join(u' ');
}

int Verify(int argc, char** argv, const Given& given) {
    if (!given.arguments.empty())
        return WorkerFailed;
    QCoreApplication app(argc, argv);
    const auto verify =
        reinterpret_cast<SealoraVerifyPdfFunction>(ModuleSymbol(SealoraVerifyPdfSymbol));
    if (!verify)
        return ModuleMissing();
    pdf::OntoVerifyRequest request;
    request.japanese = true;
    request.path = given.path;
    pdf::OntoVerifyResult result;
    if (!verify(&request, &result))
        return ModuleMissing();
    if (!result.done)
        return Refuse(result.error);
    std::vector<SignatureRow> rows;
    for (const pdf::VerifiedSignature& v : result.signatures) {
        SignatureRow row;
        row.signer = SignerOf(v);
        row.timestamped = v.timestampTime.isValid();
        row.time = row.timestamped ? v.timestampTime : v.field.claimedTime;
        row.valid = v.valid;
        row.trusted = v.trusted;
        row.documentTimestamp = v.field.documentTimestamp;
        row.problem = v.problem;
        row.pageChangedAfter = v.field.laterChanges.other;
        row.page = v.field.page;
        row.rect = v.field.rect;
        rows.push_back(std::move(row));
    }
    WorkerAnswer answer;
    answer.status = WorkerAnswer::Status::Ok;
    answer.body = EncodeSignatureRows(rows);
    return Answer(answer);
}

int Tokens(int argc, char** argv, const Given& given) {
    if (!given.arguments.empty())
        return WorkerFailed;
    QCoreApplication app(argc, argv);
    const auto list =
        reinterpret_cast<SealoraListTokensFunction>(ModuleSymbol(SealoraListTokensSymbol));
    if (!list)
        return ModuleMissing();
    pdf::TokenListRequest request;
    request.japanese = true;
    pdf::TokenListResult result;
    if (!list(&request, &result))
        return ModuleMissing();
    if (!result.done)
        return Refuse(result.error);
    QList<TokenEntry> tokens;
    for (const pdf::ListedTokenCertificate& c : result.certificates)
        tokens << TokenEntry{c.uri,        c.commonName,  c.organization, c.notAfter,
                             c.tokenLabel, c.pinCountLow, c.pinFinalTry,  c.pinLocked};
    WorkerAnswer answer;
    answer.status = WorkerAnswer::Status::Ok;
    answer.body = EncodeTokens(tokens);
    return Answer(answer);
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc >= 2 ? argv[1] : "";
    // The stamp takes the time and memory a large file needs, as
    // sealora-render --onto does; the outline and the page are bounded.
    if (mode == "page")
        Bound(PageCpuSeconds, PageAddressSpaceBytes);
    else if (mode == "outline" || mode == "tokens")
        Bound(OutlineCpuSeconds, PageAddressSpaceBytes);
    else if (mode == "verify")
        Bound(VerifyCpuSeconds, std::nullopt);
    else
        Bound(0, std::nullopt);
    std::optional<Given> given = ReadGiven(argc, argv);
    if (!given)
        return WorkerFailed;
    try {
        if (mode == "outline")
            return Outline(*given);
        if (mode == "stamp")
            return Stamp(*given);
        if (mode == "page")
            return Page(argc, argv, *given);
        if (mode == "sign")
            return Sign(argc, argv, *given);
        if (mode == "verify")
            return Verify(argc, argv, *given);
        if (mode == "tokens")
            return Tokens(argc, argv, *given);
    } catch (const std::bad_alloc&) {
    }
    return WorkerFailed;
}
