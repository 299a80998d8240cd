#include "hosts_sets.h"

#include <algorithm>
#include <array>
#include <memory>
#include <unordered_set>
#include <utility>

#include "code_page.h"
#include "content_scan.h"
#include "hosts_lines.h"
#include "ip_address.h"
#include "line_break.h"
#include "mapping_checks.h"
#include "message_language.h"

namespace torvane {

namespace {

constexpr std::string_view OffPrefix = "#[off]";
constexpr std::string_view BeginPrefix = "#[torvane-set ";
constexpr std::string_view EndPrefix = "#[torvane-set-end ";
constexpr std::string_view MarkerStem = "#[torvane-set";
constexpr std::string_view MarkPrefix = "#[torvane-";
constexpr std::string_view TakenPrefix = "#[torvane-taken ";
constexpr std::string_view DisabledTag = "#[torvane-disabled]";
constexpr std::string_view RestTag = " #[torvane-rest]";
constexpr std::size_t MaxSetName = 64;

constexpr std::size_t NoOrigin = static_cast<std::size_t>(-1);

// A line of the content, its ending apart, so that every change keeps CR LF, LF or none; with
// the index of the content's line that it is, unchanged, and where that line starts, so that
// the places that a verb changed are known without comparing the texts again. Or a run of the
// content's lines that no verb looks at, held as their bytes, endings and all: a large file is
// mostly such runs, which are never split into lines nor copied.
struct Line {
    std::string_view text;    // into the content, or into `made`
    std::string_view ending;  // into the content, or Break(); nothing for a run
    std::size_t origin = NoOrigin;
    std::size_t offset = 0;                     // of the content's line: where it starts
    std::size_t run = 0;                        // of a run: how many lines it holds
    std::shared_ptr<const std::string> made{};  // the text of a line that a verb wrote
    bool givenBack = false;                     // a line that a give-back just put back

    static Line Made(std::string text, std::string_view ending) {
        Line line{{}, ending, NoOrigin, 0, 0, std::make_shared<const std::string>(std::move(text))};
        line.text = *line.made;
        return line;
    }
    static Line Run(std::string_view bytes, std::size_t origin, std::size_t offset,
                    std::size_t lines) {
        return {bytes, {}, origin, offset, lines};
    }
    void Set(std::string newText) { *this = Made(std::move(newText), ending); }
    bool IsRun() const { return run > 0; }
    std::size_t Count() const { return IsRun() ? run : 1; }
};
using Lines = std::vector<Line>;

// The content's line that starts at `start`, the `origin`-th.
Line LineAt(std::string_view content, std::size_t start, std::size_t origin) {
    const std::size_t lf = content.find('\n', start);
    if (lf == std::string_view::npos) {
        return {content.substr(start), {}, origin, start};
    }
    const std::size_t textEnd = lf > start && content[lf - 1] == '\r' ? lf - 1 : lf;
    return {content.substr(start, textEnd - start), content.substr(textEnd, lf + 1 - textEnd),
            origin, start};
}

// Every line of the content, for those who read them all.
Lines Split(std::string_view content) {
    Lines lines;
    for (std::size_t start = 0; start < content.size();) {
        lines.push_back(LineAt(content, start, lines.size()));
        start += lines.back().text.size() + lines.back().ending.size();
    }
    return lines;
}

// The content as the lines that a verb may look at, with runs of the lines between: every line
// that holds a mark of Torvane's own ("#[torvane-", which each marker, kept line and rest line
// holds), every line after a set's start up to the next marker, and the last line, which gains
// a break where a set is appended. A verb finds any other line that it needs in the runs.
Lines Sparse(std::string_view content) {
    Lines lines;
    std::size_t done = 0;  // the bytes and the lines passed
    std::size_t doneLines = 0;
    const auto runTo = [&](std::size_t start) {
        if (start > done) {
            const std::string_view bytes = content.substr(done, start - done);
            const std::size_t count = CountLineBreaks(bytes);
            lines.push_back(Line::Run(bytes, doneLines, done, count));
            done = start;
            doneLines += count;
        }
    };
    const auto take = [&]() -> const Line& {
        lines.push_back(LineAt(content, done, doneLines));
        done += lines.back().text.size() + lines.back().ending.size();
        ++doneLines;
        return lines.back();
    };
    for (std::size_t mark = content.find(MarkPrefix); mark != std::string_view::npos;
         mark = content.find(MarkPrefix, std::max(mark + 1, done))) {
        const std::size_t start = content.rfind('\n', mark) + 1;  // npos + 1 is 0
        if (start < done) {
            continue;  // a second mark on a line taken already
        }
        runTo(start);
        if (take().text.starts_with(BeginPrefix)) {
            while (done < content.size() &&
                   LineAt(content, done, 0).text.find(MarkerStem) == std::string_view::npos) {
                take();
            }
        }
    }
    if (done < content.size()) {
        const std::size_t last =
            content.size() < 2 ? 0 : content.rfind('\n', content.size() - 2) + 1;
        runTo(std::max(last, done));
        while (done < content.size()) {
            take();
        }
    }
    return lines;
}

// The places where the lines differ from the content's own, from the lines that kept their
// origin: between two of them, the content's lines gave way to the new ones.
std::vector<TextHunk> HunksOf(const Lines& lines, std::string_view original,
                              std::size_t originalLines) {
    std::vector<TextHunk> hunks;
    std::size_t next = 0;    // the content's first line not yet passed
    std::size_t offset = 0;  // where it starts
    std::string added;
    const auto flush = [&](std::size_t upTo, std::size_t upToOffset) {
        if (upTo == next && added.empty()) {
            return;
        }
        hunks.push_back({next + 1, offset,
                         std::string(original.substr(offset, upToOffset - offset)),
                         std::move(added)});
        added.clear();
    };
    for (const Line& line : lines) {
        if (line.origin == NoOrigin) {
            added += line.text;
            added += line.ending;
            continue;
        }
        flush(line.origin, line.offset);
        next = line.origin + line.Count();
        offset = line.offset + line.text.size() + line.ending.size();
    }
    flush(originalLines, original.size());
    return hunks;
}

std::string Join(const Lines& lines) {
    std::size_t size = 0;
    for (const Line& line : lines) {
        size += line.text.size() + line.ending.size();
    }
    std::string content;
    content.reserve(size);
    for (const Line& line : lines) {
        content += line.text;
        content += line.ending;
    }
    return content;
}

// Whether the lines read as the content, byte for byte; a piece that stands where it stood in
// the content is the same without being compared.
bool ReadAs(const Lines& lines, std::string_view content) {
    std::size_t at = 0;
    for (const Line& line : lines) {
        for (const std::string_view piece : {line.text, line.ending}) {
            if (piece.size() > content.size() - at || (piece.data() != content.data() + at &&
                                                       piece != content.substr(at, piece.size()))) {
                return false;
            }
            at += piece.size();
        }
    }
    return at == content.size();
}

std::string_view Break() {
    static const std::string lineBreak = ToSystemCodePage(LineBreak);
    return lineBreak;
}

std::string TakenTag(std::string_view set) {
    return std::string(TakenPrefix) + std::string(set) + "]";
}

std::string BeginMarker(std::string_view set, bool on) {
    return std::string(BeginPrefix) + std::string(set) + (on ? " on]" : " off]");
}

std::string EndMarker(std::string_view set) {
    return std::string(EndPrefix) + std::string(set) + "]";
}

std::u16string Shown(std::string_view bytes) {
    return InQuotes(FromSystemCodePage(bytes));
}

std::u16string Number(std::size_t number) {
    return FromUtf8(std::to_string(number));
}

// The address and names of a mapping line, or nothing for any other line.
struct LineMapping {
    std::string address;
    std::vector<std::string> names;
    ResolverAnswers answers;
};

std::optional<LineMapping> MappingOf(std::string_view text) {
    const std::vector<Mapping> mappings = Mappings(text);
    if (mappings.size() != 1) {
        return std::nullopt;
    }
    LineMapping mapping{std::string(mappings[0].address), {}, {}};
    for (const std::string_view name : mappings[0].names) {
        mapping.names.emplace_back(name);
    }
    mapping.answers = ResolverAnswersOf(mapping.address).value_or(ResolverAnswers{});
    return mapping;
}

// The blank-separated fields of a line before its comment.
std::vector<std::string> FieldsBeforeComment(std::string_view text) {
    std::vector<std::string> fields;
    text = text.substr(0, text.find('#'));
    std::size_t at = 0;
    while ((at = text.find_first_not_of(" \t\r\v\f", at)) != std::string_view::npos) {
        const std::size_t end = std::min(text.find_first_of(" \t\r\v\f", at), text.size());
        fields.emplace_back(text.substr(at, end - at));
        at = end;
    }
    return fields;
}

// The line without the names, as the remove takes them; nothing when no name is left.
std::optional<std::string> WithoutNames(std::string_view text,
                                        const std::vector<std::string>& names) {
    std::string left(text);
    for (const std::string& name : names) {
        left = RemoveHostName(left, name).content;
    }
    const std::optional<LineMapping> mapping = MappingOf(left);
    if (!mapping) {
        return std::nullopt;
    }
    return left;
}

bool Names(const std::vector<std::string>& names, std::string_view name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& each) { return SameHostName(each, name); });
}

