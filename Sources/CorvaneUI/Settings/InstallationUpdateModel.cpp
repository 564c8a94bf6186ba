/*
 * Runs updates of agents' programs through AgentInstallations and keeps one status for each
 * provider to show. A request is checked, the present version is noted, a running status is set,
 * and a detached coroutine then awaits the update. When that ends, in success or in a caught
 * error, the running status is replaced by a finished one with a message. After a success, the
 * wording comes from comparing the version noted earlier with the availability read afterwards.
 */
#include "CorvaneUI/Settings/InstallationUpdateModel.h"

#include "CorvaneUI/Runner/AgentInstallations.h"

namespace corvane::ui {

InstallationUpdateModel::InstallationUpdateModel(AgentInstallations &installations, QObject *parent)
    : ObservableObject(parent), installations_(installations) {}

InstallationUpdateModel::Status InstallationUpdateModel::status(ProviderID provider) const {
    const auto &statuses = track(statuses_, &InstallationUpdateModel::statusesChanged);
    auto found = statuses.find(provider);
    // A provider with no entry reads as a default status: not running, no message and empty
    // details. Reading adds nothing to the map.
    return found == statuses.end() ? Status{} : found->second;
}

bool InstallationUpdateModel::canUpdate(ProviderID provider) const {
    return installations_.canUpdateInstallation(provider);
}

// Empty means that the map has no entry for the local instance. An entry for a program that is not
// installed is still returned, and outcome words the two cases differently.
std::optional<ProviderAvailability>
InstallationUpdateModel::localAvailability(ProviderID provider) const {
    const auto &map = installations_.availability();
    auto found = map.find(ProviderInstance::local(provider));
    if (found == map.end())
        return std::nullopt;
    return found->second;
}

void InstallationUpdateModel::setStatus(ProviderID provider, Status status) {
    // The whole status is replaced, so details from an earlier update do not linger beside a new
    // message.
    mutate(
        statuses_, [&](auto &map) { map.insert_or_assign(provider, std::move(status)); },
        &InstallationUpdateModel::statusesChanged);
}

void InstallationUpdateModel::update(ProviderID provider) {
    if (!installations_.canUpdateInstallation(provider))
        return;
    // Must be read before the update starts, because it is the old version that outcome compares
    // with. It stays empty if the agent was not installed or gave no version.
    std::optional<std::string> before;
    if (auto current = localAvailability(provider); current && current->isInstalled())
        before = current->version();
    // Set before the coroutine starts, so that the finished status run writes is the later of the
    // two.
    setStatus(provider, {true, "Updating " + std::string(displayName(provider)) + "\u2026", ""});
    detach(run(provider, before), "updating an agent");
}

// The parameters are taken by value because the coroutine outlives the call to update that starts
// it.
QCoro::Task<> InstallationUpdateModel::run(ProviderID provider, std::optional<std::string> before) {
    // The model can be destroyed while the update is awaited. The pointer then turns null, and
    // each path after the await checks it before touching a member.
    QPointer<InstallationUpdateModel> self(this);
    const std::string name(displayName(provider));
    // isRunning is false by default, so storing this status is what ends the running state.
    Status finished;
    try {
        auto report = co_await installations_.updateInstallation(provider);
        if (!self)
            co_return;
        finished.message = outcome(provider, before, localAvailability(provider));
        finished.details = "$ " + report.command + "\n" + report.output;
    } catch (const CorvaneError &error) {
        if (!self)
            co_return;
        std::string message = error.userMessage();
        // A space is added only after a message that has text: "A." and "B." give "A. B.", while
        // an empty message gives just "B.".
        if (auto suggestion = error.recoverySuggestion())
            message += (message.empty() ? "" : " ") + *suggestion;
        finished.message = message;
        // Other kinds of error leave the details empty.
        if (error.kind() == CorvaneError::Kind::updateFailed)
            finished.details = error.underlyingDescription().value_or("");
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        finished.message = name + " could not be updated.";
        finished.details = error.what();
    }
    setStatus(provider, std::move(finished));
}

std::string InstallationUpdateModel::outcome(ProviderID provider,
                                             const std::optional<std::string> &before,
                                             const std::optional<ProviderAvailability> &after) {
    const std::string name(displayName(provider));
    if (after && after->isInstalled()) {
        auto version = after->version();
        if (!version)
            return name + " was updated, but it did not say which version it is now.";
        if (!before)
            return name + " " + *version + " is installed.";
        // The versions are compared as text, and only for being different. From "1.4" to "1.5"
        // names both, while "1.5" twice falls through to the message below.
        if (*before != *version)
            return name + " was updated from " + *before + " to " + *version +
                   ". Sessions already running keep " + *before + " until Restart Process.";
        return name + " " + *version + " is already the latest version.";
    }
    // Reached when the program is not installed afterwards. A known reason is given; an entry
    // without one ends in the same words as no entry at all.
    if (after)
        if (auto reason = after->unusableReason())
            return "The update finished, but " + name + " still does not start: " + *reason;
    return "The update finished, but " + name + " is no longer found.";
}

} // namespace corvane::ui
