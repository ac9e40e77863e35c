#pragma once

// Opens the PDF window's library on first use. The library carries Qt PDF
// and qpdf, which the program must not load while it starts.

#include "pdf_window_entry.h"

#include <QString>
#include <QStringList>

namespace sealora {

inline constexpr char PdfWindowLibraryName[] = "libsealora_pdfwindow.so";

// Where the library is looked for, first match wins: libexec/sealora beside
// the executable's bin folder (a private module, kept out of the folders the
// dynamic linker searches), then the build tree's copy.
QStringList PdfWindowLibraryPaths(const QString& executableFolder);

struct PdfWindowLibrary {
    SealoraOpenPdfWindowFunction open = nullptr;
    QString problem; // why `open` is null
};

// The library's entry point; it stays loaded once found.
PdfWindowLibrary LoadPdfWindowLibrary();

// The first of `paths` that opens, without remembering it; `problem` tells of
// the last one found (one this user may not read is no missing one), or that
// none is there.
PdfWindowLibrary LoadPdfWindowLibraryFrom(const QStringList& paths);

} // namespace sealora
