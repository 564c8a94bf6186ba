#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::core {

// One pane of the application's tmux on a machine, as a pane listing or a watch tick gives it.
struct HostedPane {
    std::string session;
    std::int32_t pid = 0;
    bool isDead = false;
    std::optional<std::int32_t> deadStatus;
    std::optional<std::string> deadSignal;

    // From a session name and the rest of a listing line: exactly four fields split at every
    // space (pid, dead flag "1", dead status, dead signal; the last two may be empty). Absent
    // for another number of fields or a pid that is not a 32-bit number.
    static std::optional<HostedPane> from(std::string session, std::string_view rest);

    bool operator==(const HostedPane &) const = default;
};

} // namespace corvane::core
