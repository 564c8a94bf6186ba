#pragma once

#include "model/Bytes.h"
#include "model/PlanUsage.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane::providers {

// The parts of the agent's account file that matter for plan usage: the signed-in account
// and the agent's cache of usage figures. Every field is optional; a part that does not decode
// drops out alone (see `decode`), so one odd row never costs the others.
struct ClaudeProfile {
    struct Account {
        std::optional<std::string> accountUuid;
        std::optional<std::string> organizationType;
    };
    struct KeyedWindow {
        // Per cent used.
        std::optional<double> utilization;
        std::optional<std::string> resetsAt;
    };
    struct Named {
        std::optional<std::string> displayName;
    };
    struct LimitRow {
        struct Scope {
            std::optional<Named> model;
            std::optional<Named> surface;
        };

        std::optional<std::string> kind;
        std::optional<std::string> group;
        std::optional<double> percent;
        std::optional<std::string> resetsAt;
        std::optional<Scope> scope;
    };
    struct Utilization {
        // A row that does not decode stays in the list as an empty entry.
        std::optional<std::vector<std::optional<LimitRow>>> limits;
        std::optional<KeyedWindow> fiveHour;
        std::optional<KeyedWindow> sevenDay;
        std::optional<KeyedWindow> sevenDayOpus;
        std::optional<KeyedWindow> sevenDaySonnet;
    };
    struct Cache {
        // Milliseconds since 1970.
        std::optional<double> fetchedAtMs;
        std::optional<std::string> accountUuid;
        std::optional<Utilization> utilization;
    };

    std::optional<Account> oauthAccount;
    std::optional<Cache> cachedUsageUtilization;

    // Absent only for bytes that are not JSON or not an object.
    static std::optional<ClaudeProfile> decode(const Bytes &bytes);

    // The reading the cache gives: absent unless it carries its time and figures, belongs to
    // the signed-in account, and has at least one window. The list of limit rows wins over
    // the keyed windows whenever it gives a limit.
    static std::optional<PlanUsage> planUsage(const ClaudeProfile &profile);
    static std::optional<PlanUsage::Limit> limit(const LimitRow &row);
    static std::vector<PlanUsage::Limit> keyedLimits(const Utilization &utilization);
    // "claude_max" gives "Max"; absent for a name with anything but letters and "_".
    static std::optional<std::string> planName(const std::string &organizationType);
};

} // namespace corvane::providers
