#pragma once

// An incremental update: objects appended after the unchanged bytes of a
// PDF, with their own cross-reference section and a trailer that points back
// at the previous one. Everything a signature covers stays as it was, byte
// for byte. qpdf parses the file and turns single objects into text; the
// file's layout around them is written here, since qpdf's writer always
// writes a whole new file.

#include <QByteArray>

#include <qpdf/QPDF.hh>

#include <functional>
#include <vector>

namespace sealora::pdf {

// `original` followed by the objects in `changed` and every indirect object
// they reach that the file did not have (streams with their data as it is,
// compressed or not), a cross-reference section of the same kind as the
// file's last one, and the trailer. `pdf` was read from `original`, is not
// encrypted, and needed no repair. Throws std::runtime_error when the end of
// the file does not say where its cross-reference section is.
QByteArray AppendIncrementalUpdate(QPDF& pdf, const QByteArray& original,
                                   const std::vector<QPDFObjectHandle>& changed);

// Up to `length` bytes of the original file from `offset`: fewer only at
// its end.
using ReadOriginal = std::function<QByteArray(qint64 offset, qint64 length)>;

// The same update alone, what goes after the `originalSize` bytes of the
// file, of which only its end and its last cross-reference section's start
// are read, so that a large file need not be held in memory.
QByteArray IncrementalUpdate(QPDF& pdf, qint64 originalSize, const ReadOriginal& read,
                             const std::vector<QPDFObjectHandle>& changed);

} // namespace sealora::pdf
