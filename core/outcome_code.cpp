#include "outcome_code.h"

#include <array>
#include <utility>

namespace torvane {

namespace {

constexpr std::array<std::pair<OutcomeCode, std::string_view>, 41> Names{{
    {OutcomeCode::Added, "added"},
    {OutcomeCode::InEffect, "in_effect"},
    {OutcomeCode::Removed, "removed"},
    {OutcomeCode::NotPresent, "not_present"},
    {OutcomeCode::Reset, "reset"},
    {OutcomeCode::AlreadyStock, "already_stock"},
    {OutcomeCode::Restored, "restored"},
    {OutcomeCode::AlreadyRestored, "already_restored"},
    {OutcomeCode::NothingKept, "nothing_kept"},
    {OutcomeCode::Listed, "listed"},
    {OutcomeCode::Shown, "shown"},
    {OutcomeCode::Undone, "undone"},
    {OutcomeCode::UndoRefused, "undo_refused"},
    {OutcomeCode::NoSuchChange, "no_such_change"},
    {OutcomeCode::HistoryDamaged, "history_damaged"},
    {OutcomeCode::EmptyDomain, "empty_domain"},
    {OutcomeCode::EmptyAddress, "empty_address"},
    {OutcomeCode::RefusedDomain, "refused_domain"},
    {OutcomeCode::RefusedAddress, "refused_address"},
    {OutcomeCode::Locked, "locked"},
    {OutcomeCode::ReadFailed, "read_failed"},
    {OutcomeCode::WriteFailed, "write_failed"},
    {OutcomeCode::RightsRefused, "rights_refused"},
    {OutcomeCode::NoAgent, "no_agent"},
    {OutcomeCode::NoPolkit, "no_polkit"},
    {OutcomeCode::WriterFailed, "writer_failed"},
    {OutcomeCode::BadRequest, "bad_request"},
    {OutcomeCode::SetAdded, "set_added"},
    {OutcomeCode::SetRemoved, "set_removed"},
    {OutcomeCode::SetLoaded, "set_loaded"},
    {OutcomeCode::SwitchedOn, "switched_on"},
    {OutcomeCode::SwitchedOff, "switched_off"},
    {OutcomeCode::SetDeleted, "set_deleted"},
    {OutcomeCode::Disabled, "disabled"},
    {OutcomeCode::Enabled, "enabled"},
    {OutcomeCode::NoSuchSet, "no_such_set"},
    {OutcomeCode::RefusedSetName, "refused_set_name"},
    {OutcomeCode::BrokenSets, "broken_sets"},
    {OutcomeCode::RefusedLine, "refused_line"},
    {OutcomeCode::SetConflict, "set_conflict"},
    {OutcomeCode::Failed, "failed"},
}};

}  // namespace

std::string_view CodeName(OutcomeCode code) {
    for (const auto& [named, name] : Names) {
        if (named == code) {
            return name;
        }
    }
    return "failed";
}

std::optional<OutcomeCode> CodeNamed(std::string_view name) {
    for (const auto& [code, named] : Names) {
        if (named == name) {
            return code;
        }
    }
    return std::nullopt;
}

}  // namespace torvane
