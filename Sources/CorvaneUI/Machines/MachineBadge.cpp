/*
 * Turns a computer's status into what is drawn for it. lookOf() and tooltipOf() each map the kind
 * of state, and the constructor taking a status stores both results beside a copy of the state. A
 * badge is thus a snapshot: a changed status needs a new badge.
 */
#include "CorvaneUI/Machines/MachineBadge.h"

#include "CorvaneUI/Presentation/LocaleFormat.h"
#include "CorvaneUI/Presentation/MachineWording.h"

namespace corvane::ui {

namespace {

using MachineKind = core::MachineState::Kind;

// Connecting looks the same as connected; only the tooltip tells them apart. The switch has no
// default, so a compiler can warn when a kind is added, and the final return covers values outside
// the named ones.
MachineBadge::Look lookOf(const core::MachineState &state) {
    switch (state.kind) {
    case MachineKind::connected:
    case MachineKind::connecting:
        return MachineBadge::Look::plain;
    case MachineKind::off:
        return MachineBadge::Look::dimmed;
    case MachineKind::unreachable:
    case MachineKind::needsYou:
        return MachineBadge::Look::dimmedWithBadge;
    }
    return MachineBadge::Look::dimmed;
}

std::string tooltipOf(const std::string &name, const core::MachineState &state) {
    switch (state.kind) {
    case MachineKind::connected:
        return name;
    case MachineKind::connecting:
        return name + " \u00b7 connecting";
    case MachineKind::off:
        return name + " \u00b7 not connected";
    // For "box" with the reason "timed out" the text reads "box · unreachable since <time>: timed
    // out"; without a reason it ends after the time.
    case MachineKind::unreachable: {
        std::string text =
            name + " \u00b7 unreachable since " + LocaleFormat::timeOfDay(state.since);
        if (!state.reason.empty())
            text += ": " + state.reason;
        return text;
    }
    case MachineKind::needsYou:
        return MachineWording::needsYouTooltip(name, state.attention);
    }
    return name;
}

} // namespace

MachineBadge::MachineBadge(const core::MachineStatus &status)
    : machine(status.machine.id()), name(status.machine.name), icon(status.machine.icon),
      look(lookOf(status.state)), tooltip(tooltipOf(status.machine.name, status.state)),
      state(status.state) {}

MachineBadge::MachineBadge(MachineID machine, std::string name, std::string icon, Look look,
                           std::string tooltip, std::optional<core::MachineState> state)
    : machine(std::move(machine)), name(std::move(name)), icon(std::move(icon)), look(look),
      tooltip(std::move(tooltip)), state(std::move(state)) {}

// Keeps the identity it was asked for, so placeholders for two different computers compare unequal
// although they look the same.
MachineBadge MachineBadge::unknown(const MachineID &machine) {
    return MachineBadge(machine, "another computer", "questionmark.square.dashed", Look::dimmed,
                        "On a computer that is not in Settings \u203a Remote Computers",
                        std::nullopt);
}

} // namespace corvane::ui
