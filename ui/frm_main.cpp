#include "frm_main.h"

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

// No button is the default one, so Enter and Escape trigger nothing.
QPushButton* NewButton(QWidget* container, const char* name, const QString& caption,
                       QRect geometry) {
    auto* button = Place(new QPushButton(caption, container), name, geometry);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// The field's document keeps bare line feeds; the hosts file gets the system's line break
// where the user sees one.
std::u16string WithLineBreaks(QString text) {
    return text.replace(u'\n', QStringView(LineBreak).toString()).toStdU16String();
}

}  // namespace

frmMain::frmMain(QWidget* parent)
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
    Text1->setFocus();

    CentreOnScreen();
}

void frmMain::SetHostsPath(std::u16string path) {
    hostsPath_ = std::move(path);
}

void frmMain::SetWebPageOpener(WebPageOpener opener) {
    openWebPage_ = std::move(opener);
}

void frmMain::SetElevatedWriterPrograms(QString pkexec, QString writer) {
    elevatedWriter_->SetPrograms(std::move(pkexec), std::move(writer));
}

// Text3 lies below the client area and is never seen.
void frmMain::CreateControls() {
    Frame1 = Place(new QGroupBox(this), "Frame1", TwipsRect(120, 120, 7215, 1575));
    Frame1->setFocusPolicy(Qt::NoFocus);
    Frame1->setMouseTracking(true);
    Frame1->installEventFilter(this);

    Label1[0] =
        NewLabel(Frame1, "Label1(0)", QStringLiteral("域  名:"), TwipsRect(240, 300, 630, 180));
    Label1[1] =
        NewLabel(Frame1, "Label1(1)", QStringLiteral("IP地址:"), TwipsRect(3720, 300, 630, 180));
    Text1 = NewField(Frame1, "Text1", TwipsRect(960, 240, 2500, 315));
    Text2 = NewField(Frame1, "Text2", TwipsRect(4440, 240, 2500, 315));
    NameByCaption(Label1[0], Text1, QStringLiteral("域名"));
    NameByCaption(Label1[1], Text2, QStringLiteral("IP地址"));
    Command3 =
        NewButton(Frame1, "Command3", QStringLiteral("关闭"), TwipsRect(5595, 720, 1215, 375));
    Command2 =
        NewButton(Frame1, "Command2", QStringLiteral("增加域名"), TwipsRect(2040, 720, 1695, 375));
    Command1 =
        NewButton(Frame1, "Command1", QStringLiteral("初始化解析"), TwipsRect(240, 720, 1695, 375));

    Label2 = Place(new LinkLabel(QStringLiteral("站长常用工具"), Frame1), "Label2",
                   TwipsRect(5400, 1200, 1455, 255));
    Label2->setTextFormat(Qt::PlainText);
    QFont linkFont = SongFont();
    linkFont.setUnderline(true);
    Label2->setFont(linkFont);
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setAutoFillBackground(false);
    SetLinkColour(LinkStartColour);
    Label2->setMouseTracking(true);
    Label2->installEventFilter(this);

    Text3 = Place(new QPlainTextEdit(QString::fromStdU16String(StockHostsText()), this), "Text3",
                  TwipsRect(240, 2520, 6855, 1575));
    Text3->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text3->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text3->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text3->setTabChangesFocus(true);
    // Tab reaches the field though it is never seen: a screen reader says what typing there
    // changes.
    Text3->setAccessibleName(QStringLiteral("初始化解析写入的hosts文本"));
    Text3->setAccessibleDescription(
        QStringLiteral("点击“初始化解析”时，这段文字将写入hosts文件，替换其全部内容"));

    Command4 =
        NewButton(Frame1, "Command4", QStringLiteral("使用帮助"), TwipsRect(3840, 720, 1695, 375));

    connect(Command1, &QPushButton::clicked, this, &frmMain::Command1Click);
    connect(Command2, &QPushButton::clicked, this, &frmMain::Command2Click);
    connect(Command3, &QPushButton::clicked, this, &frmMain::Command3Click);
    connect(Command4, &QPushButton::clicked, this, &frmMain::Command4Click);
    connect(Label2, &LinkLabel::activated, this, &frmMain::Label2Click);
}

// The one place that sets the focus order; the layout test pins it.
void frmMain::SetFocusOrder() {
    QWidget* const order[] = {Text1, Text2, Command3, Command2, Command1, Text3, Command4};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        setTabOrder(order[i], order[i + 1]);
    }
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label2 && event->type() == QEvent::MouseMove) {
        Label2MouseMove();
        return true;
    }
    if (watched == Frame1 && event->type() == QEvent::MouseMove) {
        Frame1MouseMove();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The window manager adds its frame only once the window is shown; until then the window is
// centred without it, and once the frame is known, centred again with it, so that the frame's
// centre is the screen's.
void frmMain::CentreOnScreen() {
    const QRect frame = frameGeometry();
    if (isVisible() && frame != geometry()) {
        centredWithFrame_ = true;
    }
    QRect wanted(QPoint(), frame.size());
    wanted.moveCenter(screen()->availableGeometry().center());
    move(wanted.topLeft());
}

void frmMain::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (!centredWithFrame_ && isVisible() && frameGeometry() != geometry()) {
        CentreOnScreen();
    }
}

// The window system may give the window another size than its fixed one: Qt 6.8's Wayland
// platform takes whatever size the compositor asks for (weston 14 asks for larger ones while
// its resize or Qt's border is dragged), where Qt 6.4's kept the window within its minimum and
// maximum. Asking again for the fixed size gives the compositor a surface of that size.
void frmMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->size() != minimumSize()) {
        resize(minimumSize());
    }
}

// Some window managers put the frame around the window without moving it.
void frmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QTimer::singleShot(100, this, [this] {
        if (!centredWithFrame_) {
            CentreOnScreen();
        }
    });
}

void frmMain::mouseMoveEvent(QMouseEvent* /*event*/) {
    FormMouseMove();
}

void frmMain::SetLinkColour(QColor colour) {
    QPalette palette = Label2->palette();
    palette.setColor(QPalette::WindowText, colour);
    Label2->setPalette(palette);
}

// Writing the system's hosts file as the user fails for lack of rights; the privileged writer
// then makes the change, after the desktop asked for the password. A full disk, a read-only
// file system or a missing folder would fail for the writer too, and are shown as they are.
bool frmMain::ShouldAskForRights(const WriteError& error) const {
    return hostsPath_ == HostsFilePath && error.NeedsAdminRights();
}

void frmMain::WriteWithRights(const WriterRequest& request, const WriteError& error) {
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
                               }
                           });
}

// A failed reset is reported; success says nothing.
void frmMain::Command1Click() {
    const std::u16string text = WithLineBreaks(Text3->toPlainText());
    try {
        ResetHostsFile(text, hostsPath_);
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

void frmMain::Command2Click() {
    const std::u16string domain = Text1->text().toStdU16String();
    const std::u16string address = Text2->text().toStdU16String();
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
