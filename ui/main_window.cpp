#include "main_window.h"

#include <iterator>
#include <limits>
#include <utility>

#include <QEvent>
#include <QFont>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "accessibility.h"
#include "caption_names.h"
#include "code_page.h"
#include "errors.h"
#include "hosts_constants.h"
#include "hosts_file.h"
#include "line_break.h"
#include "link_label.h"
#include "open_web_page.h"
#include "return_key_filter.h"
#include "show_message.h"
#include "web_addresses.h"

namespace torvane {

namespace {

// A fixed single border: close box and system menu, no minimise or maximise box.
// On Windows Qt gives a window a sizing border unless it is told that the size is fixed.
constexpr Qt::WindowFlags FixedWindowFlags =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

constexpr QPoint HandHotSpot(12, 3);

// The site link starts in its own blue until the mouse first passes over the frame or the
// window; from then on it is red under the mouse and brighter blue elsewhere.
const QColor LinkStartColour(0, 0, 192);
const QColor LinkHoverColour(255, 0, 0);
const QColor LinkRestColour(0, 0, 255);

// The window's layout is given in twips; at 96 dots per inch 15 twips make one pixel.
// Qt's logical pixels keep that ratio on screens of any density.
constexpr int TwipsToPixels(int twips) {
    constexpr int twipsPerPixel = 15;
    return (2 * twips + twipsPerPixel) / (2 * twipsPerPixel);
}

constexpr QRect TwipsRect(int left, int top, int width, int height) {
    return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width),
                 TwipsToPixels(height));
}

// "宋体" at 10.5 pt, the font of the input fields and the site link. Where SimSun is not
// installed, a CJK font that has the glyphs stands in, so the texts never show boxes.
QFont SongFont() {
    QFont font;
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSizeF(10.5);
    return font;
}

template <typename Control>
Control* Place(Control* control, const char* name, QRect geometry) {
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(geometry);
    return control;
}

