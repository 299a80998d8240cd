#include "errors.h"

#include "code_page.h"
#include "file_access.h"

namespace torvane {

Error::Error(std::u16string message, OutcomeCode code)
    : std::runtime_error(ToUtf8(message)), message_(std::move(message)), code_(code) {}

bool WriteError::NeedsAdminRights() const {
    return IsAccessDenied(reason_) && !RunsWithAdminRights();
}

}  // namespace torvane
