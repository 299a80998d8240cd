#include "open_web_page.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace torvane {

// The owner is not needed here: xdg-open has no notion of an owning window.
void OpenWebPage(QWidget* /*owner*/, std::u16string_view address) {
    QDesktopServices::openUrl(QUrl(QStringView(address).toString()));
}

}  // namespace torvane
