// The window's frame, its controls' places, texts and fonts, and the keyboard.

#include <memory>
#include <vector>

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include "hosts_constants.h"
#include "main_window.h"
#include "message_box_catcher.h"
#include "window_fixture.h"

using torvane::testsupport::MessageBoxCatcher;

namespace {

QString TextOf(const QWidget* control) {
    if (auto* label = qobject_cast<const QLabel*>(control)) {
        return label->text();
    }
    if (auto* field = qobject_cast<const QLineEdit*>(control)) {
        return field->text();
    }
    if (auto* button = qobject_cast<const QAbstractButton*>(control)) {
        return button->text();
    }
    if (auto* frame = qobject_cast<const QGroupBox*>(control)) {
        return frame->title();
    }
    if (auto* area = qobject_cast<const QPlainTextEdit*>(control)) {
        return area->toPlainText();
    }
    return QStringLiteral("<unknown control>");
}

// The document of a multi-line field holds line feeds where the Windows hosts text has CR LF.
QString StockHostsTextAsShown() {
    return QString::fromStdU16String(torvane::StockHostsText())
        .replace(QStringLiteral("\r\n"), "\n");
}

}  // namespace

class MainWindowLayoutTest : public torvane::testsupport::WindowFixture {
    Q_OBJECT

  private slots:
    void windowIsFixedTitledAndCentred();
    void windowKeepsItsSizeWhenTheWindowSystemResizesIt();
    void controlsSitWhereTheLayoutPutsThem_data();
    void controlsSitWhereTheLayoutPutsThem();
    void fieldsAndLinkUseSongFontWithGlyphs();
    void focusStartsInDomainField();
    void tabMovesFocusInOrder_data();
    void tabMovesFocusInOrder();
    void keysPressOnlyAFocusedButton_data();
    void keysPressOnlyAFocusedButton();
    void returnPressesOnceHoweverItsKeyEventsCome_data();
    void returnPressesOnceHoweverItsKeyEventsCome();
};

void MainWindowLayoutTest::windowIsFixedTitledAndCentred() {
    torvane::MainWindow& window = *window_;
    QCOMPARE(window.windowTitle(), QStringLiteral("Torvane"));
    QCOMPARE(window.windowHandle()->title(), QStringLiteral("Torvane"));
    QCOMPARE(window.size(), QSize(499, 125));
    QCOMPARE(window.minimumSize(), QSize(499, 125));
    QCOMPARE(window.maximumSize(), QSize(499, 125));
    // The window keeps its globe of 32 x 32 pixels in 16 colours; only the program file's icon
    // (resources/globe.ico) has the larger, finer pictures.
    QCOMPARE(window.windowIcon().availableSizes(), QList<QSize>{QSize(32, 32)});
    const QImage globe = window.windowIcon().pixmap(QSize(32, 32)).toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < globe.height(); ++y) {
        for (int x = 0; x < globe.width(); ++x) {
            if (qAlpha(globe.pixel(x, y)) != 0) {
                colours.insert(globe.pixel(x, y));
            }
        }
    }
    QVERIFY2(colours.size() <= 16, qPrintable(QString::number(colours.size())));

    const Qt::WindowFlags flags = window.windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Window);
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

    // The frame is not known before the window is shown, so the client area may sit off
    // centre by the frame's own width.
    const QPoint offCentre =
        window.geometry().center() - window.screen()->availableGeometry().center();
    const QMargins frame(window.geometry().left() - window.frameGeometry().left(),
                         window.geometry().top() - window.frameGeometry().top(),
                         window.frameGeometry().right() - window.geometry().right(),
                         window.frameGeometry().bottom() - window.geometry().bottom());
    QVERIFY2(qAbs(offCentre.x()) <= frame.left() + frame.right() + 1 &&
                 qAbs(offCentre.y()) <= frame.top() + frame.bottom() + 1,
             qPrintable(QStringLiteral("off by %1,%2").arg(offCentre.x()).arg(offCentre.y())));
}

// A compositor may give the window another size than its fixed one: weston 14 does while its
// resize is dragged, and Qt 6.8's Wayland platform, unlike Qt 6.4's, takes it as it comes. The
// window takes its own size again. Twice: the centring shortly after the window shows also
// gives it its size, once.
void MainWindowLayoutTest::windowKeepsItsSizeWhenTheWindowSystemResizesIt() {
    QWindow* handle = window_->windowHandle();
    QVERIFY(handle != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(handle));
    for (int attempt = 1; attempt <= 2; ++attempt) {
        QSignalSpy widths(handle, &QWindow::widthChanged);
        handle->resize(QSize(605, 208));  // through the platform, as a compositor's size arrives
        QVERIFY2(QTest::qWaitFor([&] {
                     return widths.size() >= 2 && handle->size() == QSize(499, 125) &&
                            window_->size() == QSize(499, 125);
                 }),
                 qPrintable(QStringLiteral("resize %1: the window is %2x%3")
                                .arg(attempt)
                                .arg(window_->width())
                                .arg(window_->height())));
        QCOMPARE(widths.first().first().toInt(), 605);
    }
}

