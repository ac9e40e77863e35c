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

} // namespace sealora::pdf
