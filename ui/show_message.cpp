#include "show_message.h"

#include <QGridLayout>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QString>

namespace torvane {

namespace {

constexpr int MinimumBoxWidth = 200;

void ShowBox(std::u16string_view text, QMessageBox::Icon icon) {
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Velquist"));
    box.setText(QStringView(text).toString());
    box.setTextFormat(Qt::PlainText);
    box.setIcon(icon);
    box.setStandardButtons(QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);  // no sizing border on Windows
    // Plain "OK" as on Windows, without the picture some styles put on dialog buttons.
    box.button(QMessageBox::Ok)->setIcon(QIcon());
    // Qt sizes a short box to its text; the extra width leaves room for the caption next to
    // the title bar's buttons.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(MinimumBoxWidth, 0, QSizePolicy::Minimum), grid->rowCount(),
                      0, 1, grid->columnCount());
    }
    box.exec();
}

}  // namespace

void ShowMessage(std::u16string_view text) {
    ShowBox(text, QMessageBox::NoIcon);
}

void ShowError(std::u16string_view text) {
    ShowBox(text, QMessageBox::Critical);
}

}  // namespace torvane