void MainWindowLayoutTest::controlsSitWhereTheLayoutPutsThem_data() {
    QTest::addColumn<QString>("container");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");

    const QString window = QStringLiteral("window");
    const QString frame = QStringLiteral("frame");
    QTest::newRow("frame") << window << QRect(8, 8, 481, 105) << QString();
    QTest::newRow("domainLabel") << frame << QRect(16, 20, 42, 12) << QStringLiteral("域  名:");
    QTest::newRow("addressLabel") << frame << QRect(248, 20, 42, 12) << QStringLiteral("IP地址:");
    QTest::newRow("domainEdit") << frame << QRect(64, 16, 167, 21) << QString();
    QTest::newRow("addressEdit") << frame << QRect(296, 16, 167, 21) << QString();
    QTest::newRow("closeButton") << frame << QRect(373, 48, 81, 25) << QStringLiteral("关闭");
    QTest::newRow("addButton") << frame << QRect(136, 48, 113, 25) << QStringLiteral("增加域名");
    QTest::newRow("resetButton") << frame << QRect(16, 48, 113, 25) << QStringLiteral("初始化解析");
    QTest::newRow("siteLink") << frame << QRect(360, 80, 97, 17) << QStringLiteral("站长常用工具");
    QTest::newRow("stockHostsEdit")
        << window << QRect(16, 168, 457, 105) << StockHostsTextAsShown();
    QTest::newRow("helpButton") << frame << QRect(256, 48, 113, 25) << QStringLiteral("使用帮助");
}

void MainWindowLayoutTest::controlsSitWhereTheLayoutPutsThem() {
    QFETCH(QString, container);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    const auto* control = Find<QWidget>(QTest::currentDataTag());
    QVERIFY(control != nullptr);
    const QWidget* expectedParent =
        container == QStringLiteral("window") ? window_.get() : Find<QWidget>("frame");
    QCOMPARE(control->parentWidget(), expectedParent);
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(TextOf(control), text);
    QVERIFY(control->isVisible());
    QVERIFY(control->isEnabled());
}

void MainWindowLayoutTest::fieldsAndLinkUseSongFontWithGlyphs() {
    const QString chinese = QStringLiteral("域名站长常用工具增加");
    for (const char* name : {"domainEdit", "addressEdit", "siteLink"}) {
        const auto* control = Find<QWidget>(name);
        QVERIFY(control != nullptr);
        const QFont font = control->font();
        QCOMPARE(font.families().value(0), QStringLiteral("宋体"));
        QCOMPARE(font.pointSizeF(), 10.5);
        const QFontMetrics metrics(font);
        for (const QChar character : chinese) {
            QVERIFY2(metrics.inFont(character),
                     qPrintable(QStringLiteral("%1 lacks %2").arg(name).arg(character)));
        }
    }

    const auto* link = Find<QLabel>("siteLink");
    QVERIFY(link->font().underline());
    QCOMPARE(link->alignment(), Qt::AlignCenter);
    QVERIFY(!link->autoFillBackground());
    QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 192));

    for (const char* name : {"domainLabel", "addressLabel", "resetButton", "addButton",
                             "closeButton", "helpButton", "frame"}) {
        QVERIFY2(!Find<QWidget>(name)->testAttribute(Qt::WA_SetFont), name);
    }
}

void MainWindowLayoutTest::focusStartsInDomainField() {
    QCOMPARE(QApplication::focusWidget(), Find<QWidget>("domainEdit"));
}

void MainWindowLayoutTest::tabMovesFocusInOrder_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<QString>("to");

    const QStringList order = {"domainEdit",  "addressEdit",    "closeButton", "addButton",
                               "resetButton", "stockHostsEdit", "helpButton"};
    for (qsizetype i = 0; i < order.size(); ++i) {
        const QString& next = order[(i + 1) % order.size()];
        QTest::addRow("Tab from %s", qPrintable(order[i])) << order[i] << false << next;
        QTest::addRow("Shift+Tab from %s", qPrintable(next)) << next << true << order[i];
    }
}

void MainWindowLayoutTest::tabMovesFocusInOrder() {
    QFETCH(QString, from);
    QFETCH(bool, backwards);
    QFETCH(QString, to);

    auto* start = Find<QWidget>(qPrintable(from));
    start->setFocus(Qt::OtherFocusReason);
    QCOMPARE(QApplication::focusWidget(), start);

    if (backwards) {
        QTest::keyClick(start, Qt::Key_Backtab, Qt::ShiftModifier);
    } else {
        QTest::keyClick(start, Qt::Key_Tab);
    }

    QCOMPARE(QApplication::focusWidget(), Find<QWidget>(qPrintable(to)));
    QCOMPARE(Find<QPlainTextEdit>("stockHostsEdit")->toPlainText(), StockHostsTextAsShown());
}

