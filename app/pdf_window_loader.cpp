/*
 * Walks the candidate paths in order and takes the first library that both loads and exports the
 * entry point, keeping it in a static so that later calls return at once. A failed search is not
 * remembered, so the next call looks again.
 */
#include "pdf_window_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <memory>

namespace sealora {

QStringList PdfWindowLibraryPaths(const QString& executableFolder) {
    QStringList paths;
    const QString name = QString::fromLatin1(PdfWindowLibraryName);
    if (!executableFolder.isEmpty())
        paths << QDir::cleanPath(executableFolder + QStringLiteral("/../libexec/sealora/") + name);
#ifdef SEALORA_PDF_WINDOW_BUILD_DIR
    paths << QDir::cleanPath(QStringLiteral(SEALORA_PDF_WINDOW_BUILD_DIR "/") + name);
#endif
    // Both candidates can clean to one path, which would otherwise be tried twice.
    paths.removeDuplicates();
    return paths;
}

PdfWindowLibrary LoadPdfWindowLibrary() {
    static PdfWindowLibrary loaded;
    if (loaded.open)
        return loaded;
    PdfWindowLibrary result;
    // Stands when no candidate exists; a later load or symbol failure replaces it, so the last one
    // is reported. Only `open` tells success, as this text is not cleared then.
    result.problem = QStringLiteral("%1 がありません").arg(QLatin1String(PdfWindowLibraryName));
    for (const QString& path : PdfWindowLibraryPaths(QCoreApplication::applicationDirPath())) {
        if (!QFileInfo::exists(path))
            continue;
        // Never unloaded (destroying a QLibrary leaves the library loaded):
        // windows of it may outlive any caller.
        static std::unique_ptr<QLibrary> kept;
        auto* library = new QLibrary(path);
        if (!library->load()) {
            result.problem = library->errorString();
            delete library;
            continue;
        }
        result.open = reinterpret_cast<SealoraOpenPdfWindowFunction>(
            library->resolve(SealoraOpenPdfWindowSymbol));
        if (!result.open) {
            // Read before unload() and delete, while the text still describes the failed lookup.
            result.problem = library->errorString();
            library->unload();
            delete library;
            continue;
        }
        kept.reset(library);
        loaded = result;
        return loaded;
    }
    return result;
}

} // namespace sealora
