#pragma once

class QApplication;

namespace sealora {

// Puts Qt's own Japanese texts in force (qtbase_ja from Qt's translations
// folder), whatever the system locale is: the file and colour dialogs, the
// edit boxes' context menus and the standard buttons then speak the program's
// language. The program's own captions are not translated and stay as they
// are. (The sizes and dates in the file dialogs' lists follow the system
// locale all the same: Qt formats them with QLocale::system().) False when
// the translation could not be loaded; Qt's English texts stay in force then.
bool InstallJapaneseTranslation(QApplication& app);

} // namespace sealora
