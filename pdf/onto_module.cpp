// libsealora_onto.so's entry point and what it changes of the layers it
// carries.

#include "message_language.h"
#include "onto_entry.h"
#include "seal_onto_pdf.h"

#include <new>

namespace sealora {

// Also set by --sign's and --verify's entry points (sign_module.cpp).
bool moduleJapaneseMessages = false;

// The module's messages are in the language sealora-render chose; this
// definition stands in for the locale-following one of the render layer,
// which the module then never links in (a second definition would stop the
// link, not pass by).
bool JapaneseMessages() {
    return moduleJapaneseMessages;
}

} // namespace sealora

extern "C" __attribute__((visibility("default"))) bool
SealoraStampOntoPdf(const sealora::pdf::OntoStampRequest* request,
                    sealora::pdf::OntoStampResult* result) {
    using namespace sealora::pdf;
    if (!request || !result || request->version != OntoStampRequest::CurrentVersion)
        return false;
    sealora::moduleJapaneseMessages = request->japanese;
    StampOptions options;
    for (const OntoSeal& seal : request->seals)
        options.seals.push_back({{seal.sealPdf, seal.sealWidthMm, seal.sealHeightMm},
                                 seal.pages,
                                 seal.position,
                                 seal.across});
    options.password = request->password;
    options.outputFd = request->outputFd;
    // Nothing may leave a C entry point by an exception: whatever the stamp
    // code does not turn into its own message ends here as one.
    try {
        StampedPdf stamped = StampSealOntoPdf(request->inputPath, options);
        result->bytes = std::move(stamped.bytes);
        result->warnings = std::move(stamped.warnings);
        result->done = true;
    } catch (const PdfPasswordError& error) {
        result->error = error.message();
        result->wrongPassword = error.wrong();
    } catch (const PdfWriteError& error) {
        result->writeError = error.error();
    } catch (const PdfStampError& error) {
        result->error = error.message();
    } catch (const std::bad_alloc&) {
        result->error = sealora::Localized(QStringLiteral("not enough memory"),
                                           QStringLiteral("メモリが足りません"));
    }
    return true;
}
