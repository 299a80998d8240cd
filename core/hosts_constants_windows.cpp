#include "hosts_constants.h"

namespace torvane {

// Windows resolves its own host name and ::1 by itself; its stock file maps only localhost.
std::u16string StockHostsText() {
    return std::u16string(DefaultHostsText);
}

}  // namespace torvane
