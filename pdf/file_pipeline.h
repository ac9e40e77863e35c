#pragma once

// qpdf's writer straight into a file descriptor, so that a stamped document
// passes to its file in pieces instead of being held whole in memory.

#include "seal_onto_pdf.h"

#include <qpdf/Pipeline.hh>

#include <vector>

namespace sealora::pdf {

// Collects the writer's small pieces into large writes. A write the system
// refuses is remembered, and what comes after it dropped: qpdf finishes its
// pipelines in destructors, where a throw would end the program, so the
// caller asks check() once the writer is done.
class FilePipeline : public Pipeline {
public:
    explicit FilePipeline(int fd);
    void write(unsigned char const* data, size_t length) override;
    void finish() override;
    // Throws PdfWriteError with the errno of the first refused write.
    void check() const;

private:
    void flush();

    int fd_;
    int error_ = 0;
    std::vector<unsigned char> pending_;
};

// Writes `bytes` whole to `fd`; throws PdfWriteError.
void WriteAllTo(int fd, const QByteArray& bytes);

// The input file of a signed document, which its update goes after: read
// where asked and copied in pieces, never held whole. Throws PdfStampError
// when it cannot be opened.
class OriginalFile {
public:
    explicit OriginalFile(const QString& path);
    ~OriginalFile();
    OriginalFile(const OriginalFile&) = delete;
    OriginalFile& operator=(const OriginalFile&) = delete;

    qint64 size() const { return size_; }
    // Up to `length` bytes from `offset`, fewer at the end or where the
    // file cannot be read.
    QByteArray read(qint64 offset, qint64 length) const;
    QByteArray readAll() const { return read(0, size_); }
    // The whole file to `fd`; throws PdfWriteError.
    void copyTo(int fd) const;

private:
    int fd_ = -1;
    qint64 size_ = 0;
};

} // namespace sealora::pdf
