#pragma once

#include <QLocale>

class QTranslator;

// Installs Qt's own texts (message box buttons, file dialogs, editing menus) in Chinese, as the
// program's are: in the system's variant of Chinese where Qt ships one, else Simplified Chinese.
// Returns the installed translator, owned by the application, or null when Qt's translations
// are not installed.
QTranslator* installQtTranslations(const QLocale& systemLocale);
