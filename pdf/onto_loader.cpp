#include "onto_loader.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace sealora::pdf {

namespace {
// The open module, where a leak checker sees it is still in use.
QLibrary* keptLibrary = nullptr;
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
        if (!QFileInfo::exists(path))
            continue;
        result.missing = false;
        result.path = path;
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

} // namespace sealora::pdf
