#include "hosts_lines.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "ip_address.h"
#include "name_search.h"

namespace torvane {

namespace {

struct Line {
    std::string_view text;    // without its line ending
    std::string_view ending;  // "\r\n", "\n", or empty for a last line without one
};

// A field's place in its line.
struct Field {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The blanks of the C locale, as the resolver's isspace() sees them; LF ends the line.
bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Calls `visit` with each line of the content, in order.
template <typename Visit>
void ForEachLine(std::string_view content, Visit visit) {
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t lf = content.find('\n', start);
        if (lf == std::string_view::npos) {
            visit(Line{content.substr(start), {}});
            return;
        }
        const std::size_t textEnd = lf > start && content[lf - 1] == '\r' ? lf - 1 : lf;
        visit(Line{content.substr(start, textEnd - start),
                   content.substr(textEnd, lf + 1 - textEnd)});
        start = lf + 1;
    }
}

// The fields before the comment, if any, of any line.
std::vector<Field> AllFieldsOf(std::string_view text) {
    const std::size_t comment = text.find('#');
    const std::size_t end = comment == std::string_view::npos ? text.size() : comment;
    std::vector<Field> fields;
    std::size_t i = 0;
    while (i < end) {
        if (IsSeparator(text[i])) {
            ++i;
            continue;
        }
        Field field{i, i};
        while (field.end < end && !IsSeparator(text[field.end])) {
            ++field.end;
        }
        fields.push_back(field);
        i = field.end;
    }
    return fields;
}

std::string_view FieldText(std::string_view text, const Field& field) {
    return text.substr(field.begin, field.end - field.begin);
}

// The fields of a mapping line: an address that the resolver takes, then at least one name.
// The resolver skips any other line, so it has none.
std::vector<Field> FieldsOf(std::string_view text) {
    std::vector<Field> fields = AllFieldsOf(text);
    if (fields.size() < 2 || !IsHostsAddress(FieldText(text, fields[0]))) {
        fields.clear();
    }
    return fields;
}

// The first name (never the address) that is the name, or 0 when none is.
std::size_t FirstNamed(std::string_view text, const std::vector<Field>& fields,
                       std::string_view name) {
    for (std::size_t i = 1; i < fields.size(); ++i) {
        if (SameHostName(FieldText(text, fields[i]), name)) {
            return i;
        }
    }
    return 0;
}

}  // namespace

bool SameHostName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

std::vector<Mapping> Mappings(std::string_view content) {
    std::vector<Mapping> mappings;
    std::size_t number = 0;
    ForEachLine(content, [&](const Line& line) {
        ++number;
        const std::vector<Field> fields = FieldsOf(line.text);
        if (fields.size() < 2) {
            return;
        }
        Mapping mapping{number, FieldText(line.text, fields[0]), {}};
        for (std::size_t i = 1; i < fields.size(); ++i) {
            mapping.names.push_back(FieldText(line.text, fields[i]));
        }
        mappings.push_back(std::move(mapping));
    });
    return mappings;
}

std::string MappingList(std::string_view content) {
    std::string list;
    for (const Mapping& mapping : Mappings(content)) {
        list += mapping.address;
        for (std::size_t i = 0; i < mapping.names.size(); ++i) {
            list += i == 0 ? '\t' : ' ';
            list += mapping.names[i];
        }
        list += '\n';
    }
    return list;
}

namespace {

// Takes the name out of the mapping lines that name it and whose address `fromLine` accepts.
template <typename FromLine>
NameRemoval RemoveNameFrom(std::string_view content, std::string_view name, FromLine fromLine) {
    NameRemoval removal;
    removal.content.reserve(content.size());
    ForEachLine(content, [&removal, name, fromLine](const Line& line) {
        std::vector<Field> fields = FieldsOf(line.text);
        std::size_t named = FirstNamed(line.text, fields, name);
        if (named != 0 && !fromLine(FieldText(line.text, fields[0]))) {
            named = 0;
        }
        if (named == 0) {
            removal.content += line.text;
            removal.content += line.ending;
            return;
        }
        ++removal.linesChanged;
        bool namesOthers = false;
        for (std::size_t i = 1; i < fields.size(); ++i) {
            namesOthers = namesOthers || !SameHostName(FieldText(line.text, fields[i]), name);
        }
        if (!namesOthers) {
            return;  // the whole line goes, its ending with it
        }
        // One name at a time, so that each cut sees the separators that are left.
        std::string text(line.text);
        while (named != 0) {
            const bool last = named + 1 == fields.size();
            const std::size_t from = last ? fields[named - 1].end : fields[named].begin;
            const std::size_t to = last ? fields[named].end : fields[named + 1].begin;
            text.erase(from, to - from);
            fields = FieldsOf(text);
            named = FirstNamed(text, fields, name);
        }
        removal.content += text;
        removal.content += line.ending;
    });
    return removal;
}

}  // namespace

NameRemoval RemoveHostName(std::string_view content, std::string_view name) {
    return RemoveNameFrom(content, name, [](std::string_view) { return true; });
}

void LookAtEarlierLines(std::string_view lines, std::string_view name,
                        const ResolverAnswers& address, EarlierLines& found) {
    // Most files never name the domain: only the lines where it occurs are read.
    for (std::size_t at = FindHostName(lines, name); at != std::string_view::npos;) {
        const std::size_t begin = lines.rfind('\n', at) + 1;  // npos + 1 is 0
        const std::size_t lf = lines.find('\n', at);
        const std::size_t end = lf == std::string_view::npos ? lines.size() : lf;
        const std::string_view text = lines.substr(begin, end - begin);
        const std::vector<Field> fields = FieldsOf(text);
        if (FirstNamed(text, fields, name) != 0) {
            const std::string_view written = FieldText(text, fields[0]);
            const ResolverAnswers earlier = ResolverAnswersOf(written).value();
            // The first line that answers a question of the new address decides what the
            // resolver answers to it.
            if (address.ipv4 && earlier.ipv4 && !found.ipv4Here) {
                found.ipv4Here = *earlier.ipv4 == *address.ipv4;
            }
            if (address.ipv6 && earlier.ipv6 && !found.ipv6Here) {
                found.ipv6Here = *earlier.ipv6 == *address.ipv6;
            }
            if (AnswersElsewhere(earlier, address)) {
                found.mustChange = true;
            } else if ((earlier.ipv4 && !address.ipv4) || (earlier.ipv6 && !address.ipv6)) {
                auto& other = found.otherFamily;
                if (std::find(other.begin(), other.end(), written) == other.end()) {
                    other.emplace_back(written);
                }
            }
        }
        at = end == lines.size() ? std::string_view::npos : FindHostName(lines, name, end);
    }
}

bool TakesEffect(const EarlierLines& found, const ResolverAnswers& address) {
    return (!address.ipv4 || found.ipv4Here == true) && (!address.ipv6 || found.ipv6Here == true);
}

NameRemoval TakeNameFromLinesElsewhere(std::string_view content, std::string_view name,
                                       const ResolverAnswers& address) {
    return RemoveNameFrom(content, name, [&address](std::string_view lineAddress) {
        return AnswersElsewhere(ResolverAnswersOf(lineAddress).value(), address);
    });
}

}  // namespace torvane
