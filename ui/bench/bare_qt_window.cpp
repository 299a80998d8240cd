// What a Qt window that shows text costs at the least, to measure the window's start against: a
// top-level widget of the window's title and size with one of its captions. Without any text
// Qt never sets up its fonts (fontconfig), which costs more than all the rest of a window, so a
// window without text would measure that set-up instead of the window.

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Torvane"));
    window.setFixedSize(499, 125);
    auto* caption = new QLabel(QStringLiteral("域  名:"), &window);
    caption->move(8, 16);
    window.show();
    return application.exec();
}
