#include "errors.h"

#include "code_page.h"

namespace torvane {

Error::Error(std::u16string message)
    : std::runtime_error(ToUtf8(message)), message_(std::move(message)) {}

}  // namespace torvane