std::string_view WithoutOff(std::string_view text, std::string& prefix) {
    prefix.clear();
    if (text.starts_with(OffPrefix)) {
        prefix = OffPrefix;
        text.remove_prefix(OffPrefix.size());
    }
    return text;
}

// The line that stays active beside a kept one: the names left, marked, so that giving the
// kept line back finds it.
std::string RestLine(const std::string& text) {
    return text.ends_with(RestTag) ? text : text + std::string(RestTag);
}

// Whether a line may name one of a few names: a look at its fields, without parsing it, that
// is never wrong when it says no. Comments and lines that Torvane keeps are skipped at once.
class NameFilter {
  public:
    explicit NameFilter(const std::vector<std::string>& names) : scan_(names) {
        for (const std::string& name : names) {
            std::string lower = name;
            for (char& c : lower) {
                c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            }
            lengths_[std::min<std::size_t>(lower.size(), lengths_.size() - 1)] = true;
            names_.insert(std::move(lower));
        }
    }
    bool MayName(std::string_view text) const {
        std::size_t at = text.find_first_not_of(" \t\r\v\f");
        if (at == std::string_view::npos || text[at] == '#') {
            return false;
        }
        at = text.find_first_of(" \t\r\v\f", at);  // past the address
        std::string field;
        while (at != std::string_view::npos && at < text.size()) {
            at = text.find_first_not_of(" \t\r\v\f", at);
            if (at == std::string_view::npos || text[at] == '#') {
                return false;
            }
            const std::size_t end = std::min(text.find_first_of(" \t\r\v\f#", at), text.size());
            const std::size_t size = end - at;
            if (lengths_[std::min(size, lengths_.size() - 1)]) {
                field.assign(text.substr(at, size));
                for (char& c : field) {
                    c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
                }
                if (names_.contains(field)) {
                    return true;
                }
            }
            at = end;
        }
        return false;
    }
    // Where the first line from `from` on in `run` (of whole lines) that may name one of the
    // names starts, or npos; `lines` is given the lines passed on the way there.
    std::size_t NextNaming(std::string_view run, std::size_t from, std::size_t& lines) const {
        while (from < run.size()) {
            const std::size_t blank = scan_.Next(run, from, lines);
            if (blank == std::string_view::npos) {
                return blank;
            }
            const std::size_t start = run.rfind('\n', blank) + 1;  // npos + 1 is 0
            const Line line = LineAt(run, start, 0);
            if (MayName(line.text)) {
                return start;
            }
            from = start + line.text.size() + line.ending.size();
            ++lines;
        }
        return std::string_view::npos;
    }

  private:
    NameScan scan_;
    std::unordered_set<std::string> names_;
    std::array<bool, 256> lengths_{};
};

// A line of a set as the set holds it: where another set that is on took its names, the line
// as it was.
std::string_view AsItsSetHasIt(std::string_view text) {
    if (text.starts_with(TakenPrefix)) {
        const std::size_t close = text.find(']');
        if (close != std::string_view::npos) {
            return text.substr(close + 1);
        }
    }
    return text;
}

enum class Broken { StartWithoutEnd, EndWithoutStart, StartedTwice, Nested, InsideALine };

std::u16string BrokenText(Broken what) {
    switch (what) {
        case Broken::StartWithoutEnd:
            return Tr("a set starts there and never ends");
        case Broken::EndWithoutStart:
            return Tr("a set ends there that never started");
        case Broken::StartedTwice:
            return Tr("a set of that name started before");
        case Broken::Nested:
            return Tr("a set starts inside another");
        case Broken::InsideALine:
            break;
    }
    return Tr("a set's marker stands inside a line");
}

