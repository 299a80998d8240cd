#include <QApplication>
#include <QIcon>

#include "frm_main.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/globe.png")));

    torvane::frmMain window;
    window.show();
    return application.exec();
}
