#include "onto_loader.h"

#include <QDir>
#include <QFile>
#include <QLibrary>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace sealora::pdf {

namespace {
// The open module, where a leak checker sees it is still in use.
QLibrary* keptLibrary = nullptr;

enum class Presence { Missing, Denied, Readable };

// A module behind a folder this user may not search, or in a file it may not
// read, is there all the same: denied, not missing.
Presence Probe(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0)
        return errno == EACCES ? Presence::Denied : Presence::Missing;
    return ::access(native.constData(), R_OK) == 0 ? Presence::Readable : Presence::Denied;
}
} // namespace

QStringList OntoLibraryPaths(const QString& executableFolder) {
    QStringList paths;
    if (executableFolder.isEmpty())
        return paths;
    const QString name = QString::fromLatin1(OntoLibraryName);
    paths << QDir::cleanPath(executableFolder + QStringLiteral("/../libexec/sealora/") + name)
          << QDir::cleanPath(executableFolder + u'/' + name);
    paths.removeDuplicates();
    return paths;
}

OntoLibrary LoadOntoLibrary(const QString& executableFolder) {
    OntoLibrary result;
    for (const QString& path : OntoLibraryPaths(executableFolder)) {
        const Presence presence = Probe(path);
        if (presence == Presence::Missing)
            continue;
        result.missing = false;
        result.path = path;
        result.denied = presence == Presence::Denied;
        result.loadError.clear();
        if (result.denied)
            continue;
        // Never unloaded, and its handle kept reachable: the bytes and
        // messages the module hands back are freed after the call, with code
        // of the module's own.
        auto* library = new QLibrary(path);
        if (!library->load()) {
            result.loadError = library->errorString();
            delete library;
            continue;
        }
        result.stamp = reinterpret_cast<SealoraStampOntoPdfFunction>(
            library->resolve(SealoraStampOntoPdfSymbol));
        if (result.stamp) {
            keptLibrary = library;
            return result;
        }
        result.loadError = library->errorString();
        library->unload();
        delete library;
    }
    return result;
}

void* OntoLibrarySymbol(const char* name) {
    return keptLibrary ? reinterpret_cast<void*>(keptLibrary->resolve(name)) : nullptr;
}

} // namespace sealora::pdf
