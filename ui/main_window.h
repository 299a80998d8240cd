#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <QColor>
#include <QCursor>
#include <QWidget>

#include "elevated_writer.h"
#include "errors.h"
#include "hosts_path.h"
#include "writer_protocol.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace torvane {

class LinkLabel;

// The tool's only window: two fields for the domain and the address, four buttons and the
// link to the maker's site. It reads its fields, calls the core and shows what comes back.
class MainWindow : public QWidget {
    Q_OBJECT

  public:
    using WebPageOpener = std::function<void(QWidget* owner, std::u16string_view address)>;

    explicit MainWindow(QWidget* parent = nullptr);

    // Tests point the window at a file of their own instead of the system's hosts file.
    void SetHostsPath(std::u16string path);
    // Tests record the addresses instead of starting a browser.
    void SetWebPageOpener(WebPageOpener opener);
    // Tests put stand-ins in place of pkexec and the privileged writer.
    void SetElevatedWriterPrograms(QString pkexec, QString writer);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void CreateControls();
    void SetFocusOrder();
    void SetLinkColour(QColor colour);
    bool ShouldAskForRights(const WriteError& error) const;
    void WriteWithRights(const WriterRequest& request, const WriteError& error);
    void CentreOnScreen();

    void ResetClicked();
    void AddClicked();
    void CloseClicked();
    void HelpClicked();
    void SiteLinkActivated();
    void PointerOverSiteLink();
    void PointerOffSiteLink();

    std::u16string hostsPath_{HostsFilePath};
    WebPageOpener openWebPage_;
    ElevatedWriter* elevatedWriter_ = nullptr;
    QCursor handPointer_;
    bool centredWithFrame_ = false;

    QGroupBox* frame_ = nullptr;
    QLabel* domainLabel_ = nullptr;
    QLabel* addressLabel_ = nullptr;
    QLineEdit* domainEdit_ = nullptr;
    QLineEdit* addressEdit_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* resetButton_ = nullptr;
    LinkLabel* siteLink_ = nullptr;
    QPlainTextEdit* stockHostsEdit_ = nullptr;
    QPushButton* helpButton_ = nullptr;
};

}  // namespace torvane
