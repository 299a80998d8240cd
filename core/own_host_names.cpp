#include "own_host_names.h"

#include <algorithm>
#include <array>

namespace torvane {

namespace {

constexpr std::size_t MaxNameLength = 253;
constexpr std::size_t MaxLabelLength = 63;

// The names that the stock file gives to the loopback addresses itself.
constexpr std::array<std::string_view, 5> LoopbackNames = {
    "localhost", "ip6-localhost", "ip6-loopback", "ip6-allnodes", "ip6-allrouters"};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsLabelCharacter(char c) {
    return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_';
}

bool IsLabel(std::string_view label) {
    return !label.empty() && label.size() <= MaxLabelLength && label.front() != '-' &&
           label.back() != '-' && std::all_of(label.begin(), label.end(), IsLabelCharacter);
}

bool IsHostsName(std::string_view name) {
    if (name.empty() || name.size() > MaxNameLength) {
        return false;
    }
    std::string_view label;
    for (std::size_t start = 0;;) {
        const std::size_t dot = name.find('.', start);
        label = name.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (!IsLabel(label)) {
            return false;
        }
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    return !std::all_of(label.begin(), label.end(), IsDigit);
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

bool IsLoopbackName(std::string_view name) {
    return std::any_of(LoopbackNames.begin(), LoopbackNames.end(),
                       [name](std::string_view loopback) { return SameName(name, loopback); });
}

// The fields of one hosts line, without its comment; glibc separates them by blanks.
std::vector<std::string_view> Fields(std::string_view line) {
    line = line.substr(0, line.find('#'));
    constexpr std::string_view Blanks = " \t\r\v\f";
    std::vector<std::string_view> fields;
    for (std::size_t start = line.find_first_not_of(Blanks); start != std::string_view::npos;) {
        const std::size_t end = line.find_first_of(Blanks, start);
        fields.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
        start = line.find_first_not_of(Blanks, end);
    }
    return fields;
}

std::string FullNameInHostsText(std::string_view shortName, std::string_view hostsText) {
    for (std::size_t start = 0; start < hostsText.size();) {
        const std::size_t end = std::min(hostsText.find('\n', start), hostsText.size());
        const auto fields = Fields(hostsText.substr(start, end - start));
        start = end + 1;
        if (fields.size() < 2) {
            continue;
        }
        const std::string_view canonical = fields[1];
        const bool namesHost =
            std::any_of(fields.begin() + 1, fields.end(),
                        [shortName](std::string_view name) { return SameName(name, shortName); });
        if (namesHost && canonical.size() > shortName.size() + 1 &&
            SameName(canonical.substr(0, shortName.size()), shortName) &&
            canonical[shortName.size()] == '.' && IsHostsName(canonical)) {
            return std::string(canonical);
        }
    }
    return "";
}

}  // namespace

std::vector<std::string> OwnHostNames(std::string_view hostName, std::string_view hostsText) {
    if (!IsHostsName(hostName)) {
        return {};
    }
    const std::string_view shortName = hostName.substr(0, hostName.find('.'));
    if (IsLoopbackName(shortName)) {
        return {};
    }
    std::vector<std::string> names;
    if (shortName.size() < hostName.size()) {
        names.emplace_back(hostName);
    } else if (std::string full = FullNameInHostsText(shortName, hostsText); !full.empty()) {
        names.push_back(std::move(full));
    }
    if (IsHostsName(shortName)) {
        names.emplace_back(shortName);
    }
    return names;
}

}  // namespace torvane
