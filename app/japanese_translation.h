#pragma once

class QApplication;

namespace sealora {

// Puts Qt's own Japanese texts in force (qtbase_ja from Qt's translations
// folder) and makes Japanese the default locale, whatever the system locale
// is: the file and colour dialogs, the edit boxes' context menus and the
// standard buttons then speak the program's language. The program's own
// captions are not translated and stay as they are. False when the
// translation could not be loaded; Qt's English texts stay in force then.
bool InstallJapaneseTranslation(QApplication& app);

} // namespace sealora
