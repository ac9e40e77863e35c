#pragma once

class QApplication;

namespace sealora {

// Puts Qt's own Japanese texts in force (qtbase_ja from Qt's translations
// folder), whatever the system locale is: the file and colour dialogs, the
// edit boxes' context menus and the standard buttons then speak the program's
// language. The program's own captions are not translated and stay as they
// are. (Qt writes the sizes and dates in the file dialogs' lists with
// QLocale::system(), which no translation changes: QtDialogs puts a model of
// its own in front of the list for them.) False when
// the translation could not be loaded; Qt's English texts stay in force then.
bool InstallJapaneseTranslation(QApplication& app);

} // namespace sealora
