#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QPlainTextEdit>
#include <QString>

#include "errors.h"
#include "frm_main.h"
#include "hosts_file.h"
#include "show_message.h"
#include "web_addresses.h"

namespace torvane {

namespace {

const QColor LinkHoverColour(255, 0, 0);
const QColor LinkRestColour(0, 0, 255);

bool IsClick(const QWidget* control, const QEvent* event) {
    if (event->type() != QEvent::MouseButtonRelease) {
        return false;
    }
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    return mouse->button() == Qt::LeftButton &&
           control->rect().contains(mouse->position().toPoint());
}

// The field's document keeps bare line feeds; the hosts file gets the CR LF that the user
// sees as line breaks.
std::u16string WithCrLf(QString text) {
    return text.replace(u'\n', QStringLiteral("\r\n")).toStdU16String();
}

}  // namespace

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label2 && event->type() == QEvent::MouseMove) {
        Label2MouseMove();
        return true;
    }
    if (watched == Label2 && IsClick(Label2, event)) {
        Label2Click();
        return true;
    }
    if (watched == Frame1 && event->type() == QEvent::MouseMove) {
        Frame1MouseMove();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmMain::mouseMoveEvent(QMouseEvent* /*event*/) {
    FormMouseMove();
}

void frmMain::SetLinkColour(QColor colour) {
    QPalette palette = Label2->palette();
    palette.setColor(QPalette::WindowText, colour);
    Label2->setPalette(palette);
}

// A failed reset is reported; success says nothing.
void frmMain::Command1Click() {
    try {
        ResetHostsFile(WithCrLf(Text3->toPlainText()), hostsPath_);
    } catch (const Error& error) {
        ShowError(error.Message());
    }
}

void frmMain::Command2Click() {
    std::u16string message;
    try {
        message =
            AddMapping(Text1->text().toStdU16String(), Text2->text().toStdU16String(), hostsPath_);
    } catch (const Error& error) {
        ShowError(error.Message());
        return;
    }
    ShowMessage(message);
}

void frmMain::Command3Click() {
    close();
}

void frmMain::Command4Click() {
    openWebPage_(this, HelpPageUrl);
}

void frmMain::Label2Click() {
    openWebPage_(this, SiteHomeUrl);
}

// The pointer belongs to the window, so it stays the hand over a button or a field until
// the mouse next crosses the frame or the window's surface.
void frmMain::Label2MouseMove() {
    SetLinkColour(LinkHoverColour);
    setCursor(handPointer_);
}

void frmMain::Frame1MouseMove() {
    SetLinkColour(LinkRestColour);
    unsetCursor();
}

void frmMain::FormMouseMove() {
    Frame1MouseMove();
}

}  // namespace torvane
