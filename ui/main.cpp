#include <QApplication>
#include <QIcon>
#include <QLocale>

#include "main_window.h"
#include "qt_platform.h"
#include "qt_translations.h"

int main(int argc, char* argv[]) {
    torvane::StartupPlatform platform;
    QApplication application(argc, argv);
    platform.Release();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/globe.png")));
    torvane::LoadQtTranslations(application);
    // The window's own words are Simplified Chinese whatever the desktop's language (Qt's
    // were chosen for the desktop's language above). Qt tells a screen reader the program's
    // locale (AT-SPI's GetLocale) from the default one; it has no way to tell the language of
    // a control's name.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));

    int status = 0;
    {
        torvane::MainWindow window;
        window.show();
        status = application.exec();
    }
    torvane::EndBeforeWaylandTeardown(status);
    return status;
}
