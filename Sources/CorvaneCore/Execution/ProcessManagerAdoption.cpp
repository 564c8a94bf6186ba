#include "CorvaneCore/Execution/ProcessManager.h"

#include "CorvaneCore/Execution/HostedSurvey.h"
#include "model/Log.h"

#include <system_error>

namespace corvane::core {

namespace {

// The size an adopted session's viewer attaches at: its window's, or the first size of a launch
// when tmux gave none.
std::pair<int, int> windowSize(const TmuxServer::Pane &pane) {
    if (pane.columns && pane.rows)
        return {*pane.columns, *pane.rows};
    return {ProcessManager::initialColumns, ProcessManager::initialRows};
}

} // namespace

HostedSurvey ProcessManager::adoptHostedSessions(bool takingConsoles) {
    if (!tmux_) {
        return HostedSurvey::notHosting();
    }
    const TmuxServer &server = *tmux_;
    const TmuxServer::Listing listing = server.panes();
    if (!listing.isComplete()) {
        Log::process().error("could not read the tmux server: {}", Log::pub(listing.reason));
        HostedSurvey survey;
        survey.shortfall = listing.reason;
        return survey;
    }

    // Launch folders of what is alive in tmux, known or being launched survive the sweep.
    std::unordered_set<ExecutionID> keeping;

    HostedSurvey survey;
    for (const auto &pane : *listing.panes) {
        const auto id = TmuxServer::execution(pane.session);
        if (!id) {
            continue;
        }
        keeping.insert(*id);
        {
            std::lock_guard guard(lock_);
            if (table_.contains(*id) || local_.isLaunchingLocked(*id)) {
                continue;
            }
        }

        const auto metadata = server.metadata(pane.session);
        const auto execution =
            metadata ? hostedExecution(*id, pane, *metadata, server) : std::nullopt;
        if (!execution) {
            Log::process().error("{} carries no provider; not adopting it", Log::pub(pane.session));
            if (!pane.isDead) {
                survey.unread.push_back(*id);
            }
            continue;
        }
        const ExecutionRole role = execution->role();
        const auto folder = launchFolder(*id);

        if (pane.isDead) {
            server.killSession(pane.session);
            removeSupportDirectory(folder);
            keeping.erase(*id);
            if (role == ExecutionRole::agent) {
                survey.endedWhileAway.push_back(
                    execution->ended(pane.exit().value_or(ExitStatus::unknown())));
            }
            continue;
        }
        if (role == ExecutionRole::console && !takingConsoles) {
            // The phone console takes its own sessions back later.
            continue;
        }

        const auto key = hostedSessionKey(*metadata);
        hub_->holdBack(execution->id());
        // Viewed at the size its window has: a viewer of another size would resize the window
        // and have the program draw its screen again for a size no view shows.
        holdOwn(*execution, pane.session, folder, server, key, windowSize(pane));
        postStarted(*execution);
        HostedSurvey::Adoption adoption{*execution, key};
        switch (role) {
        case ExecutionRole::agent:
            survey.adopted.push_back(std::move(adoption));
            break;
        case ExecutionRole::shell:
            survey.shells.push_back(std::move(adoption));
            break;
        case ExecutionRole::console:
            survey.consoles.push_back(std::move(adoption));
            break;
        }
    }

    // A launch names itself before it makes its folder: what the folder listing found is
    // checked under the lock against what is held or being launched by then, which keeps the
    // folder of a launch that began while tmux was read. The folders go outside the lock.
    auto stale = staleLaunchFolders(configuration_.launchSupportDirectory, keeping);
    {
        std::lock_guard guard(lock_);
        std::erase_if(stale, [this](const auto &folder) {
            return table_.contains(folder.first) || local_.isLaunchingLocked(folder.first);
        });
    }
    for (const auto &[id, folder] : stale) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    Log::process().info("tmux: adopted {} and {} shells, cleared {} that ended while away",
                        Log::pub(survey.adopted.size()), Log::pub(survey.shells.size()),
                        Log::pub(survey.endedWhileAway.size()));
    return survey;
}

std::optional<std::vector<HostedSurvey::Adoption>> ProcessManager::adoptConsoles() {
    if (!tmux_) {
        return std::vector<HostedSurvey::Adoption>{};
    }
    const TmuxServer &server = *tmux_;
    const TmuxServer::Listing listing = server.panes();
    if (!listing.isComplete()) {
        return std::nullopt;
    }
    std::vector<HostedSurvey::Adoption> adopted;
    for (const auto &pane : *listing.panes) {
        if (pane.isDead) {
            continue;
        }
        const auto id = TmuxServer::execution(pane.session);
        if (!id) {
            continue;
        }
        {
            std::lock_guard guard(lock_);
            if (table_.contains(*id) || local_.isLaunchingLocked(*id)) {
                continue;
            }
        }
        const auto metadata = server.metadata(pane.session);
        if (!metadata) {
            // Cannot tell which consoles there are; what was taken so far stays held.
            return std::nullopt;
        }
        const auto role = metadata->find(hostedVariables::role);
        if (role == metadata->end() || role->second != "console") {
            continue;
        }
        const auto execution = hostedExecution(*id, pane, *metadata, server);
        if (!execution) {
            continue;
        }
        if (table_.contains(*id)) {
            continue;
        }
        holdOwn(*execution, pane.session, launchFolder(*id), server, std::nullopt,
                windowSize(pane));
        adopted.push_back({*execution, std::nullopt});
    }
    return adopted;
}

std::optional<Execution>
ProcessManager::hostedExecution(const ExecutionID &id, const TmuxServer::Pane &pane,
                                const std::map<std::string, std::string> &metadata,
                                const TmuxServer &server) const {
    return core::hostedExecution(id, pane, metadata, server, userHomeDirectory(), clock_->now());
}

std::optional<std::filesystem::path> ProcessManager::launchFolder(const ExecutionID &id) const {
    auto folder = launchDirectory(id);
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(folder, error))) {
        return std::nullopt;
    }
    return folder;
}

} // namespace corvane::core
