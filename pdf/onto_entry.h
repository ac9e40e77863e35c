#pragma once

// The one entry point of libsealora_onto.so, the module that puts a seal
// onto an existing PDF. The module carries qpdf and its own dependencies
// (libjpeg, gnutls, ...), so sealora-render opens it only when --onto is
// given and draws every other seal without loading or relocating them.
// The command line is read by sealora-render itself; the module gets the
// request already checked and gives back bytes or one message.

#include "onto_options.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace sealora::pdf {

// One seal of the request: its own one-page PDF, its printed size, and
// where it goes.
struct OntoSeal {
    QByteArray sealPdf;
    double sealWidthMm = 0;
    double sealHeightMm = 0;
    PageList pages;
    SealPosition position;
    std::optional<AcrossPages> across;
};

struct OntoStampRequest {
    // Raised whenever the request or the result changes shape, so that a
    // module of another build is refused instead of misread.
    static constexpr int CurrentVersion = 2;
    int version = CurrentVersion;

    // The caller's choice of language, which the module's messages follow.
    bool japanese = false;
    QString inputPath;
    std::optional<QByteArray> password;
    // Drawn in this order, at least one.
    std::vector<OntoSeal> seals;
};

struct OntoStampResult {
    // Set when `bytes` holds the stamped document; else `error` says why,
    // naming no file.
    bool done = false;
    QByteArray bytes;
    QStringList warnings;
    QString error;
};

inline constexpr char OntoLibraryName[] = "libsealora_onto.so";

} // namespace sealora::pdf

// Fills `result`; returns false (and leaves `result` alone) when the request
// is of another version.
extern "C" {
using SealoraStampOntoPdfFunction = bool (*)(const sealora::pdf::OntoStampRequest* request,
                                             sealora::pdf::OntoStampResult* result);
}
inline constexpr char SealoraStampOntoPdfSymbol[] = "SealoraStampOntoPdf";
