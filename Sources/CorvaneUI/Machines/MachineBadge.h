#pragma once

#include "CorvaneCore/Remote/Connection/MachineContracts.h"

#include "model/MachineID.h"

#include <optional>
#include <string>

namespace corvane::ui {

// What a list, a tab, a row or an icon needs to picture a remote computer: its name, its icon,
// how strongly to draw it and a one-line tooltip with its state.
struct MachineBadge {
    // Dimmed with a mark asks for attention; dimmed alone is merely away.
    enum class Look { plain, dimmedWithBadge, dimmed };

    MachineID machine;
    std::string name;
    std::string icon;
    Look look = Look::plain;
    std::string tooltip;
    // None only for the placeholder of a computer that is not in Settings.
    std::optional<core::MachineState> state;

    explicit MachineBadge(const core::MachineStatus &status);
    MachineBadge(MachineID machine, std::string name, std::string icon, Look look,
                 std::string tooltip, std::optional<core::MachineState> state);

    static MachineBadge unknown(const MachineID &machine);

    bool operator==(const MachineBadge &) const = default;
};

} // namespace corvane::ui
