#include "open_web_page.h"

#include <windows.h>

#include <shellapi.h>

#include <string>

#include <QWidget>

#include "code_page.h"

namespace torvane {

void OpenWebPage(QWidget* owner, std::u16string_view address) {
    const std::string ansiAddress = ToSystemCodePage(address);
    ShellExecuteA(reinterpret_cast<HWND>(owner->winId()), "open", ansiAddress.c_str(), nullptr,
                  nullptr, SW_HIDE);
}

}  // namespace torvane