void MainWindowLayoutTest::keysPressOnlyAFocusedButton_data() {
    QTest::addColumn<QString>("focused");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("presses");

    struct Key {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Key returnKey{"Return", Qt::Key_Return, Qt::NoModifier};
    const Key enterKey{"Enter", Qt::Key_Enter, Qt::KeypadModifier};
    const Key escapeKey{"Escape", Qt::Key_Escape, Qt::NoModifier};
    const auto addRow = [](const char* control, const Key& key, bool presses) {
        QTest::addRow("%s on %s", key.name, control)
            << QString::fromLatin1(control) << int(key.key) << int(key.modifiers) << presses;
    };
    for (const char* button : {"resetButton", "addButton", "closeButton", "helpButton"}) {
        addRow(button, returnKey, true);
        addRow(button, enterKey, true);
        addRow(button, escapeKey, false);
    }
    for (const char* field : {"domainEdit", "addressEdit", "stockHostsEdit"}) {
        for (const Key& key : {returnKey, enterKey, escapeKey}) {
            addRow(field, key, false);
        }
    }
}

// Return and Enter press the focused button once, as a click does; in a field, and Escape
// anywhere, keys press nothing. A press is over when the button is up again and each of its
// presses has been released.
void MainWindowLayoutTest::keysPressOnlyAFocusedButton() {
    QFETCH(QString, focused);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, presses);
    QTest::keyClicks(Find<QLineEdit>("domainEdit"), QStringLiteral("abc.test"));
    QTest::keyClicks(Find<QLineEdit>("addressEdit"), QStringLiteral("127.0.0.1"));
    auto* control = Find<QWidget>(qPrintable(focused));
    control->setFocus(Qt::OtherFocusReason);

    struct ButtonSpies {
        QAbstractButton* button;
        std::unique_ptr<QSignalSpy> pressed;
        std::unique_ptr<QSignalSpy> released;
        std::unique_ptr<QSignalSpy> clicked;
    };
    std::vector<ButtonSpies> buttons;
    for (const char* name : {"resetButton", "addButton", "closeButton", "helpButton"}) {
        auto* button = Find<QAbstractButton>(name);
        buttons.push_back({button, std::make_unique<QSignalSpy>(button, &QAbstractButton::pressed),
                           std::make_unique<QSignalSpy>(button, &QAbstractButton::released),
                           std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked)});
    }
    const auto pressOver = [](const ButtonSpies& spies) {
        return !spies.pressed->isEmpty() && spies.released->size() == spies.pressed->size() &&
               !spies.button->isDown();
    };

    MessageBoxCatcher catcher;
    QTest::keyClick(control, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCoreApplication::processEvents();

    for (const ButtonSpies& spies : buttons) {
        const QString name = spies.button->objectName();
        if (presses && spies.button == control) {
            QVERIFY2(QTest::qWaitFor([&] { return pressOver(spies); }), qPrintable(name));
            QCOMPARE(spies.clicked->size(), 1);
        } else {
            QVERIFY2(spies.pressed->isEmpty() && !spies.button->isDown(), qPrintable(name));
            QVERIFY2(spies.clicked->isEmpty(), qPrintable(name));
        }
    }
    if (!presses) {
        QVERIFY(!QFile::exists(hostsPath_));
        QVERIFY(catcher.Boxes().empty());
        QVERIFY(window_->isVisible());
        QVERIFY(opened_.empty());
        QCOMPARE(Find<QLineEdit>("domainEdit")->text(), QStringLiteral("abc.test"));
        QCOMPARE(Find<QLineEdit>("addressEdit")->text(), QStringLiteral("127.0.0.1"));
    }
}

void MainWindowLayoutTest::returnPressesOnceHoweverItsKeyEventsCome_data() {
    QTest::addColumn<QString>("events");
    QTest::newRow("held: repeats between its press and its release") << QStringLiteral("P rp rp R");
    // Qt for Windows never saw the release of the Return that closed the box.
    QTest::newRow("the first after a box that Return closed, reported as a repeat")
        << QStringLiteral("rp R");
}

// The key events that a platform hands over for one Return: P and R a press and a release, p
// and r the same reported as repeats. Only the last release presses the button.
void MainWindowLayoutTest::returnPressesOnceHoweverItsKeyEventsCome() {
    QFETCH(QString, events);
    auto* help = Find<QAbstractButton>("helpButton");
    help->setFocus(Qt::OtherFocusReason);
    QSignalSpy clicked(help, &QAbstractButton::clicked);

    for (const QChar event : events) {
        if (event == u' ') {
            continue;
        }
        const QEvent::Type type = event.toUpper() == u'P' ? QEvent::KeyPress : QEvent::KeyRelease;
        QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier, QString(), event.isLower());
        QApplication::sendEvent(help, &key);
        QCOMPARE(clicked.size(), event == u'R' ? 1 : 0);
    }
    QCOMPARE(opened_.size(), 1u);
    QVERIFY(!help->isDown());
}

QTEST_MAIN(MainWindowLayoutTest)
#include "main_window_layout_test.moc"