QLabel* NewLabel(QWidget* container, const char* name, const QString& caption, QRect geometry) {
    auto* label = Place(new QLabel(caption, container), name, geometry);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLineEdit* NewField(QWidget* container, const char* name, QRect geometry) {
    auto* field = Place(new QLineEdit(container), name, geometry);
    field->setMaxLength(std::numeric_limits<int>::max());
    field->setFont(SongFont());
    return field;
}

// No button is the default one, so Return in a field and Escape trigger nothing; Return on a
// button presses that button.
QPushButton* NewButton(QWidget* container, const char* name, const QString& caption,
                       QRect geometry) {
    auto* button = Place(new QPushButton(caption, container), name, geometry);
    button->setAutoDefault(false);
    button->setDefault(false);
    button->installEventFilter(new ReturnKeyFilter(button));
    return button;
}

// The field's document keeps bare line feeds; the hosts file gets the system's line break
// where the user sees one.
std::u16string WithLineBreaks(QString text) {
    return text.replace(u'\n', QStringView(LineBreak).toString()).toStdU16String();
}

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent, FixedWindowFlags),
      openWebPage_(OpenWebPage),
      elevatedWriter_(new ElevatedWriter(this)),
      handPointer_(QPixmap(QStringLiteral(":/icons/hand.png")), HandHotSpot.x(), HandHotSpot.y()) {
    // First: Qt keeps the first accessible interface that it makes for an object.
    InstallAccessibleInterfaces();
    setWindowTitle(QStringLiteral("Torvane"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/globe.png")));
    setFixedSize(TwipsToPixels(7485), TwipsToPixels(1875));
    setMouseTracking(true);

    CreateControls();
    SetFocusOrder();
    domainEdit_->setFocus();

    CentreOnScreen();
}

void MainWindow::SetHostsPath(std::u16string path) {
    hostsPath_ = std::move(path);
}

void MainWindow::SetWebPageOpener(WebPageOpener opener) {
    openWebPage_ = std::move(opener);
}

void MainWindow::SetElevatedWriterPrograms(QString pkexec, QString writer) {
    elevatedWriter_->SetPrograms(std::move(pkexec), std::move(writer));
}

// The hosts text field lies below the client area and is never seen.
void MainWindow::CreateControls() {
    frame_ = Place(new QGroupBox(this), "frame", TwipsRect(120, 120, 7215, 1575));
    frame_->setFocusPolicy(Qt::NoFocus);
    frame_->setMouseTracking(true);
    frame_->installEventFilter(this);

    domainLabel_ =
        NewLabel(frame_, "domainLabel", QStringLiteral("域  名:"), TwipsRect(240, 300, 630, 180));
    addressLabel_ =
        NewLabel(frame_, "addressLabel", QStringLiteral("IP地址:"), TwipsRect(3720, 300, 630, 180));
    domainEdit_ = NewField(frame_, "domainEdit", TwipsRect(960, 240, 2500, 315));
    addressEdit_ = NewField(frame_, "addressEdit", TwipsRect(4440, 240, 2500, 315));
    NameByCaption(domainLabel_, domainEdit_, QStringLiteral("域名"));
    NameByCaption(addressLabel_, addressEdit_, QStringLiteral("IP地址"));
    closeButton_ =
        NewButton(frame_, "closeButton", QStringLiteral("关闭"), TwipsRect(5595, 720, 1215, 375));
    addButton_ =
        NewButton(frame_, "addButton", QStringLiteral("增加域名"), TwipsRect(2040, 720, 1695, 375));
    resetButton_ = NewButton(frame_, "resetButton", QStringLiteral("初始化解析"),
                             TwipsRect(240, 720, 1695, 375));

    siteLink_ = Place(new LinkLabel(QStringLiteral("站长常用工具"), frame_), "siteLink",
                      TwipsRect(5400, 1200, 1455, 255));
    siteLink_->setTextFormat(Qt::PlainText);
    QFont linkFont = SongFont();
    linkFont.setUnderline(true);
    siteLink_->setFont(linkFont);
    siteLink_->setAlignment(Qt::AlignCenter);
    siteLink_->setAutoFillBackground(false);
    SetLinkColour(LinkStartColour);
    siteLink_->setMouseTracking(true);
    siteLink_->installEventFilter(this);

    stockHostsEdit_ = Place(new QPlainTextEdit(QString::fromStdU16String(StockHostsText()), this),
                            "stockHostsEdit", TwipsRect(240, 2520, 6855, 1575));
    stockHostsEdit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    stockHostsEdit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    stockHostsEdit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    stockHostsEdit_->setTabChangesFocus(true);
    // Tab reaches the field though it is never seen: a screen reader says what typing there
    // changes.
    stockHostsEdit_->setAccessibleName(QStringLiteral("初始化解析写入的hosts文本"));
    stockHostsEdit_->setAccessibleDescription(
        QStringLiteral("点击“初始化解析”时，这段文字将写入hosts文件，替换其全部内容"));

    helpButton_ = NewButton(frame_, "helpButton", QStringLiteral("使用帮助"),
                            TwipsRect(3840, 720, 1695, 375));

    connect(resetButton_, &QPushButton::clicked, this, &MainWindow::ResetClicked);
    connect(addButton_, &QPushButton::clicked, this, &MainWindow::AddClicked);
    connect(closeButton_, &QPushButton::clicked, this, &MainWindow::CloseClicked);
    connect(helpButton_, &QPushButton::clicked, this, &MainWindow::HelpClicked);
    connect(siteLink_, &LinkLabel::activated, this, &MainWindow::SiteLinkActivated);
}

// The one place that sets the focus order; the layout test pins it.
void MainWindow::SetFocusOrder() {
    QWidget* const order[] = {domainEdit_,  addressEdit_,    closeButton_, addButton_,
                              resetButton_, stockHostsEdit_, helpButton_};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        setTabOrder(order[i], order[i + 1]);
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == siteLink_ && event->type() == QEvent::MouseMove) {
        PointerOverSiteLink();
        return true;
    }
    if (watched == frame_ && event->type() == QEvent::MouseMove) {
        PointerOffSiteLink();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The window manager adds its frame only once the window is shown; until then the window is
// centred without it, and once the frame is known, centred again with it, so that the frame's
// centre is the screen's.
void MainWindow::CentreOnScreen() {
    const QRect frame = frameGeometry();
    if (isVisible() && frame != geometry()) {
        centredWithFrame_ = true;
    }
    QRect wanted(QPoint(), frame.size());
    wanted.moveCenter(screen()->availableGeometry().center());
    move(wanted.topLeft());
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (!centredWithFrame_ && isVisible() && frameGeometry() != geometry()) {
        CentreOnScreen();
    }
}

// The window system may give the window another size than its fixed one: Qt 6.8's Wayland
// platform takes whatever size the compositor asks for (weston 14 asks for larger ones while
// its resize or Qt's border is dragged), where Qt 6.4's kept the window within its minimum and
// maximum. Asking again for the fixed size gives the compositor a surface of that size.
void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->size() != minimumSize()) {
        resize(minimumSize());
    }
}

// Some window managers put the frame around the window without moving it.
void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QTimer::singleShot(100, this, [this] {
        if (!centredWithFrame_) {
            CentreOnScreen();
        }
    });
}