// A set's place in the lines too: the indexes of its markers among them.
struct PlacedSet : SetBlock {
    std::size_t first = 0;
    std::size_t last = 0;
};

struct Layout {
    std::vector<PlacedSet> sets;
    std::optional<std::size_t> brokenLine;
    Broken broken = Broken::InsideALine;
};

// The sets of the lines; with `counted`, how many names each maps too, which only the list of
// the sets asks for.
Layout LayoutOf(const Lines& lines, bool counted) {
    Layout layout;
    std::optional<PlacedSet> open;
    std::size_t offset = 0;
    std::size_t number = 0;  // of the line, from 1
    const auto fail = [&](std::size_t line, Broken what) {
        layout.brokenLine = line;
        layout.broken = what;
    };
    for (std::size_t i = 0; i < lines.size() && !layout.brokenLine; ++i) {
        const std::string_view text = lines[i].text;
        const std::size_t start = offset;
        offset += text.size() + lines[i].ending.size();
        number += lines[i].Count();
        if (lines[i].IsRun()) {
            continue;  // holds no mark
        }
        const std::size_t stem = text.find(MarkerStem);
        if (stem == std::string::npos) {
            continue;
        }
        std::string name;
        bool on = false;
        bool begin = false;
        if (stem == 0 && text.starts_with(BeginPrefix) && text.ends_with("]")) {
            const std::string_view rest = std::string_view(text).substr(
                BeginPrefix.size(), text.size() - BeginPrefix.size() - 1);
            const std::size_t space = rest.rfind(' ');
            const std::string_view state =
                space == std::string_view::npos ? "" : rest.substr(space + 1);
            name = space == std::string_view::npos ? "" : std::string(rest.substr(0, space));
            if (!IsSetName(name) || (state != "on" && state != "off")) {
                fail(number, Broken::InsideALine);
                break;
            }
            on = state == "on";
            begin = true;
        } else if (stem == 0 && text.starts_with(EndPrefix) && text.ends_with("]")) {
            name = text.substr(EndPrefix.size(), text.size() - EndPrefix.size() - 1);
            if (!IsSetName(name)) {
                fail(number, Broken::InsideALine);
                break;
            }
        } else {
            fail(number, Broken::InsideALine);
            break;
        }
        if (begin) {
            if (open) {
                fail(number, Broken::Nested);
            } else if (std::any_of(layout.sets.begin(), layout.sets.end(),
                                   [&](const SetBlock& set) { return set.name == name; })) {
                fail(number, Broken::StartedTwice);
            } else {
                open = PlacedSet{{name, on, number, 0, start, 0, 0}, i, 0};
            }
        } else if (!open || open->name != name) {
            fail(number, Broken::EndWithoutStart);
        } else {
            open->endLine = number;
            open->end = offset;
            open->last = i;
            layout.sets.push_back(std::move(*open));
            open.reset();
        }
    }
    if (open && !layout.brokenLine) {
        fail(open->beginLine, Broken::StartWithoutEnd);
    }
    // What each set maps, as it is when on.
    for (PlacedSet& set : layout.sets) {
        for (std::size_t i = set.first + 1; counted && i < set.last; ++i) {
            std::string prefix;
            const std::string_view text = AsItsSetHasIt(WithoutOff(lines[i].text, prefix));
            if (const std::optional<LineMapping> mapping = MappingOf(text)) {
                set.mappings += mapping->names.size();
            }
        }
    }
    return layout;
}

// The content as lines, with the edits of one set verb.
class SetEditor {
  public:
    SetEditor(std::string_view content, SetResult result)
        : lines_(Sparse(content)), original_(content), result_(result) {
        for (const Line& line : lines_) {
            originalLines_ += line.Count();
        }
    }

    std::vector<TextHunk> Hunks() const { return HunksOf(lines_, original_, originalLines_); }

    // The lines to change: the layout is read anew after.
    Lines& lines() {
        layout_.reset();
        return lines_;
    }
    // Read once for each state of the lines.
    const Layout& layout() const {
        if (!layout_) {
            layout_ = LayoutOf(lines_, false);
        }
        return *layout_;
    }
    std::optional<PlacedSet> Find(std::string_view name) const {
        for (const PlacedSet& set : layout().sets) {
            if (set.name == name) {
                return set;
            }
        }
        return std::nullopt;
    }
    std::string Content() const { return Join(lines_); }
    SetResult result() const { return result_; }
    // Every line the content's own, in its place: nothing was changed.
    bool Changed() const {
        std::size_t next = 0;
        bool inPlace = true;
        for (const Line& line : lines_) {
            inPlace = inPlace && line.origin == next;
            next += line.Count();
        }
        if (next != originalLines_) {
            return true;
        }
        return !inPlace && !ReadAs(lines_, original_);  // a line written anew may read as before
    }
    std::u16string& note() { return note_; }
    // A line that could not be given back: where, once a release met it.
    std::optional<std::size_t> conflict;

    // What the set maps while it is on: each mapping line between its markers.
    std::vector<LineMapping> MappingsOf(const PlacedSet& set) const {
        std::vector<LineMapping> mappings;
        for (std::size_t i = set.first + 1; i < set.last; ++i) {
            std::string prefix;
            if (const std::optional<LineMapping> mapping =
                    MappingOf(WithoutOff(lines_[i].text, prefix))) {
                mappings.push_back(*mapping);
            }
        }
        return mappings;
    }

