#pragma once

// What the PDF window and its worker, sealora-pdf-worker, agree on. Every
// reading of a PDF from outside happens in the worker, in a process of its
// own: qpdf's check of the file and its stamp, which take the password, and
// Qt PDF's drawing of a page, which reads whatever the file holds. The
// program keeps no copy of the password that it does not clear, and nothing
// the worker does (crash, spin, grow) reaches the program's windows, the
// seal or the settings.
//
//   sealora-pdf-worker outline [--password-fd N]
//       stdin: the file's path (UTF-8). Answers with the pages' views and
//       the pages that already carry our seal.
//   sealora-pdf-worker stamp [--password-fd N]
//       stdin: the path, a newline, the seals as EncodeSeals writes them.
//       Answers with the stamped bytes.
//   sealora-pdf-worker page PAGE WIDTH HEIGHT PIXELS_PER_MM [widgets] [--password-fd N]
//       stdin: the path, a newline, the seal's own PDF. Writes the seal's
//       image, then the page's, each as PreviewFrame says. With
//       "widgets", the form fields' appearances (a signature's seal) are
//       drawn into the page first.
//   sealora-pdf-worker sign [--password-fd N]
//       stdin: the path, a newline, EncodeSignJob's bytes; the descriptor
//       holds the key's password or PIN. Answers with the signed bytes as
//       the stamp does.
//   sealora-pdf-worker verify
//       stdin: the path. Answers with EncodeSignatureRows's bytes.
//   sealora-pdf-worker tokens
//       stdin: "-". Answers with EncodeTokens's bytes.
//
// The password comes on the descriptor named, never on the command line or
// in the environment.

#include "seal_onto_pdf.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace sealora::pdfwindow {

inline constexpr char WorkerName[] = "sealora-pdf-worker";
// The descriptor the worker reads the password from.
inline constexpr int WorkerPasswordFd = 3;

// Each image of the page mode: this header, then `height` rows of `width`
// pixels in QImage::Format_ARGB32_Premultiplied, no padding.
inline constexpr quint32 PreviewFrameMagic = 0x56504c53; // "SLPV"
struct PreviewFrame {
    quint32 magic = PreviewFrameMagic;
    quint32 width = 0;
    quint32 height = 0;
};

// No preview image is larger than this a side, whatever the page's size: a
// poster of 5 m is still shown at a pixel a millimetre, anything larger
// smaller than that.
inline constexpr int MaxPreviewSide = 5000;
// The most a preview zooms in, in pixels a millimetre (about 200 dpi): a
// tiny page is shown small rather than blown up, and the seal with it.
inline constexpr double MaxPixelsPerMm = 8;

// The page mode's bounds. Reading and drawing a page of a normal document
// takes well under a second; a file that wants more is hostile or broken.
inline constexpr int PageCpuSeconds = 8;
inline constexpr int PageWallMilliseconds = 10000;
inline constexpr qint64 PageAddressSpaceBytes = qint64(1536) << 20;
// The outline mode's: qpdf reads no stream's content, so any file is read in
// a fraction of a second.
inline constexpr int OutlineCpuSeconds = 20;
inline constexpr int OutlineWallMilliseconds = 30000;
// Checking every signature of a file reads it whole and hashes it once a
// signature; the network is never asked.
inline constexpr int VerifyCpuSeconds = 60;
inline constexpr int VerifyWallMilliseconds = 90000;
// The path and the seal's own PDF, and the password.
inline constexpr qint64 MaxWorkerInput = qint64(16) << 20;
inline constexpr qint64 MaxPasswordBytes = 4096;

// The exit status of a worker that could not do its work for a reason of
// its own (a crash or a kill shows as a signal instead); a refusal of the
// file is an answer, with status 0.
inline constexpr int WorkerFailed = 2;

// The answer of the outline and stamp modes: a status line, then the
// message (a refusal) or the body. Locked: the file's permissions forbid
// the change and want the owner password.
struct WorkerAnswer {
    enum class Status { Ok, PasswordMissing, PasswordWrong, Refused, Locked };
    Status status = Status::Refused;
    QString message;
    QByteArray body;
};

QByteArray EncodeAnswer(const WorkerAnswer& answer);
// nullopt for anything that is no answer.
std::optional<WorkerAnswer> DecodeAnswer(QByteArray bytes);

// The refusal `error` as an answer, and back; PdfPasswordError and
// PdfLockedError are kept.
WorkerAnswer RefusalOf(const pdf::PdfStampError& error);
[[noreturn]] void ThrowRefusal(const WorkerAnswer& answer);

QByteArray EncodeOutline(const pdf::PdfOutline& outline);
// nullopt unless every page is readable and there is at least one.
std::optional<pdf::PdfOutline> DecodeOutline(const QByteArray& body);

// The seals of a stamp, each a line "PAGES X FAR_X Y FAR_Y W H ACROSS SIZE"
// and then SIZE bytes of its own PDF: PAGES as PageListText writes it, the
// position's millimetres with 1 for an offset from the far edge, the seal's
// printed size, and ACROSS "-" or "EDGE,ODD,OFFSET,SHARE" (EDGE an
// AcrossEdge as a number).
QByteArray EncodeSeals(const std::vector<pdf::SealUse>& seals);
// nullopt unless there is at least one seal and every one is readable and
// within bounds.
std::optional<std::vector<pdf::SealUse>> DecodeSeals(const QByteArray& bytes);

QByteArray EncodeStamped(const pdf::StampedPdf& stamped);
std::optional<pdf::StampedPdf> DecodeStamped(QByteArray body);

} // namespace sealora::pdfwindow
