#pragma once

#include <string_view>

namespace torvane {

// The maker's site; its host lies under the reserved .example domain.
inline constexpr std::u16string_view HelpPageUrl = u"http://www.velquist.example/tool/Host.htm";
inline constexpr std::u16string_view SiteHomeUrl = u"http://www.velquist.example/";

}  // namespace torvane