    // Takes off every active line outside the set (lines_ indexes [from, to) are the set's) the
    // names that `take` picks, keeping each such line whole behind the tag, with the names left
    // on an active line after it; with `onlyGivenBack`, only off the lines that a give-back
    // just put back. The runs are searched for the lines that may name a candidate, and split
    // around each.
    template <typename Take>
    std::size_t TakeNames(const std::string& tag, std::size_t from, std::size_t to,
                          const std::vector<std::string>& candidates, Take take,
                          bool onlyGivenBack = false) {
        std::size_t taken = 0;
        Lines out;
        out.reserve(lines_.size());
        const NameFilter filter(candidates);
        const auto takeFrom = [&](Line& line, std::size_t index) {
            const bool looked = (!onlyGivenBack || line.givenBack) && filter.MayName(line.text);
            const std::optional<LineMapping> mapping = looked ? MappingOf(line.text) : std::nullopt;
            std::vector<std::string> names;
            if (mapping) {
                for (const std::string& name : mapping->names) {
                    if (take(name, mapping->answers)) {
                        names.push_back(name);
                    }
                }
            }
            if (names.empty()) {
                out.push_back(std::move(line));
                return;
            }
            ++taken;
            // The names left stand on the next line, which the kept one's ending goes to: a
            // last line without one gets a break before them.
            const std::optional<std::string> left = WithoutNames(line.text, names);
            out.push_back(Line::Made(tag + std::string(line.text),
                                     left && line.ending.empty() ? Break() : line.ending));
            if (left) {
                out.push_back(Line::Made(RestLine(*left), line.ending));
            }
            TakenFrom(index, names);
        };
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            Line& line = lines_[i];
            if ((i >= from && i < to) || (line.IsRun() && onlyGivenBack)) {
                out.push_back(std::move(line));
            } else if (!line.IsRun()) {
                takeFrom(line, i);
            } else {
                // Most lines name none of the names: they stay in the run, never parsed.
                const std::string_view run = line.text;
                std::size_t done = 0;
                std::size_t doneLines = 0;
                for (;;) {
                    std::size_t passed = 0;
                    const std::size_t at = filter.NextNaming(run, done, passed);
                    if (at == std::string_view::npos) {
                        break;
                    }
                    if (at > done) {
                        out.push_back(Line::Run(run.substr(done, at - done),
                                                line.origin + doneLines, line.offset + done,
                                                passed));
                        doneLines += passed;
                    }
                    Line named = LineAt(run, at, line.origin + doneLines);
                    named.offset += line.offset;
                    done = at + named.text.size() + named.ending.size();
                    ++doneLines;
                    takeFrom(named, i);
                }
                if (done < run.size()) {
                    out.push_back(Line::Run(run.substr(done), line.origin + doneLines,
                                            line.offset + done, line.run - doneLines));
                }
            }
        }
        lines_ = std::move(out);
        layout_.reset();
        return taken;
    }

    // Gives back every line kept behind the tag (among lines_ indexes [from, to)) whose line as
    // it was `pick` accepts, where the names left beside it are as the taking left them;
    // otherwise `conflict` names the line.
    template <typename Pick>
    std::size_t GiveBack(const std::string& tag, Pick pick, std::size_t from = 0,
                         std::size_t to = NoOrigin) {
        std::size_t given = 0;
        Lines out;
        out.reserve(lines_.size());
        std::size_t number = 0;  // of the line before lines_[i], from 1
        for (std::size_t i = 0; i < lines_.size(); number += lines_[i].Count(), ++i) {
            std::string prefix;
            const std::string_view body =
                lines_[i].IsRun() ? std::string_view() : WithoutOff(lines_[i].text, prefix);
            if (i < from || i >= to || !body.starts_with(tag) || !pick(body.substr(tag.size()))) {
                out.push_back(std::move(lines_[i]));
                continue;
            }
            const std::string kept(body.substr(tag.size()));
            const std::string_view ending = lines_[i].ending;
            ++given;
            // The line after it: the names left, the names left kept for another set in turn,
            // or neither when every name was taken.
            std::string nextPrefix;
            const std::string_view next = TextAfter(i, 1, nextPrefix);
            if (i + 1 < lines_.size() && nextPrefix == prefix && next.ends_with(RestTag) &&
                !next.starts_with("#")) {
                if (!IsLeftOf(kept, next)) {
                    conflict = number + 2;
                    return 0;
                }
                out.push_back(Line::Made(prefix + kept, lines_[i + 1].ending));
                out.back().givenBack = true;
                number += lines_[i].Count();
                ++i;
                continue;
            }
            const std::size_t close = next.find(']');
            if (i + 1 < lines_.size() && nextPrefix == prefix && next.starts_with(MarkPrefix) &&
                !next.starts_with(MarkerStem) && close != std::string_view::npos &&
                IsLeftOf(kept, next.substr(close + 1))) {
                // The names left were taken in turn: that taking now keeps this whole line.
                const std::string otherTag(next.substr(0, close + 1));
                const std::string left(next.substr(close + 1));
                std::vector<std::string> names;
                std::string restPrefix;
                const std::string_view rest = TextAfter(i, 2, restPrefix);
                const bool hasRest = i + 2 < lines_.size() && restPrefix == prefix &&
                                     rest.ends_with(RestTag) && !rest.starts_with("#");
                const std::optional<LineMapping> leftMapping = MappingOf(left);
                const std::optional<LineMapping> restMapping =
                    hasRest ? MappingOf(rest) : std::nullopt;
                for (const std::string& name :
                     leftMapping ? leftMapping->names : std::vector<std::string>{}) {
                    if (!restMapping || !Names(restMapping->names, name)) {
                        names.push_back(name);
                    }
                }
                const std::string_view lastEnding = lines_[i + (hasRest ? 2 : 1)].ending;
                const std::optional<std::string> stays = WithoutNames(kept, names);
                out.push_back(Line::Made(prefix + otherTag + kept,
                                         stays && lastEnding.empty() ? Break() : lastEnding));
                if (stays) {
                    out.push_back(Line::Made(prefix + RestLine(*stays), lastEnding));
                }
                for (const std::size_t last = i + (hasRest ? 2 : 1); i < last; ++i) {
                    number += lines_[i].Count();
                }
                continue;
            }
            out.push_back(Line::Made(prefix + kept, ending));
            out.back().givenBack = true;
        }
        lines_ = std::move(out);
        layout_.reset();
        return given;
    }

    // The names that one set holds, taken from wherever they answer elsewhere.
    std::size_t TakeForSet(const PlacedSet& set, bool onlyGivenBack = false) {
        const std::vector<LineMapping> held = MappingsOf(set);
        std::vector<std::string> names;
        for (const LineMapping& mapping : held) {
            names.insert(names.end(), mapping.names.begin(), mapping.names.end());
        }
        return TakeNames(
            TakenTag(set.name), set.first, set.last + 1, names,
            [&](const std::string& name, const ResolverAnswers& answers) {
                return std::any_of(held.begin(), held.end(), [&](const LineMapping& m) {
                    return Names(m.names, name) && AnswersElsewhere(answers, m.answers);
                });
            },
            onlyGivenBack);
    }

    // Gives back what the set took; the other sets that are on then take from the lines that
    // came back what they map, so that they answer for their names as before.
    std::size_t GiveBackForSet(std::string_view set) {
        const std::size_t given = GiveBack(TakenTag(set), [](std::string_view) { return true; });
        if (given > 0 && !conflict) {
            TakeAgainFromGivenBack(set, {});
        }
        return given;
    }

    // The lines that came back give up again what still must not answer from them: the names
    // of the other sets that are on, and the names that are off (but `enabled`).
    void TakeAgainFromGivenBack(std::string_view set, std::string_view enabled) {
        std::vector<std::string> others;
        for (const PlacedSet& other : layout().sets) {
            if (other.on && other.name != set) {
                others.push_back(other.name);
            }
        }
        for (const std::string& other : others) {
            TakeForSet(*Find(other), true);
        }
        std::vector<std::string> off;
        for (std::string& name : DisabledNames()) {
            if (!SameHostName(name, enabled)) {
                off.push_back(std::move(name));
            }
        }
        if (!off.empty()) {
            TakeNames(
                std::string(DisabledTag), 0, 0, off,
                [&](const std::string& name, const ResolverAnswers&) { return Names(off, name); },
                true);
        }
        for (Line& line : lines_) {
            line.givenBack = false;
        }
    }

    // The names that "disable" keeps off: those of each kept line that its line of the names
    // left lacks.
    std::vector<std::string> DisabledNames() const {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            std::string prefix;
            const std::string_view body =
                lines_[i].IsRun() ? std::string_view() : WithoutOff(lines_[i].text, prefix);
            if (!body.starts_with(DisabledTag)) {
                continue;
            }
            const std::optional<LineMapping> kept = MappingOf(body.substr(DisabledTag.size()));
            std::optional<LineMapping> left;
            if (i + 1 < lines_.size()) {
                std::string nextPrefix;
                const std::string_view next = TextAfter(i, 1, nextPrefix);
                if (next.ends_with(RestTag) && !next.starts_with("#")) {
                    left = MappingOf(next);
                }
            }
            for (const std::string& name : kept ? kept->names : std::vector<std::string>{}) {
                if ((!left || !Names(left->names, name)) && !Names(names, name)) {
                    names.push_back(name);
                }
            }
        }
        return names;
    }

    // A set switched on takes back its own lines that other sets took while it was off: it
    // answers for its names now.
    void ReclaimOwnLines(const PlacedSet& set) {
        std::vector<std::string> tags;
        for (std::size_t i = set.first + 1; i < set.last; ++i) {
            const std::string_view text = lines_[i].text;
            const std::size_t close = text.find(']');
            if (text.starts_with(TakenPrefix) && close != std::string_view::npos) {
                const std::string tag(text.substr(0, close + 1));
                if (std::find(tags.begin(), tags.end(), tag) == tags.end()) {
                    tags.push_back(tag);
                }
            }
        }
        for (const std::string& tag : tags) {
            const PlacedSet block = *Find(set.name);
            GiveBack(
                tag, [](std::string_view) { return true; }, block.first + 1, block.last);
        }
        for (Line& line : lines_) {
            line.givenBack = false;
        }
    }

    // Each line between the set's markers, with its state's prefix.
    void Switch(const PlacedSet& set, bool on) {
        lines_[set.first].Set(BeginMarker(set.name, on));
        for (std::size_t i = set.first + 1; i < set.last; ++i) {
            const std::string_view text = lines_[i].text;
            if (on && text.starts_with(OffPrefix)) {
                lines_[i].Set(std::string(text.substr(OffPrefix.size())));
            } else if (!on) {
                lines_[i].Set(std::string(OffPrefix) + std::string(text));
            }
        }
        layout_.reset();
    }

    // Says which other set's lines gave a name up.
    void TakenFrom(std::size_t index, const std::vector<std::string>& names) {
        for (const PlacedSet& other : layoutBefore_) {
            if (index > other.first && index < other.last) {
                for (const std::string& name : names) {
                    takenFromSets_.push_back({name, other.name});
                }
            }
        }
    }
    void NoteTakenFrom(std::string_view set) {
        for (const auto& [name, other] : takenFromSets_) {
            if (!note_.empty()) {
                note_ += u"\n";
            }
            note_ += Filled(Tr("The set %1$s also maps %2$s; the set %3$s, switched on later, "
                               "answers for it now."),
                            {Shown(other), Shown(name), Shown(set)});
        }
        takenFromSets_.clear();
    }
    void Remember() { layoutBefore_ = layout().sets; }

  private:
    // Whether `left` (with its mark) is the kept line without some of its names.
    static bool IsLeftOf(std::string_view kept, std::string_view left) {
        const std::optional<LineMapping> whole = MappingOf(kept);
        const std::optional<LineMapping> part = MappingOf(left);
        if (!whole || !part) {
            return false;
        }
        std::vector<std::string> gone;
        for (const std::string& name : whole->names) {
            if (!Names(part->names, name)) {
                gone.push_back(name);
            }
        }
        const std::optional<std::string> expected = WithoutNames(kept, gone);
        return expected && RestLine(*expected) == left;
    }

    // The text of the line `next` after lines_[i], its state's prefix apart; nothing after the
    // last. A run's first line holds no mark, which is all that is asked of such a line.
    std::string_view TextAfter(std::size_t i, std::size_t next, std::string& prefix) const {
        prefix.clear();
        if (i + next >= lines_.size() || lines_[i + next].IsRun()) {
            return {};
        }
        return WithoutOff(lines_[i + next].text, prefix);
    }

    Lines lines_;
    std::string_view original_;
    std::size_t originalLines_ = 0;
    SetResult result_;
    mutable std::optional<Layout> layout_;
    std::u16string note_;
    std::vector<PlacedSet> layoutBefore_;
    std::vector<std::pair<std::string, std::string>> takenFromSets_;
};

