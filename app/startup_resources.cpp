#include "startup_resources.h"

#include "japanese_translation.h"
#include "tform1.h"

#include <QApplication>
#include <QIcon>

namespace sealora {

void SetUpStartupResources(QApplication& app) {
    InstallJapaneseTranslation(app);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/sealora/io.github.sealora.Sealora.png")));
}

void SetUpAfterFirstFrame(TForm1& form, QApplication& app) {
    QObject::connect(&form, &TForm1::firstFrameShown, &app,
                     [&app] { SetUpStartupResources(app); }, Qt::SingleShotConnection);
}

} // namespace sealora
