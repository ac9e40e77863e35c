#pragma once

// What the PDF window and its preview worker (sealora-pdf-preview) agree on:
// the images the worker sends back and the bounds both keep to.

#include <QtGlobal>

namespace sealora::pdfwindow {

inline constexpr char PreviewWorkerName[] = "sealora-pdf-preview";

// Each image on the worker's standard output: this header, then `height`
// rows of `width` pixels in QImage::Format_ARGB32_Premultiplied, no padding.
inline constexpr quint32 PreviewFrameMagic = 0x56504c53; // "SLPV"
struct PreviewFrame {
    quint32 magic = PreviewFrameMagic;
    quint32 width = 0;
    quint32 height = 0;
};

// No preview image is larger than this a side, whatever the page's size.
inline constexpr int MaxPreviewSide = 4096;
// The most a preview zooms in, in pixels a millimetre (about 200 dpi): a
// tiny page is shown small rather than blown up, and the seal with it.
inline constexpr double MaxPixelsPerMm = 8;

inline constexpr double PointsPerMm = 72.0 / 25.4;

// The worker's bounds. Reading and drawing a page takes well under a second
// of a normal document; a file that wants more is hostile or broken.
inline constexpr int WorkerCpuSeconds = 8;
inline constexpr int WorkerWallMilliseconds = 10000;
inline constexpr qint64 WorkerAddressSpaceBytes = qint64(1536) << 20;
// The path and the seal's own PDF, and the password.
inline constexpr qint64 MaxWorkerInput = qint64(16) << 20;
inline constexpr qint64 MaxPasswordBytes = 4096;

// The exit status of a worker that could not draw (a crash or a kill shows as
// a signal instead).
inline constexpr int WorkerFailed = 2;

} // namespace sealora::pdfwindow