SetChange Refused(OutcomeCode code, std::u16string message) {
    return {code, false, {}, std::move(message), {}};
}

// The refusal of every set verb while the markers are broken, or of a name that is none.
std::optional<SetChange> RefusedSet(const SetEditor& editor, std::string_view set) {
    if (!IsSetName(set)) {
        return Refused(OutcomeCode::RefusedSetName,
                       Filled(Tr("%1$s is no set name: a set's name has letters, digits, \"-\", "
                                 "\"_\" and \".\" only, at most 64 of them."),
                              {InQuotes(FromUtf8(set))}));
    }
    const Layout& layout = editor.layout();
    if (layout.brokenLine) {
        return Refused(OutcomeCode::BrokenSets,
                       Filled(Tr("The sets of the hosts file are broken at line %1$s: %2$s. "
                                 "Nothing was changed."),
                              {Number(*layout.brokenLine), BrokenText(layout.broken)}));
    }
    return std::nullopt;
}

SetChange NoSuchSet(std::string_view set) {
    return Refused(
        OutcomeCode::NoSuchSet,
        Filled(Tr("The hosts file has no set %1$s. Nothing was changed."), {Shown(set)}));
}

SetChange Conflict(const SetEditor& editor, std::string_view set) {
    return Refused(OutcomeCode::SetConflict,
                   Filled(Tr("Line %1$s is no longer as the set %2$s left it, so its lines were "
                             "not given back. Nothing was changed."),
                          {Number(*editor.conflict), Shown(set)}));
}

