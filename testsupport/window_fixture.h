#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include "main_window.h"

namespace torvane::testsupport {

// The base of every Qt Test program for the window: before each test function it opens a
// fresh, active MainWindow that writes to a hosts file in a folder of the test's own and records
// the web pages it would open; after it, both go. Qt Test finds init() and cleanup() here.
class WindowFixture : public QObject {
    Q_OBJECT

  protected slots:
    void init();
    void cleanup();

  protected:
    struct OpenedPage {
        QWidget* owner;
        std::u16string address;
    };

    template <typename Control>
    Control* Find(const char* name) const {
        return window_->findChild<Control*>(QString::fromLatin1(name));
    }

    std::unique_ptr<QTemporaryDir> folder_;
    QString hostsPath_;
    std::unique_ptr<MainWindow> window_;
    std::vector<OpenedPage> opened_;
};

// The whole file, or an empty array when it does not exist.
QByteArray ReadFileBytes(const QString& path);

}  // namespace torvane::testsupport
