#include "json_text.h"

#include <cstddef>

#include "code_page.h"

namespace torvane {

namespace {

// nlohmann writes U+0008 and U+000C as \b and \f. The output has always given them as \u
// escapes, as every control character but \n, \r and \t, and readers may compare the bytes. A
// backslash in the dumped text only ever starts an escape, so the escapes can be read in turn.
std::string WithControlEscapes(const std::string& dumped) {
    std::string out;
    out.reserve(dumped.size());
    for (std::size_t i = 0; i < dumped.size(); ++i) {
        if (dumped[i] != '\\' || i + 1 == dumped.size()) {
            out += dumped[i];
            continue;
        }
        const char escaped = dumped[++i];
        if (escaped == 'b') {
            out += "\\u0008";
        } else if (escaped == 'f') {
            out += "\\u000c";
        } else {
            out += '\\';
            out += escaped;
        }
    }
    return out;
}

}  // namespace

Json JsonString(std::u16string_view text) {
    return ToUtf8(text);
}

std::string JsonText(const Json& value) {
    // Every string is valid UTF-8 through JsonString; should one not be, it gets U+FFFD rather
    // than an exception that would end the program after a change was made.
    return WithControlEscapes(value.dump(-1, ' ', true, Json::error_handler_t::replace));
}

}  // namespace torvane