SetChange Done(SetEditor& editor, OutcomeCode code, std::u16string message) {
    SetChange change{code, editor.Changed(), {}, std::move(message), editor.note()};
    if (change.changed) {
        if (editor.result() == SetResult::Content) {
            change.content = editor.Content();
        }
        change.hunks = editor.Hunks();
    }
    return change;
}

// Switches the set on or off where it stands; false when a line could not be given back.
bool SwitchSet(SetEditor& editor, std::string_view name, bool on) {
    const std::optional<PlacedSet> set = editor.Find(name);
    if (set->on == on) {
        return true;
    }
    if (!on) {
        editor.GiveBackForSet(name);
        if (editor.conflict) {
            return false;
        }
        editor.Switch(*editor.Find(name), false);
        return true;
    }
    editor.Switch(*set, true);
    editor.ReclaimOwnLines(*editor.Find(name));
    if (editor.conflict) {
        return false;
    }
    editor.Remember();
    editor.TakeForSet(*editor.Find(name));
    editor.NoteTakenFrom(name);
    return true;
}

// Makes a set's lines anew: its names given back, `edit` applied to the lines between its
// markers as they are when on, the state's prefix put back, and its names taken again if on.
template <typename Edit>
bool EditSet(SetEditor& editor, std::string_view name, Edit edit) {
    const bool on = editor.Find(name)->on;
    if (on) {
        editor.GiveBackForSet(name);
        if (editor.conflict) {
            return false;
        }
    } else {
        editor.Switch(*editor.Find(name), true);
    }
    const PlacedSet set = *editor.Find(name);
    Lines& lines = editor.lines();
    const auto first = lines.begin() + static_cast<std::ptrdiff_t>(set.first + 1);
    const auto last = lines.begin() + static_cast<std::ptrdiff_t>(set.last);
    Lines inner(first, last);
    edit(inner);
    lines.insert(lines.erase(first, last), inner.begin(), inner.end());
    if (on) {
        editor.Remember();
        editor.TakeForSet(*editor.Find(name));
        editor.NoteTakenFrom(name);
    } else {
        lines[set.first].Set(BeginMarker(name, true));
        editor.Switch(*editor.Find(name), false);
    }
    return true;
}

// A new set, off, at the end of the content, on lines of its own.
void AppendSet(SetEditor& editor, std::string_view name) {
    Lines& lines = editor.lines();
    if (!lines.empty() && lines.back().ending.empty()) {
        lines.back().ending = Break();
        lines.back().origin = NoOrigin;
    }
    lines.push_back(Line::Made(BeginMarker(name, false), Break()));
    lines.push_back(Line::Made(EndMarker(name), Break()));
}

}  // namespace

SetChange PlanSetAdd(std::string_view content, std::string_view set, std::u16string_view domain,
                     std::u16string_view address, SetResult result) {
    SetEditor editor(content, result);
    if (std::optional<SetChange> refused = RefusedSet(editor, set)) {
        return *refused;
    }
    const CheckedAdd add = CheckCommandLineAdd(domain, address);
    if (add.refusal) {
        return Refused(add.refusal->code, add.refusal->message);
    }
    const std::string name = ToSystemCodePage(domain);
    const std::string written = ToSystemCodePage(add.written);
    if (!editor.Find(set)) {
        AppendSet(editor, set);
    }
    bool already = false;
    const bool edited = EditSet(editor, set, [&](Lines& inner) {
        // The set keeps one answer of each family for a name: another of the same family goes.
        Lines kept;
        for (Line& line : inner) {
            const std::optional<LineMapping> mapping = MappingOf(line.text);
            if (mapping && Names(mapping->names, name)) {
                if (mapping->answers == add.answers) {
                    already = true;
                } else if (AnswersElsewhere(mapping->answers, add.answers)) {
                    if (const std::optional<std::string> left = WithoutNames(line.text, {name})) {
                        line.Set(*left);
                    } else {
                        continue;
                    }
                }
            }
            kept.push_back(std::move(line));
        }
        if (!already) {
            kept.push_back(Line::Made(written + "\t" + name, Break()));
        }
        inner = std::move(kept);
    });
    if (!edited) {
        return Conflict(editor, set);
    }
    if (!editor.Changed()) {
        return Refused(OutcomeCode::InEffect,
                       Filled(Tr("The set %1$s maps %2$s to %3$s already; nothing was changed."),
                              {Shown(set), InQuotes(domain), InQuotes(add.written)}));
    }
    return Done(editor, OutcomeCode::SetAdded,
                Filled(Tr("The set %1$s maps %2$s to %3$s."),
                       {Shown(set), InQuotes(domain), InQuotes(add.written)}));
}

SetChange PlanSetRemove(std::string_view content, std::string_view set, std::u16string_view domain,
                        SetResult result) {
    SetEditor editor(content, result);
    if (std::optional<SetChange> refused = RefusedSet(editor, set)) {
        return *refused;
    }
    if (!editor.Find(set)) {
        return NoSuchSet(set);
    }
    const std::string name = ToSystemCodePage(domain);
    bool found = false;
    const bool edited = EditSet(editor, set, [&](Lines& inner) {
        Lines kept;
        for (Line& line : inner) {
            const std::optional<LineMapping> mapping = MappingOf(line.text);
            if (mapping && Names(mapping->names, name)) {
                found = true;
                const std::optional<std::string> left = WithoutNames(line.text, {name});
                if (!left) {
                    continue;
                }
                line.Set(*left);
            }
            kept.push_back(std::move(line));
        }
        inner = std::move(kept);
    });
    if (!edited) {
        return Conflict(editor, set);
    }
    if (!found) {
        return Refused(OutcomeCode::NotPresent,
                       Filled(Tr("The set %1$s does not map %2$s; nothing was changed."),
                              {Shown(set), InQuotes(domain)}));
    }
    return Done(editor, OutcomeCode::SetRemoved,
                Filled(Tr("The set %1$s no longer maps %2$s."), {Shown(set), InQuotes(domain)}));
}

