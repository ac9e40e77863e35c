// sealora-pdf-preview: draws one page of a PDF from outside, and the seal at
// the same zoom, for the PDF window. Qt PDF reads whatever the file holds, so
// it runs here, in a process of its own with bounds on its memory and time,
// and never in the program: a file that makes it crash, spin or grow costs
// this process alone, and the window says the page cannot be shown.
//
//   sealora-pdf-preview PAGE WIDTH HEIGHT PIXELS_PER_MM [--password-fd N]
//
// Standard input: the file's path (UTF-8) and a newline, then the seal's own
// one-page PDF to the end. The password, when there is one, comes on the
// descriptor named, never on the command line or in the environment.
// Standard output: the seal's image, then the page's, each as PreviewFrame
// says; the exit status is 0 only when both were written.

#include "preview_frame.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPdfDocument>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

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

void LimitThisProcess() {
    // Ended with the program, and never dumped: its memory holds the
    // password.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1)
        _exit(WorkerFailed);
    prctl(PR_SET_DUMPABLE, 0);
    SetLimit(RLIMIT_CORE, 0);
    SetLimit(RLIMIT_CPU, WorkerCpuSeconds);
    if (!AddressSanitized)
        SetLimit(RLIMIT_AS, rlim_t(WorkerAddressSpaceBytes));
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

std::optional<int> Number(const char* text, int low, int high) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high)
        return std::nullopt;
    return int(value);
}

} // namespace

int main(int argc, char** argv) {
    LimitThisProcess();
    if (argc != 5 && argc != 7)
        return WorkerFailed;
    const std::optional<int> page = Number(argv[1], 0, 1 << 30);
    const std::optional<int> width = Number(argv[2], 1, MaxPreviewSide);
    const std::optional<int> height = Number(argv[3], 1, MaxPreviewSide);
    char* end = nullptr;
    const double pixelsPerMm = std::strtod(argv[4], &end);
    std::optional<int> passwordFd;
    if (argc == 7 && std::string_view(argv[5]) == "--password-fd")
        passwordFd = Number(argv[6], 3, 1 << 20);
    if (!page || !width || !height || *end != '\0' || !std::isfinite(pixelsPerMm) ||
        pixelsPerMm <= 0 || pixelsPerMm > MaxPixelsPerMm || (argc == 7 && !passwordFd))
        return WorkerFailed;

    QByteArray input;
    if (!ReadAll(STDIN_FILENO, input, MaxWorkerInput))
        return WorkerFailed;
    const qsizetype newline = input.indexOf('\n');
    if (newline <= 0)
        return WorkerFailed;
    const QString path = QString::fromUtf8(input.left(newline));
    QByteArray sealPdf = input.mid(newline + 1);

    QCoreApplication app(argc, argv);

    // The seal first: it is the program's own drawing, so it shows even when
    // the page does not.
    QPdfDocument seal;
    QBuffer sealBytes(&sealPdf);
    sealBytes.open(QIODevice::ReadOnly);
    seal.load(&sealBytes);
    if (seal.status() != QPdfDocument::Status::Ready || seal.pageCount() < 1)
        return WorkerFailed;
    const QSizeF sealPoints = seal.pagePointSize(0);
    const QSize sealPixels(
        std::max(1, int(std::lround(sealPoints.width() / PointsPerMm * pixelsPerMm))),
        std::max(1, int(std::lround(sealPoints.height() / PointsPerMm * pixelsPerMm))));
    if (sealPixels.width() > MaxPreviewSide || sealPixels.height() > MaxPreviewSide ||
        !WriteImage(seal.render(0, sealPixels), MaxPreviewSide, MaxPreviewSide))
        return WorkerFailed;

    QPdfDocument document;
    if (passwordFd) {
        QByteArray password;
        if (!ReadAll(*passwordFd, password, MaxPasswordBytes))
            return WorkerFailed;
        ::close(*passwordFd);
        document.setPassword(QString::fromUtf8(password));
    }
    if (document.load(path) != QPdfDocument::Error::None || *page >= document.pageCount())
        return WorkerFailed;
    if (!WriteImage(document.render(*page, QSize(*width, *height)), *width, *height))
        return WorkerFailed;
    return 0;
}
