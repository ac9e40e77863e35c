/*
 * Turns a list of candidate paths into the PDF window's entry function, or into a reason for the
 * user when none will do. LoadPdfWindowLibrary builds the list from the executable's folder, has
 * the candidates tried in order and remembers only a success.
 */
#include "pdf_window_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>

#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace sealora {

// An executable in /opt/app/bin gives /opt/app/libexec/sealora/ and the library's name; an empty
// folder is skipped, as it would give a path from the root.
QStringList PdfWindowLibraryPaths(const QString& executableFolder) {
    QStringList paths;
    const QString name = QString::fromLatin1(PdfWindowLibraryName);
    if (!executableFolder.isEmpty())
        paths << QDir::cleanPath(executableFolder + QStringLiteral("/../libexec/sealora/") + name);
#ifdef SEALORA_PDF_WINDOW_BUILD_DIR
    paths << QDir::cleanPath(QStringLiteral(SEALORA_PDF_WINDOW_BUILD_DIR "/") + name);
#endif
    paths.removeDuplicates();
    return paths;
}

PdfWindowLibrary LoadPdfWindowLibraryFrom(const QStringList& paths) {
    PdfWindowLibrary result;
    result.problem = QStringLiteral("%1 がありません").arg(QLatin1String(PdfWindowLibraryName));
    for (const QString& path : paths) {
        // A library behind a folder this user may not search, or in a file
        // it may not read, is there all the same.
        const QByteArray native = QFile::encodeName(path);
        struct stat info {};
        // EACCES goes on to the access check, which words it as a permission problem; other
        // failures leave `problem` untouched.
        if (::stat(native.constData(), &info) != 0 && errno != EACCES)
            continue;
        if (::access(native.constData(), R_OK) != 0) {
            result.problem = QStringLiteral("%1 を読む権限がありません").arg(path);
            continue;
        }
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
            result.problem = library->errorString();
            // Unloaded explicitly, since deleting the QLibrary alone would leave it in memory.
            library->unload();
            delete library;
            continue;
        }
        kept.reset(library);
        // Drops the reason left by an earlier candidate.
        result.problem.clear();
        return result;
    }
    return result;
}

// After a failure each call searches again, so a library put in place later is found without a
// restart.
PdfWindowLibrary LoadPdfWindowLibrary() {
    static PdfWindowLibrary loaded;
    if (!loaded.open)
        loaded =
            LoadPdfWindowLibraryFrom(PdfWindowLibraryPaths(QCoreApplication::applicationDirPath()));
    return loaded;
}

} // namespace sealora
