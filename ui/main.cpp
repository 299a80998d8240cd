#include <QApplication>
#include <QIcon>

#include "frm_main.h"
#include "qt_platform.h"
#include "qt_translations.h"

int main(int argc, char* argv[]) {
    torvane::StartupPlatform platform;
    QApplication application(argc, argv);
    platform.Release();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/globe.png")));
    torvane::LoadQtTranslations(application);

    torvane::frmMain window;
    window.show();
    return application.exec();
}
