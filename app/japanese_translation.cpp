/*
 * Loads Qt's Japanese catalogue into a translator parented to the application, since installing it
 * does not transfer ownership, and deletes it when either step fails.
 */
#include "japanese_translation.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace sealora {

bool InstallJapaneseTranslation(QApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_ja"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

} // namespace sealora
