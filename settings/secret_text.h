#pragma once

// Passwords are overwritten where they lie once they are no longer needed:
// freeing the memory leaves the characters in it, for a core dump or a
// later reader of the heap to find.

#include <QByteArray>
#include <QString>

#include <cstring>

namespace sealora {

// Overwrites the characters of `text` in place, in every copy that shares
// them (a widget's own text included), then empties it. Texts that live in
// the program's read-only data are only emptied.
inline void WipeText(QString& text) {
    if (!text.isEmpty() && text.data_ptr().d_ptr())
        explicit_bzero(const_cast<QChar*>(text.constData()), size_t(text.size()) * sizeof(QChar));
    text.clear();
}

inline void WipeBytes(QByteArray& bytes) {
    if (!bytes.isEmpty() && bytes.data_ptr().d_ptr())
        explicit_bzero(const_cast<char*>(bytes.constData()), size_t(bytes.size()));
    bytes.clear();
}

} // namespace sealora
