/*
 * Gathers PDF output into large writes to a file descriptor, and reads an input file by position.
 * FilePipeline passes its bytes through WriteAll, and the first errno stays in error_ until
 * check() throws it. Call finish() before check(), since bytes still pending have not met the disk
 * and their failure would go unseen. WriteAllTo throws at once instead, and OriginalFile::copyTo
 * feeds it the pieces that read() returns.
 */
#include "file_pipeline.h"

#include "file_error.h"
#include "message_language.h"
#include "native_name.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sealora::pdf {

namespace {

// Large enough that a 150 MB document costs a few thousand writes, small
// enough to stay out of the peak memory.
constexpr size_t ChunkBytes = 1 << 20;

// 0, or the errno of the write that failed.
int WriteAll(int fd, const unsigned char* data, size_t size) {
    // The system may take fewer bytes than offered, so the loop goes on from where it stopped. A
    // return of 0 sets no errno and becomes EIO, or the loop could spin forever.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        data += n;
        size -= size_t(n);
    }
    return 0;
}

[[noreturn]] void ThrowWriteError(int error) {
    throw PdfWriteError(
        Localized(QStringLiteral("cannot write: %1").arg(FileErrorReasonEnglish(error).toLower()),
                  QStringLiteral("書き込めません（%1）").arg(FileErrorReason(error))),
        error);
}

} // namespace

FilePipeline::FilePipeline(int fd) : Pipeline("sealora output", nullptr), fd_(fd) {
    pending_.reserve(ChunkBytes);
}

void FilePipeline::write(unsigned char const* data, size_t length) {
    if (error_ != 0)
        return;
    if (length >= ChunkBytes) {
        // Pending bytes came earlier in the document, so they must go out before this large piece
        // bypasses the buffer.
        flush();
        if (error_ == 0)
            error_ = WriteAll(fd_, data, length);
        return;
    }
    // Flushing first keeps pending_ within its reserved size: 1,000,000 bytes held plus 100,000
    // new would pass 1,048,576.
    if (pending_.size() + length > ChunkBytes)
        flush();
    pending_.insert(pending_.end(), data, data + length);
}

void FilePipeline::finish() {
    flush();
}

void FilePipeline::check() const {
    if (error_ != 0)
        ThrowWriteError(error_);
}

void FilePipeline::flush() {
    if (error_ == 0)
        error_ = WriteAll(fd_, pending_.data(), pending_.size());
    pending_.clear();
}

void WriteAllTo(int fd, const QByteArray& bytes) {
    if (const int error = WriteAll(fd, reinterpret_cast<const unsigned char*>(bytes.constData()),
                                   size_t(bytes.size())))
        ThrowWriteError(error);
}

OriginalFile::OriginalFile(const QString& path) {
    // Opened by the name's own bytes, which QFile would not keep.
    fd_ = ::open(NativeName(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        // Taken before close(), which may change errno. The descriptor is closed by hand because a
        // throwing constructor never runs the destructor.
        const QString reason = FileErrorReasonEnglish(errno);
        if (fd_ >= 0)
            ::close(fd_);
        throw PdfStampError(Localized(QStringLiteral("cannot read: %1").arg(reason),
                                      QStringLiteral("読み込めません（%1）").arg(reason)));
    }
    size_ = qint64(st.st_size);
}

OriginalFile::~OriginalFile() {
    ::close(fd_);
}

QByteArray OriginalFile::read(qint64 offset, qint64 length) const {
    if (offset < 0 || length <= 0 || offset >= size_)
        return {};
    QByteArray bytes(qsizetype(std::min(length, size_ - offset)), '\0');
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pread(fd_, bytes.data() + done, size_t(bytes.size() - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}

void OriginalFile::copyTo(int fd) const {
    for (qint64 at = 0; at < size_; at += qint64(ChunkBytes)) {
        const QByteArray piece = read(at, qint64(ChunkBytes));
        // Here `at` is below size_, so an empty piece means a failed read, not the end.
        if (piece.isEmpty())
            ThrowWriteError(EIO);
        WriteAllTo(fd, piece);
    }
}

} // namespace sealora::pdf
