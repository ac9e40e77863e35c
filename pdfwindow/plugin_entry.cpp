// The library's entry point and what it changes of the layers it carries.

#include "message_language.h"
#include "pdf_window.h"
#include "pdf_window_entry.h"

namespace sealora {

// The window is Japanese whatever the locale, and so are the reasons the
// pdf layer gives for a refused file: this definition stands in for the
// locale-following one of the render layer, which the library then never
// links in (a second definition would stop the link, not pass by).
bool JapaneseMessages() {
    return true;
}

} // namespace sealora

extern "C" __attribute__((visibility("default"))) QWidget*
SealoraOpenPdfWindow(const sealora::PdfWindowRequest* request) {
    if (!request || request->version != sealora::PdfWindowRequest::CurrentVersion ||
        !request->dialogs)
        return nullptr;
    return sealora::pdfwindow::PdfWindow::Open(*request);
}
