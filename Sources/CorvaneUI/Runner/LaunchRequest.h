#pragma once

#include "CorvaneCore/Execution/SessionLauncher.h"
#include "model/CorvaneError.h"
#include "model/ProviderInstance.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"
#include "model/UserProjectID.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace corvane::ui {

// What to launch.
struct LaunchRequest {
    enum class Kind { newSession, resume };

    Kind kind = Kind::newSession;
    // newSession: the folder; resume: the folder asked for, or none.
    std::optional<std::filesystem::path> directory;
    // newSession only.
    std::optional<ProviderInstance> instance;
    // resume only.
    std::optional<SessionSummary> session;
    core::SessionLauncher::RemoteControlPolicy remoteControl =
        core::SessionLauncher::RemoteControlPolicy::claim;
    std::vector<UserProjectID> userProjects;

    static LaunchRequest newSession(std::filesystem::path directory, ProviderInstance instance,
                                    std::vector<UserProjectID> userProjects = {});
    static LaunchRequest resume(SessionSummary session,
                                std::optional<std::filesystem::path> directory,
                                core::SessionLauncher::RemoteControlPolicy remoteControl =
                                    core::SessionLauncher::RemoteControlPolicy::claim);
    // The agent installation the request starts.
    ProviderInstance agent() const;
};

// How a launch ended.
struct LaunchResult {
    enum class Kind { launched, alreadyWriting, failed, alreadyStarting };

    Kind kind = Kind::alreadyStarting;
    std::optional<SessionKey> key;
    std::optional<CorvaneError> error;

    static LaunchResult launched(SessionKey key) { return {Kind::launched, key, {}}; }
    static LaunchResult alreadyWriting(SessionKey key) { return {Kind::alreadyWriting, key, {}}; }
    static LaunchResult failed(CorvaneError error) { return {Kind::failed, {}, error}; }
    static LaunchResult alreadyStarting() { return {Kind::alreadyStarting, {}, {}}; }
    bool operator==(const LaunchResult &) const = default;
};

} // namespace corvane::ui
