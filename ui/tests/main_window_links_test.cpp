// The site link's hover feedback and the two web pages, with mouse input sent through the
// platform layer so that Qt picks the control under the pointer as it would for a user.
#define QTEST_QPA_MOUSE_HANDLING

#include <memory>
#include <string>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "main_window.h"
#include "web_addresses.h"
#include "window_fixture.h"

class MainWindowLinksTest : public torvane::testsupport::WindowFixture {
    Q_OBJECT

  private slots:
    void labelHoverSticksUntilFrameOrWindowSurface();
    void linksOpenTheirPagesAndTouchNothingElse();

  private:
    // Moves the mouse to a point of a control, in that control's coordinates.
    void MoveOver(const char* control, QPoint point) {
        QTest::mouseMove(Find<QWidget>(control), point);
    }
    void MoveOverCentre(const char* control) {
        MoveOver(control, Find<QWidget>(control)->rect().center());
    }
    QColor LinkColour() const {
        return Find<QLabel>("siteLink")->palette().color(QPalette::WindowText);
    }
    bool WindowShowsHand() const {
        const QCursor pointer = window_->cursor();
        return window_->testAttribute(Qt::WA_SetCursor) && pointer.shape() == Qt::BitmapCursor &&
               pointer.hotSpot() == QPoint(12, 3) && pointer.pixmap().size() == QSize(32, 32);
    }
    bool WindowShowsDefaultPointer() const { return window_->cursor().shape() == Qt::ArrowCursor; }
};

void MainWindowLinksTest::labelHoverSticksUntilFrameOrWindowSurface() {
    const QColor start(0, 0, 192);
    const QColor hover(255, 0, 0);
    const QColor rest(0, 0, 255);
    QCOMPARE(LinkColour(), start);
    QVERIFY(WindowShowsDefaultPointer());

    MoveOverCentre("siteLink");
    QCOMPARE(LinkColour(), hover);
    QVERIFY(WindowShowsHand());
    QVERIFY(!Find<QLabel>("siteLink")->testAttribute(Qt::WA_SetCursor));

    // Buttons, fields and the other labels have no mouse-move handling.
    for (const char* control :
         {"closeButton", "addButton", "addressEdit", "domainEdit", "domainLabel"}) {
        MoveOverCentre(control);
        QVERIFY2(LinkColour() == hover, control);
        QVERIFY2(WindowShowsHand(), control);
    }

    // A bare spot of the frame, between the labels and the buttons.
    MoveOver("frame", QPoint(8, 40));
    QCOMPARE(LinkColour(), rest);
    QVERIFY(WindowShowsDefaultPointer());

    MoveOverCentre("siteLink");
    QCOMPARE(LinkColour(), hover);
    QVERIFY(WindowShowsHand());

    // The window's own surface, left of the frame.
    QTest::mouseMove(window_.get(), QPoint(3, 60));
    QCOMPARE(LinkColour(), rest);
    QVERIFY(WindowShowsDefaultPointer());

    QTest::mouseMove(window_.get(), QPoint(4, 61));
    QCOMPARE(LinkColour(), rest);
    QVERIFY(WindowShowsDefaultPointer());
}

void MainWindowLinksTest::linksOpenTheirPagesAndTouchNothingElse() {
    QTest::keyClicks(Find<QLineEdit>("domainEdit"), QStringLiteral("abc.test"));
    QTest::keyClicks(Find<QLineEdit>("addressEdit"), QStringLiteral("127.0.0.1"));

    QTest::mouseClick(Find<QPushButton>("helpButton"), Qt::LeftButton);
    QTest::mouseClick(Find<QLabel>("siteLink"), Qt::LeftButton);

    QCOMPARE(opened_.size(), 2u);
    QCOMPARE(opened_[0].address, std::u16string(u"http://www.velquist.example/tool/Host.htm"));
    QCOMPARE(opened_[1].address, std::u16string(u"http://www.velquist.example/"));
    QCOMPARE(opened_[0].owner, window_.get());
    QCOMPARE(opened_[1].owner, window_.get());
    QCOMPARE(std::u16string(torvane::HelpPageUrl), opened_[0].address);
    QCOMPARE(std::u16string(torvane::SiteHomeUrl), opened_[1].address);

    QVERIFY(!QFile::exists(hostsPath_));
    QCOMPARE(Find<QLineEdit>("domainEdit")->text(), QStringLiteral("abc.test"));
    QCOMPARE(Find<QLineEdit>("addressEdit")->text(), QStringLiteral("127.0.0.1"));
}

QTEST_MAIN(MainWindowLinksTest)
#include "main_window_links_test.moc"
