#pragma once

#include <optional>
#include <string>

namespace corvane {

// The verdict on one run of a plan-usage check. `failed` may work next time; `unexpected` means
// the result was not in a form the provider understands, and the watch stops checking that
// agent version.
struct PlanUsageCheckOutcome {
    enum class Kind { checked, failed, unexpected };

    Kind kind = Kind::checked;
    std::string text;

    static PlanUsageCheckOutcome checked() { return {}; }
    static PlanUsageCheckOutcome failed(std::string why) { return {Kind::failed, std::move(why)}; }
    static PlanUsageCheckOutcome unexpected(std::string what) {
        return {Kind::unexpected, std::move(what)};
    }

    bool operator==(const PlanUsageCheckOutcome &) const = default;
};

// One run of an agent's plan-usage check, with the program's version at the time when known.
struct PlanUsageCheckRun {
    PlanUsageCheckOutcome outcome;
    std::optional<std::string> version;

    bool operator==(const PlanUsageCheckRun &) const = default;
};

} // namespace corvane
