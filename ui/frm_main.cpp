#include "frm_main.h"

#include <iterator>
#include <limits>
#include <utility>

#include <QFont>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QString>

#include "hosts_constants.h"
#include "open_web_page.h"
#include "song_font.h"
#include "twips.h"

namespace torvane {

namespace {

// A fixed single border: close box and system menu, no minimise or maximise box.
constexpr Qt::WindowFlags FixedWindowFlags = Qt::Window | Qt::CustomizeWindowHint |
                                             Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                             Qt::WindowCloseButtonHint;

constexpr QPoint HandHotSpot(12, 3);

// The colour of the site link until the mouse first passes over the frame or the window.
const QColor LinkStartColour(0, 0, 192);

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

}  // namespace

frmMain::frmMain(QWidget* parent)
    : QWidget(parent, FixedWindowFlags),
      openWebPage_(OpenWebPage),
      handPointer_(QPixmap(QStringLiteral(":/icons/hand.png")), HandHotSpot.x(), HandHotSpot.y()) {
    setWindowTitle(QStringLiteral("Torvane"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/globe.png")));
    setFixedSize(TwipsToPixels(7485), TwipsToPixels(1875));
    setMouseTracking(true);

    CreateControls();
    SetFocusOrder();
    Text1->setFocus();

    move(screen()->availableGeometry().center() - rect().center());
}

void frmMain::SetHostsPath(std::u16string path) {
    hostsPath_ = std::move(path);
}

void frmMain::SetWebPageOpener(WebPageOpener opener) {
    openWebPage_ = std::move(opener);
}

// Created in focus order; Text3 lies below the client area and is never seen.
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
    Command3 =
        NewButton(Frame1, "Command3", QStringLiteral("关闭"), TwipsRect(5595, 720, 1215, 375));
    Command2 =
        NewButton(Frame1, "Command2", QStringLiteral("增加域名"), TwipsRect(2040, 720, 1695, 375));
    Command1 =
        NewButton(Frame1, "Command1", QStringLiteral("初始化解析"), TwipsRect(240, 720, 1695, 375));

    Label2 = NewLabel(Frame1, "Label2", QStringLiteral("站长常用工具"),
                      TwipsRect(5400, 1200, 1455, 255));
    QFont linkFont = SongFont();
    linkFont.setUnderline(true);
    Label2->setFont(linkFont);
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setAutoFillBackground(false);
    SetLinkColour(LinkStartColour);
    Label2->setMouseTracking(true);
    Label2->installEventFilter(this);

    Text3 = Place(new QPlainTextEdit(QStringView(DefaultHostsText).toString(), this), "Text3",
                  TwipsRect(240, 2520, 6855, 1575));
    Text3->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text3->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text3->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text3->setTabChangesFocus(true);

    Command4 =
        NewButton(Frame1, "Command4", QStringLiteral("使用帮助"), TwipsRect(3840, 720, 1695, 375));

    connect(Command1, &QPushButton::clicked, this, &frmMain::Command1Click);
    connect(Command2, &QPushButton::clicked, this, &frmMain::Command2Click);
    connect(Command3, &QPushButton::clicked, this, &frmMain::Command3Click);
    connect(Command4, &QPushButton::clicked, this, &frmMain::Command4Click);
}

void frmMain::SetFocusOrder() {
    QWidget* const order[] = {Text1, Text2, Command3, Command2, Command1, Text3, Command4};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        setTabOrder(order[i], order[i + 1]);
    }
}

}  // namespace torvane