SetChange PlanSetLoad(std::string_view content, std::string_view set, std::string_view text,
                      SetResult result) {
    SetEditor editor(content, result);
    if (std::optional<SetChange> refused = RefusedSet(editor, set)) {
        return *refused;
    }
    Lines loaded = Split(text);
    std::size_t number = 0;
    std::size_t mappings = 0;
    for (Line& line : loaded) {
        ++number;
        if (line.text.find(MarkerStem) != std::string::npos ||
            line.text.find("#[torvane-") != std::string::npos || line.text.starts_with(OffPrefix)) {
            return Refused(OutcomeCode::RefusedLine,
                           Filled(Tr("Line %1$s of the file was refused: it holds a mark of "
                                     "Torvane's own. Nothing was changed."),
                                  {Number(number)}));
        }
        // Blank lines and comments stay as they are; every other line is a mapping, checked
        // as an add checks it.
        const std::size_t first = line.text.find_first_not_of(" \t\r\v\f");
        if (first == std::string::npos || line.text[first] == '#') {
            continue;
        }
        const std::vector<std::string> fields = FieldsBeforeComment(line.text);
        if (fields.size() < 2) {
            return Refused(OutcomeCode::RefusedLine,
                           Filled(Tr("Line %1$s of the file was refused: it is no mapping of an "
                                     "address to a name. Nothing was changed."),
                                  {Number(number)}));
        }
        const LineMapping given{fields[0], {fields.begin() + 1, fields.end()}, {}};
        const LineMapping* mapping = &given;
        std::string written;
        for (const std::string& name : mapping->names) {
            const CheckedAdd add =
                CheckCommandLineAdd(FromSystemCodePage(name), FromSystemCodePage(mapping->address));
            if (add.refusal) {
                return Refused(OutcomeCode::RefusedLine,
                               Filled(Tr("Line %1$s of the file was refused: %2$s Nothing was "
                                         "changed."),
                                      {Number(number), add.refusal->message}));
            }
            written = ToSystemCodePage(add.written);
        }
        mappings += mapping->names.size();
        // The address as the add writes it (plain decimal, IPv6's canonical text), so that the
        // resolver takes the line as it was meant.
        if (written != given.address) {
            const std::size_t at = line.text.find(given.address);
            line.Set(std::string(line.text.substr(0, at)) + written +
                     std::string(line.text.substr(at + given.address.size())));
        }
        line.ending = Break();
    }
    // The lines loaded end as the lines that this program writes do, whatever the file had.
    for (Line& line : loaded) {
        line.origin = NoOrigin;  // a line of the file loaded, not of the hosts file
        line.ending = Break();
    }
    if (!editor.Find(set)) {
        AppendSet(editor, set);
    }
    if (!EditSet(editor, set, [&](Lines& inner) { inner = loaded; })) {
        return Conflict(editor, set);
    }
    if (!editor.Changed()) {
        return Refused(OutcomeCode::InEffect,
                       Filled(Tr("The set %1$s holds these lines already; nothing was changed."),
                              {Shown(set)}));
    }
    return Done(editor, OutcomeCode::SetLoaded,
                Filled(Tr("The set %1$s now holds the %2$s mappings of the file."),
                       {Shown(set), Number(mappings)}));
}

SetChange PlanSetSwitch(std::string_view content, std::string_view set, SetSwitch to,
                        SetResult result) {
    SetEditor editor(content, result);
    if (std::optional<SetChange> refused = RefusedSet(editor, set)) {
        return *refused;
    }
    if (!editor.Find(set)) {
        return NoSuchSet(set);
    }
    if (to == SetSwitch::Use) {
        std::vector<std::string> others;
        for (const SetBlock& other : editor.layout().sets) {
            if (other.name != set && other.on) {
                others.push_back(other.name);
            }
        }
        for (const std::string& other : others) {
            if (!SwitchSet(editor, other, false)) {
                return Conflict(editor, other);
            }
        }
    }
    if (!SwitchSet(editor, set, to != SetSwitch::Off)) {
        return Conflict(editor, set);
    }
    const std::u16string done =
        to == SetSwitch::Off ? Filled(Tr("The set %1$s is off."), {Shown(set)})
        : to == SetSwitch::On
            ? Filled(Tr("The set %1$s is on."), {Shown(set)})
            : Filled(Tr("The set %1$s is on, and every other set is off."), {Shown(set)});
    if (!editor.Changed()) {
        return Refused(OutcomeCode::InEffect, done + Tr(" Nothing needed changing."));
    }
    return Done(editor, to == SetSwitch::Off ? OutcomeCode::SwitchedOff : OutcomeCode::SwitchedOn,
                done);
}

SetChange PlanSetDelete(std::string_view content, std::string_view set, SetResult result) {
    SetEditor editor(content, result);
    if (std::optional<SetChange> refused = RefusedSet(editor, set)) {
        return *refused;
    }
    if (!editor.Find(set)) {
        return Refused(
            OutcomeCode::NotPresent,
            Filled(Tr("The hosts file has no set %1$s; nothing was changed."), {Shown(set)}));
    }
    if (!SwitchSet(editor, set, false)) {
        return Conflict(editor, set);
    }
    const PlacedSet block = *editor.Find(set);
    Lines& lines = editor.lines();
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(block.first),
                lines.begin() + static_cast<std::ptrdiff_t>(block.last + 1));
    return Done(editor, OutcomeCode::SetDeleted,
                Filled(Tr("The set %1$s and its lines are gone."), {Shown(set)}));
}

SetChange PlanDisable(std::string_view content, std::u16string_view domain, SetResult result) {
    if (const std::optional<Refusal> refusal = RemoveRefusal(domain)) {
        return Refused(refusal->code, refusal->message);
    }
    SetEditor editor(content, result);
    const std::string name = ToSystemCodePage(domain);
    editor.TakeNames(
        std::string(DisabledTag), 0, 0, {name},
        [&](const std::string& each, const ResolverAnswers&) { return SameHostName(each, name); });
    if (!editor.Changed()) {
        return Refused(
            OutcomeCode::NotPresent,
            Filled(Tr("No line that is on maps %1$s; nothing was changed."), {InQuotes(domain)}));
    }
    return Done(editor, OutcomeCode::Disabled,
                Filled(Tr("%1$s is off: the lines that mapped it are kept, and \"enable\" brings "
                          "them back."),
                       {InQuotes(domain)}));
}

