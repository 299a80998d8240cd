#pragma once

// What an add or a remove makes of the hosts file's content, decided on its bytes alone. The
// changes themselves (hosts_file.h) carry out what these decide, under the file's lock, and
// their dry runs show it, so that a dry run says what the change does.

#include <optional>
#include <string>
#include <string_view>

#include "hosts_lines.h"
#include "ip_address.h"

namespace torvane {

// The window's add appends its line whatever the file holds; the command line's writes nothing
// where the mapping takes effect already, so that the same add twice changes nothing.
enum class AddMode { Always, UnlessInEffect };

struct AddPlan {
    enum class Step {
        Nothing,  // the mapping takes effect already (AddMode::UnlessInEffect only)
        Append,   // no line changes: `bytes` go at the end
        Replace,  // a line gives up the name: `bytes` are the whole new content
    };
    Step step = Step::Nothing;
    std::string bytes;
    EarlierLines found;  // what the lines that name the domain hold
};

// What an add decides once it has looked at every line of the content (LookAtEarlierLines).
AddPlan::Step StepOf(const EarlierLines& found, const ResolverAnswers& address, AddMode mode);

// What an add of the name at the address does to the content: `line` is its line with its
// break, in the file's code page. Where an earlier line would answer a question of the address
// with another one the name comes off it (TakeNameFromLinesElsewhere), and where the content
// lacks a final break one goes before the line, so that it stands on a line of its own.
AddPlan PlanAdd(std::string_view content, std::string_view name, const ResolverAnswers& address,
                std::string_view line, AddMode mode);

// The content after the plan.
std::string ContentAfter(std::string_view content, const AddPlan& plan);

// The content without the name (RemoveHostName), or nothing when no line names it.
std::optional<std::string> PlanRemove(std::string_view content, std::string_view name);

}  // namespace torvane
