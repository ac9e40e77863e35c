#pragma once

// Finds and opens libsealora_onto.so for sealora-render's --onto.

#include "onto_entry.h"

#include <QString>
#include <QStringList>

namespace sealora::pdf {

// Where the module is looked for, first match wins: libexec/sealora beside
// the executable's bin folder, where the package installs it (out of the
// folders the dynamic linker searches), then the executable's own folder,
// where the build tree has it.
QStringList OntoLibraryPaths(const QString& executableFolder);

struct OntoLibrary {
    SealoraStampOntoPdfFunction stamp = nullptr;
    // Why `stamp` is null: no module was found at all (`missing`), the one
    // found may not be read by this user (`denied`: the file or a folder on
    // its way forbids it), or it could not be opened (`loadError`, the
    // loader's English text).
    bool missing = true;
    bool denied = false;
    QString path;
    QString loadError;
};

// Opens the module; it stays loaded for the rest of the process.
OntoLibrary LoadOntoLibrary(const QString& executableFolder);

// Another entry point of the module LoadOntoLibrary opened (--sign's,
// --verify's); null before it, or when the module has none of that name.
void* OntoLibrarySymbol(const char* name);

} // namespace sealora::pdf