void MainWindow::mouseMoveEvent(QMouseEvent* /*event*/) {
    PointerOffSiteLink();
}

void MainWindow::SetLinkColour(QColor colour) {
    QPalette palette = siteLink_->palette();
    palette.setColor(QPalette::WindowText, colour);
    siteLink_->setPalette(palette);
}

// Writing the system's hosts file as the user fails for lack of rights; the privileged writer
// then makes the change, after the desktop asked for the password. A full disk, a read-only
// file system or a missing folder would fail for the writer too, and are shown as they are.
bool MainWindow::ShouldAskForRights(const WriteError& error) const {
    return hostsPath_ == HostsFilePath && error.NeedsAdminRights();
}

void MainWindow::WriteWithRights(const WriterRequest& request, const WriteError& error) {
    QWidget* focused = focusWidget();
    setEnabled(false);  // as under a message box: no input until the writer answered
    elevatedWriter_->Start(request, error.Message(),
                           [this, focused](const ElevatedOutcome& outcome) {
                               setEnabled(true);
                               if (focused != nullptr) {
                                   focused->setFocus();
                               }
                               if (outcome.kind == ElevatedOutcome::Kind::Error) {
                                   ShowError(outcome.text);
                               } else if (!outcome.text.empty()) {
                                   ShowMessage(outcome.text);
                               } else if (!outcome.note.empty()) {
                                   ShowMessage(outcome.note);  // the history's, after a reset
                               }
                           });
}

// A failed reset is reported; success says nothing, unless the history has something to say.
void MainWindow::ResetClicked() {
    const std::u16string text = WithLineBreaks(stockHostsEdit_->toPlainText());
    try {
        if (const std::u16string note = ResetHostsFile(text, hostsPath_); !note.empty()) {
            ShowMessage(note);
        }
    } catch (const WriteError& error) {
        if (ShouldAskForRights(error)) {
            WriteWithRights(ResetRequest{ToUtf8(text)}, error);
        } else {
            ShowError(error.Message());
        }
    } catch (const Error& error) {
        ShowError(error.Message());
    }
}

void MainWindow::AddClicked() {
    const std::u16string domain = domainEdit_->text().toStdU16String();
    const std::u16string address = addressEdit_->text().toStdU16String();
    std::u16string message;
    try {
        message = AddMapping(domain, address, hostsPath_);
    } catch (const WriteError& error) {
        if (ShouldAskForRights(error)) {
            WriteWithRights(AddRequest{ToUtf8(domain), ToUtf8(address)}, error);
        } else {
            ShowError(error.Message());
        }
        return;
    } catch (const Error& error) {
        ShowError(error.Message());
        return;
    }
    ShowMessage(message);
}

void MainWindow::CloseClicked() {
    close();
}

void MainWindow::HelpClicked() {
    openWebPage_(this, HelpPageUrl);
}

void MainWindow::SiteLinkActivated() {
    openWebPage_(this, SiteHomeUrl);
}

// The pointer belongs to the window, so it stays the hand over a button or a field until
// the mouse next crosses the frame or the window's surface.
void MainWindow::PointerOverSiteLink() {
    SetLinkColour(LinkHoverColour);
    setCursor(handPointer_);
}

void MainWindow::PointerOffSiteLink() {
    SetLinkColour(LinkRestColour);
    unsetCursor();
}

}  // namespace torvane
