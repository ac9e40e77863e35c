#include "window_font.h"

#include "font_file.h"
#include "seal_image.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>

#include <fontconfig/fontconfig.h>

namespace sealora {

namespace {

// The file fontconfig holds for `family`, when it is a single face.
QString InstalledFontFile(const char* family) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    QString file;
    for (int i = 0; fonts && i < fonts->nfont && file.isEmpty(); ++i) {
        FcChar8* path = nullptr;
        int index = 0;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &path) == FcResultMatch &&
            (FcPatternGetInteger(fonts->fonts[i], FC_INDEX, 0, &index) != FcResultMatch ||
             index == 0))
            file = QFile::decodeName(reinterpret_cast<const char*>(path));
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return file;
}

bool IsBlank(char32_t c) {
    const QChar::Category category = QChar::category(c);
    return QChar::isSpace(c) || category == QChar::Other_Control || category == QChar::Other_Format;
}

// Monapo, without the characters it cannot show: those of its glyphs that
// are empty (Ⅰ to Ⅻ and the other NEC signs among them), and the full stop,
// which reaches below the baseline at 12 px and reads as a comma. Text set in
// it takes those characters from the next face of the family list. Empty
// when Monapo is not installed or its file cannot be read.
QString MendedMonapo() {
    static const QString family = [] {
        const QString path = InstalledFontFile("Monapo");
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
            return QString();
        const std::optional<QByteArray> mended = FontWithoutCharacters(
            file.readAll(),
            [](char32_t c, bool empty) { return (empty && !IsBlank(c)) || c == U'.'; },
            QStringLiteral("Sealora Monapo"));
        if (!mended)
            return QString();
        const int id = QFontDatabase::addApplicationFontFromData(*mended);
        return id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
    }();
    return family;
}

} // namespace

QFont FirstFrameTextFont() {
    QFont font = WindowFont();
    font.setFamilies({QStringLiteral("Monapo"), font.family()});
    return font;
}

QFont WindowTextFont() {
    QFont font = WindowFont();
    if (const QString monapo = MendedMonapo(); !monapo.isEmpty())
        font.setFamilies({monapo, font.family()});
    return font;
}

} // namespace sealora
