#include "hosts_change.h"

#include <utility>

#include "code_page.h"
#include "hosts_lines.h"
#include "line_break.h"

namespace torvane {

namespace {

// What must come before a line appended to the content: a line break when its last line
// lacks one, so that the new line stands on a line of its own.
std::string BreakBefore(std::string_view content) {
    return !content.empty() && content.back() != '\n' ? ToSystemCodePage(LineBreak) : std::string();
}

}  // namespace

AddPlan PlanAdd(std::string_view content, std::string_view name, std::uint32_t address,
                std::string_view line, AddMode mode) {
    if (mode == AddMode::UnlessInEffect && MappingTakesEffect(content, name, address)) {
        return {};
    }
    std::optional<NameRemoval> taken = TakeNameFromOtherIpv4Lines(content, name, address);
    if (!taken) {
        return {AddPlan::Step::Append, BreakBefore(content) + std::string(line)};
    }
    std::string bytes = std::move(taken->content);
    bytes += BreakBefore(bytes);
    bytes += line;
    return {AddPlan::Step::Replace, std::move(bytes)};
}

std::string ContentAfter(std::string_view content, const AddPlan& plan) {
    switch (plan.step) {
        case AddPlan::Step::Nothing:
            return std::string(content);
        case AddPlan::Step::Append:
            return std::string(content) + plan.bytes;
        case AddPlan::Step::Replace:
            break;
    }
    return plan.bytes;
}

std::optional<std::string> PlanRemove(std::string_view content, std::string_view name) {
    NameRemoval removal = RemoveHostName(content, name);
    if (removal.linesChanged == 0) {
        return std::nullopt;
    }
    return std::move(removal.content);
}

}  // namespace torvane
