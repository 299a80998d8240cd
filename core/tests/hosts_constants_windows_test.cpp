#include <gtest/gtest.h>

#include "hosts_constants.h"
#include "line_break.h"

namespace torvane {
namespace {

// Windows resolves its own host name and ::1 by itself: a reset writes its stock file as it is.
TEST(WindowsStockHostsTextTest, IsTheWindowsStockFileWithCrLf) {
    EXPECT_EQ(StockHostsText(), DefaultHostsText);
    EXPECT_EQ(LineBreak, u"\r\n");
}

}  // namespace
}  // namespace torvane
