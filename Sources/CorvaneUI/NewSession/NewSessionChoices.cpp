/*
 * Decides whether an agent can start a session and words the reason when it can't. of() reduces
 * what the installations know to one status, reason() turns that into a sentence, and canStart()
 * weighs it with the folder and the computer's note. A status is a snapshot: it does not follow
 * later changes in the installations.
 */
#include "CorvaneUI/NewSession/NewSessionChoices.h"

#include "CorvaneUI/Presentation/MachineWording.h"
#include "CorvaneUI/Runner/AgentInstallations.h"
#include "model/StringWarnings.h"

#include <QDir>

namespace corvane::ui {

// The order settles overlaps: an agent that can start is ready even while its provider is
// updating, and updating hides whatever the stored availability says.
NewSessionAgentStatus NewSessionAgentStatus::of(const ProviderInstance &instance,
                                                const AgentInstallations *installations) {
    if (!installations)
        return notInstalled();
    // Ready exactly when the runner offers a new session of the installation.
    if (installations->canStart(instance))
        return ready();
    const auto &availability = installations->availability();
    // The update set is this computer's: a remote computer's agent is never updated from here.
    if (!instance.machine && installations->updating().contains(instance.provider))
        return updating();
    // No entry means no answer yet, which must not read as not installed.
    const auto found = availability.find(instance);
    if (found == availability.end())
        return checking();
    const ProviderAvailability &known = found->second;
    if (auto reason = known.unusableReason())
        return unusable(*reason);
    return notInstalled(known.searchedPath());
}

std::optional<std::string>
NewSessionAgentStatus::reason(ProviderID agent, const std::optional<std::string> &computer) const {
    const std::string name(displayName(agent));
    return std::visit(
        [&](const auto &status) -> std::optional<std::string> {
            using T = std::decay_t<decltype(status)>;
            // A new alternative without its own branch falls to the last else, which compiles only
            // if it has a searchedPath.
            if constexpr (std::is_same_v<T, Ready>)
                return std::nullopt;
            else if constexpr (std::is_same_v<T, Checking>)
                return "Checking " + name + "\u2026";
            else if constexpr (std::is_same_v<T, Updating>)
                return name + " is being updated.";
            else if constexpr (std::is_same_v<T, Unusable>)
                return status.reason;
            else if (computer)
                return MachineWording::agentNotFound(agent, *computer);
            else
                return name + " was not found" +
                       MachineWording::searchedPathClause(status.searchedPath) +
                       ". If it is installed, set where in Settings \u203a Agents.";
        },
        value_);
}

namespace NewSessionRules {

bool canStart(const std::optional<std::filesystem::path> &directory,
              const NewSessionAgentStatus &status, const std::optional<std::string> &machineNote) {
    return directory.has_value() && status.isReady() && !machineNote;
}

CORVANE_STRING_WARNINGS_OFF
std::string abbreviated(const std::filesystem::path &folder, const std::string &home) {
    const std::string path = folder.string();
    // An empty home would match every absolute path below and turn "/etc" into "~/etc".
    if (home.empty())
        return path;
    if (path == home)
        return "~";
    // The slash belongs to the test: with home "/home/u", "/home/u/src" becomes "~/src" while
    // "/home/u2" stays whole.
    if (path.starts_with(home + "/"))
        return "~" + path.substr(home.size());
    return path;
}
CORVANE_STRING_WARNINGS_ON

std::string abbreviated(const std::filesystem::path &folder) {
    return abbreviated(folder, QDir::homePath().toStdString());
}

} // namespace NewSessionRules

} // namespace corvane::ui
