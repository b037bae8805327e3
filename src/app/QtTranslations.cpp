#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QList>
#include <QTranslator>

QTranslator* installQtTranslations(const QLocale& systemLocale) {
    // The program's own texts are Chinese whatever the system speaks; Qt's follow them so that
    // no dialog mixes two languages. Qt ships Chinese for China and for Taiwan only.
    QList<QLocale> candidates;
    if (systemLocale.language() == QLocale::Chinese) {
        candidates << systemLocale;
        if (systemLocale.script() == QLocale::TraditionalHanScript)
            candidates << QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan);
    }
    candidates << QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);

    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(QCoreApplication::instance());
    for (const QLocale& locale : candidates)
        if (translator->load(locale, "qtbase", "_", folder)) {
            QCoreApplication::installTranslator(translator);
            return translator;
        }
    delete translator;
    return nullptr;
}
