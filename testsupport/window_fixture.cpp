#include "window_fixture.h"

#include <QFile>
#include <QtTest>

namespace torvane::testsupport {

void WindowFixture::init() {
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    hostsPath_ = folder_->filePath(QStringLiteral("hosts"));
    opened_.clear();
    window_ = std::make_unique<MainWindow>();
    window_->SetHostsPath(hostsPath_.toStdU16String());
    window_->SetWebPageOpener([this](QWidget* owner, std::u16string_view address) {
        opened_.push_back({owner, std::u16string(address)});
    });
    window_->show();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

void WindowFixture::cleanup() {
    window_.reset();
    folder_.reset();
}

QByteArray ReadFileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace torvane::testsupport
