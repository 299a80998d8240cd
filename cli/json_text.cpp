#include "json_text.h"

namespace torvane {

namespace {

void AppendEscape(std::string& out, char16_t unit) {
    static constexpr char Hex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += Hex[static_cast<std::size_t>((unit >> shift) & 0xF)];
    }
}

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::string JsonString(std::u16string_view text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        switch (unit) {
            case u'"':
                out += "\\\"";
                continue;
            case u'\\':
                out += "\\\\";
                continue;
            case u'\n':
                out += "\\n";
                continue;
            case u'\r':
                out += "\\r";
                continue;
            case u'\t':
                out += "\\t";
                continue;
            default:
                break;
        }
        if (unit >= 0x20 && unit < 0x7F) {
            out += static_cast<char>(unit);
        } else if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            AppendEscape(out, unit);
            AppendEscape(out, text[++i]);
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            AppendEscape(out, 0xFFFD);
        } else {
            AppendEscape(out, unit);
        }
    }
    out += '"';
    return out;
}

std::string JsonNumber(std::size_t value) {
    return std::to_string(value);
}

std::string JsonBool(bool value) {
    return value ? "true" : "false";
}

std::string JsonArray(const std::vector<std::string>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        out += values[i];
    }
    out += ']';
    return out;
}

std::string JsonObject(std::initializer_list<std::pair<std::string_view, std::string>> members) {
    std::string out = "{";
    bool first = true;
    for (const auto& [name, value] : members) {
        if (!first) {
            out += ',';
        }
        first = false;
        out += '"';
        out += name;  // the program's own names: plain ASCII
        out += "\":";
        out += value;
    }
    out += '}';
    return out;
}

}  // namespace torvane
