#include "window_font.h"

#include "seal_image.h"

#include <QStringList>

namespace sealora {

QFont WindowTextFont() {
    QFont font = WindowFont();
    font.setFamilies({QStringLiteral("Monapo"), font.family()});
    return font;
}

} // namespace sealora
