#include "file_pipeline.h"

#include "file_error.h"
#include "message_language.h"

#include <cerrno>

#include <unistd.h>

namespace sealora::pdf {

namespace {

// Large enough that a 150 MB document costs a few thousand writes, small
// enough to stay out of the peak memory.
constexpr size_t ChunkBytes = 1 << 20;

// 0, or the errno of the write that failed.
int WriteAll(int fd, const unsigned char* data, size_t size) {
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
        flush();
        if (error_ == 0)
            error_ = WriteAll(fd_, data, length);
        return;
    }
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

} // namespace sealora::pdf
