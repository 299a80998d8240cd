#include "qt_translations.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTranslator>

namespace torvane {

bool LoadQtTranslations(QCoreApplication& application, const QLocale& locale) {
    // The window's controls sit at fixed places and its texts are Chinese: a right-to-left
    // language's translation of Qt must not mirror them.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    auto* translator = new QTranslator(&application);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QtTranslationsFolder())) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace torvane
