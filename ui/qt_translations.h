#pragma once

#include <QLocale>
#include <QString>

class QCoreApplication;

namespace torvane {

// Installs Qt's own translation for the language of `locale` (qtbase_<language>.qm), so that
// what Qt draws itself, such as the OK button of a message box (确定) or a text field's menu,
// speaks the desktop's language. The window's own texts are Chinese whatever the language.
// Returns whether a translation was found; without one Qt speaks English.
bool LoadQtTranslations(QCoreApplication& application, const QLocale& locale = QLocale());

// Where Qt's translations are: Qt's own folder on Linux (Debian's qt6-translations-l10n),
// the folder "translations" beside the program on Windows, where the program ships its own.
QString QtTranslationsFolder();

}  // namespace torvane
