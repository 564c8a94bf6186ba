#pragma once

#include "CorvaneCore/System/TmuxServer.h"
#include "model/Date.h"
#include "model/Execution.h"
#include "model/ExecutionID.h"
#include "model/SessionKey.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace corvane::core {

// What one adoption pass found in a tmux server that kept our sessions while we were away.
// Every list keeps the order in which tmux listed the panes.
struct HostedSurvey {
    struct Adoption {
        Execution execution;
        // The conversation the execution belongs to, when its variables name a valid one.
        std::optional<SessionKey> session;

        bool operator==(const Adoption &) const = default;
    };

    // Agents found alive and taken over.
    std::vector<Adoption> adopted;
    std::vector<Adoption> shells;
    // Filled only when the pass was asked to take consoles.
    std::vector<Adoption> consoles;
    // Agents whose pane was found dead, each ended with how its pane ended.
    std::vector<Execution> endedWhileAway;
    // Sessions alive in tmux whose variables could not be read or name no known provider.
    std::vector<ExecutionID> unread;
    // Set only when the server itself could not be listed: the listing's reason, and then every
    // list is empty.
    std::optional<std::string> shortfall;

    // The answer when there is no tmux server to survey.
    static HostedSurvey notHosting() { return {}; }

    bool operator==(const HostedSurvey &) const = default;
};

// The session variables by which a held session is recognised after a restart.
namespace hostedVariables {
inline constexpr const char *provider = "CORVANE_PROVIDER";
inline constexpr const char *role = "CORVANE_ROLE";
inline constexpr const char *launchedAt = "CORVANE_LAUNCHED_AT";
inline constexpr const char *workingDirectory = "CORVANE_WORKING_DIRECTORY";
inline constexpr const char *sessionKey = "CORVANE_SESSION_KEY";
inline constexpr const char *remoteControlName = "CORVANE_REMOTE_CONTROL_NAME";
} // namespace hostedVariables

// The value of one of those variables in a session's metadata, when it is set.
inline std::optional<std::string> hostedVariable(const std::map<std::string, std::string> &metadata,
                                                 const char *name) {
    const auto found = metadata.find(name);
    if (found == metadata.end())
        return std::nullopt;
    return found->second;
}

// Rebuilds the execution held in a session of our tmux server from its pane and its session
// variables; absent when they name no provider we know. The identity comes from the session's
// name, never from the variables. `home` stands in for a missing working folder, `now` for a
// launch time that neither the variables nor the pane tell.
std::optional<Execution> hostedExecution(const ExecutionID &execution, const TmuxServer::Pane &pane,
                                         const std::map<std::string, std::string> &metadata,
                                         const TmuxServer &server,
                                         const std::filesystem::path &home, Date now);

// The role the session variables give; anything but "shell" or "console" is an agent.
ExecutionRole hostedRole(const std::map<std::string, std::string> &metadata);

// The session key the variables name, when it is a valid one.
std::optional<SessionKey> hostedSessionKey(const std::map<std::string, std::string> &metadata);

// The entries of the launch support folder whose name is an execution identity not in
// `keeping`, with those identities; an empty list when the folder cannot be listed.
std::vector<std::pair<ExecutionID, std::filesystem::path>>
staleLaunchFolders(const std::filesystem::path &launchSupportDirectory,
                   const std::unordered_set<ExecutionID> &keeping);

// The user's home folder: $HOME when it is an absolute path, else the password database's.
std::filesystem::path userHomeDirectory();

} // namespace corvane::core