SetChange PlanEnable(std::string_view content, std::u16string_view domain, SetResult result) {
    if (const std::optional<Refusal> refusal = RemoveRefusal(domain)) {
        return Refused(refusal->code, refusal->message);
    }
    SetEditor editor(content, result);
    const std::string name = ToSystemCodePage(domain);
    editor.GiveBack(std::string(DisabledTag), [&](std::string_view kept) {
        const std::optional<LineMapping> mapping = MappingOf(kept);
        return mapping && Names(mapping->names, name);
    });
    if (!editor.conflict) {
        editor.TakeAgainFromGivenBack({}, name);
    }
    if (editor.conflict) {
        return Refused(OutcomeCode::SetConflict,
                       Filled(Tr("Line %1$s is no longer as \"disable\" left it, so its lines were "
                                 "not given back. Nothing was changed."),
                              {Number(*editor.conflict)}));
    }
    if (!editor.Changed()) {
        return Refused(OutcomeCode::NotPresent,
                       Filled(Tr("%1$s is not off; nothing was changed."), {InQuotes(domain)}));
    }
    return Done(editor, OutcomeCode::Enabled, Filled(Tr("%1$s is on again."), {InQuotes(domain)}));
}

std::optional<std::string> TakeNameFromKeptLines(
    std::string_view content, std::string_view name,
    const std::function<bool(const ResolverAnswers&)>& from) {
    Lines lines = Sparse(content);  // a kept line holds a mark, never in a run
    bool changed = false;
    Lines out;
    out.reserve(lines.size());
    for (Line& line : lines) {
        std::string prefix;
        const std::string_view body =
            line.IsRun() ? std::string_view() : WithoutOff(line.text, prefix);
        const std::size_t close = body.find(']');
        const bool kept = (body.starts_with(TakenPrefix) || body.starts_with(DisabledTag)) &&
                          close != std::string_view::npos;
        const std::optional<LineMapping> mapping =
            kept ? MappingOf(body.substr(close + 1)) : std::nullopt;
        if (!mapping || !Names(mapping->names, name) || !from(mapping->answers)) {
            out.push_back(std::move(line));
            continue;
        }
        changed = true;
        // The line as it was loses the name as the line itself would have; kept for nothing
        // else, it goes.
        if (const std::optional<std::string> left =
                WithoutNames(body.substr(close + 1), {std::string(name)})) {
            out.push_back(
                Line::Made(prefix + std::string(body.substr(0, close + 1)) + *left, line.ending));
        }
    }
    if (!changed) {
        return std::nullopt;
    }
    return Join(out);
}

SetChange PlanSetCommand(std::string_view content, const SetCommand& command, SetResult result) {
    switch (command.verb) {
        case SetVerb::Add:
            return PlanSetAdd(content, command.set, command.domain, command.address, result);
        case SetVerb::Remove:
            return PlanSetRemove(content, command.set, command.domain, result);
        case SetVerb::Load:
            return PlanSetLoad(content, command.set, command.lines, result);
        case SetVerb::On:
            return PlanSetSwitch(content, command.set, SetSwitch::On, result);
        case SetVerb::Off:
            return PlanSetSwitch(content, command.set, SetSwitch::Off, result);
        case SetVerb::Use:
            return PlanSetSwitch(content, command.set, SetSwitch::Use, result);
        case SetVerb::Delete:
            return PlanSetDelete(content, command.set, result);
        case SetVerb::Disable:
            return PlanDisable(content, command.domain, result);
        case SetVerb::Enable:
            break;
    }
    return PlanEnable(content, command.domain, result);
}

namespace {

constexpr std::pair<SetVerb, std::string_view> SetVerbWords[] = {
    {SetVerb::Add, "add"},       {SetVerb::Remove, "remove"},   {SetVerb::Load, "load"},
    {SetVerb::On, "on"},         {SetVerb::Off, "off"},         {SetVerb::Use, "use"},
    {SetVerb::Delete, "delete"}, {SetVerb::Disable, "disable"}, {SetVerb::Enable, "enable"}};

}  // namespace

std::string_view SetVerbWord(SetVerb verb) {
    for (const auto& [named, word] : SetVerbWords) {
        if (named == verb) {
            return word;
        }
    }
    return {};
}

std::optional<SetVerb> SetVerbNamed(std::string_view word) {
    for (const auto& [verb, named] : SetVerbWords) {
        if (named == word) {
            return verb;
        }
    }
    return std::nullopt;
}

std::string SetVerbName(SetVerb verb) {
    const std::string word(SetVerbWord(verb));
    return verb == SetVerb::Disable || verb == SetVerb::Enable ? word : "set " + word;
}

std::vector<SetBlock> SetsOf(std::string_view content) {
    return ReadSets(content).sets;
}

std::vector<ListedMapping> MappingsWithSets(std::string_view content) {
    const Lines lines = Split(content);
    const Layout layout = LayoutOf(lines, false);
    std::vector<ListedMapping> listed;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const SetBlock* in = nullptr;
        for (const SetBlock& set : layout.sets) {
            if (i + 1 > set.beginLine && i + 1 < set.endLine) {
                in = &set;
            }
        }
        std::string prefix;
        const std::string_view text = in ? WithoutOff(lines[i].text, prefix) : lines[i].text;
        if (const std::optional<LineMapping> mapping = MappingOf(text)) {
            listed.push_back({i + 1, mapping->address, mapping->names,
                              in ? std::optional<std::string>(in->name) : std::nullopt,
                              in ? in->on : true});
        }
    }
    return listed;
}

std::optional<std::string> SetLines(std::string_view content, std::string_view set) {
    const Lines lines = Sparse(content);
    for (const PlacedSet& block : LayoutOf(lines, false).sets) {
        if (block.name != set) {
            continue;
        }
        std::string text;
        for (std::size_t i = block.first + 1; i < block.last; ++i) {
            std::string prefix;
            text += AsItsSetHasIt(WithoutOff(lines[i].text, prefix));
            text += lines[i].ending;
        }
        return text;
    }
    return std::nullopt;
}

bool IsSetName(std::string_view name) {
    if (name.empty() || name.size() > MaxSetName) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    });
}

SetLayout ReadSets(std::string_view content) {
    const Layout layout = LayoutOf(Sparse(content), true);
    SetLayout sets{{layout.sets.begin(), layout.sets.end()}, layout.brokenLine, {}};
    if (layout.brokenLine) {
        sets.brokenWhat = ToUtf8(BrokenText(layout.broken));
    }
    return sets;
}

}  // namespace torvane
