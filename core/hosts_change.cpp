#include "hosts_change.h"

#include <utility>

#include "code_page.h"
#include "hosts_lines.h"
#include "hosts_sets.h"
#include "line_break.h"

namespace torvane {

namespace {

// What must come before a line appended to the content: a line break when its last line
// lacks one, so that the new line stands on a line of its own.
std::string BreakBefore(std::string_view content) {
    return !content.empty() && content.back() != '\n' ? ToSystemCodePage(LineBreak) : std::string();
}

}  // namespace

AddPlan::Step StepOf(const EarlierLines& found, const ResolverAnswers& address, AddMode mode) {
    if (mode == AddMode::UnlessInEffect && TakesEffect(found, address)) {
        return AddPlan::Step::Nothing;
    }
    return found.mustChange ? AddPlan::Step::Replace : AddPlan::Step::Append;
}

AddPlan PlanAdd(std::string_view content, std::string_view name, const ResolverAnswers& address,
                std::string_view line, AddMode mode) {
    AddPlan plan;
    LookAtEarlierLines(content, name, address, plan.found);
    plan.step = StepOf(plan.found, address, mode);
    if (plan.step == AddPlan::Step::Append) {
        plan.bytes = BreakBefore(content) + std::string(line);
    } else if (plan.step == AddPlan::Step::Replace) {
        plan.bytes = TakeNameFromLinesElsewhere(content, name, address).content;
        // Lines that a set keeps would bring the name back where they are given back.
        if (std::optional<std::string> kept =
                TakeNameFromKeptLines(plan.bytes, name, [&](const ResolverAnswers& answers) {
                    return AnswersElsewhere(answers, address);
                })) {
            plan.bytes = std::move(*kept);
        }
        plan.bytes += BreakBefore(plan.bytes);
        plan.bytes += line;
    }
    return plan;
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
    std::optional<std::string> kept =
        TakeNameFromKeptLines(removal.content, name, [](const ResolverAnswers&) { return true; });
    if (kept) {
        return kept;
    }
    if (removal.linesChanged == 0) {
        return std::nullopt;
    }
    return std::move(removal.content);
}

}  // namespace torvane
