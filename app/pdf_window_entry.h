#pragma once

// The one entry point of the PDF window's library. The library brings Qt
// PDF and qpdf with it, so the program opens it only when the window is
// first wanted; everything the window needs of the program is handed over
// here, as the library keeps its own copies of the program's static state.

#include <QByteArray>
#include <QString>
#include <QStringList>

class QWidget;

namespace sealora {

class Dialogs;

struct PdfWindowRequest {
    // Raised whenever the request changes shape, so that a library of
    // another build is refused instead of misread.
    static constexpr int CurrentVersion = 2;
    int version = CurrentVersion;

    QWidget* parent = nullptr;
    Dialogs* dialogs = nullptr;
    QString inputPath;
    QString settingsPath;
    // The seal as its own one-page PDF, and its printed size.
    QByteArray sealPdf;
    double sealWidthMm = 0;
    double sealHeightMm = 0;
    // For the seal ledger: the kind drawn (SealKind's number) and the 理由
    // typed in the main window.
    int sealKind = 0;
    QString ledgerReason;
    // Further PDFs stamped with the same seals, stepped through after
    // `inputPath`.
    QStringList morePaths;
};

} // namespace sealora

// Opens the window over `request->parent` (it deletes itself when closed).
// Returns the window, or nullptr when the file could not be opened; the
// reason has then been shown through `request->dialogs`.
extern "C" {
using SealoraOpenPdfWindowFunction = QWidget* (*)(const sealora::PdfWindowRequest* request);
}
inline constexpr char SealoraOpenPdfWindowSymbol[] = "SealoraOpenPdfWindow";
