// Feeds arbitrary bytes as a signed PDF to the signature reader (fields,
// values, ByteRange, /Contents, the revisions and the comparison of each
// signed revision with the whole file). Any outcome but a list or one
// PdfStampError is a fault, and what the list says must hold of the bytes.

#include "signature_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace sealora;

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "pdf_signature_fuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    std::vector<pdf::SignatureInfo> signatures;
    try {
        signatures = pdf::ReadSignatures(bytes);
    } catch (const pdf::PdfStampError& error) {
        if (error.message().isEmpty() || error.message().contains(u'\n'))
            Fail("a refusal must be one line");
        return 0;
    }
    if (signatures.size() > size_t(pdf::MaxReadSignatures))
        Fail("more signatures than the bound");
    for (const pdf::SignatureInfo& info : signatures) {
        if (info.contents.size() > bytes.size())
            Fail("contents larger than the file");
        if (info.coversRevision &&
            (info.byteRange.size() != 4 || info.byteRange[2] + info.byteRange[3] > bytes.size() ||
             info.revision < 1))
            Fail("a covered revision outside the file");
        if (info.coversWholeFile && !info.coversRevision)
            Fail("the whole file covered but no revision");
    }
    return 0;
}
