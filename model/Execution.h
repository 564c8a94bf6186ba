#pragma once

#include "model/Date.h"
#include "model/ExecutionHost.h"
#include "model/ExecutionID.h"
#include "model/ExecutionOrigin.h"
#include "model/ExitStatus.h"
#include "model/ProcessRef.h"
#include "model/ProviderID.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace corvane {

// One process the application runs or adopts. A record never changes; each step of the
// process's life (its pid learned, its end) gives a new copy.
class Execution {
public:
    Execution(ExecutionID id, ProviderID provider, std::filesystem::path workingDirectory,
              Date launchedAt, ExecutionOrigin origin, std::optional<ProcessRef> pid,
              std::optional<ExitStatus> exit, ExecutionHost host, ExecutionRole role,
              std::optional<std::string> remoteControlName,
              std::optional<std::string> rejoinedEntry, bool isEntryKnown);

    const ExecutionID &id() const { return id_; }
    ProviderID provider() const { return provider_; }
    const std::filesystem::path &workingDirectory() const { return workingDirectory_; }
    Date launchedAt() const { return launchedAt_; }
    ExecutionOrigin origin() const { return origin_; }
    const std::optional<ProcessRef> &pid() const { return pid_; }
    const std::optional<ExitStatus> &exit() const { return exit_; }
    const ExecutionHost &host() const { return host_; }
    ExecutionRole role() const { return role_; }
    const std::optional<std::string> &remoteControlName() const { return remoteControlName_; }
    const std::optional<std::string> &rejoinedEntry() const { return rejoinedEntry_; }
    // When false, the rejoined entry was never learned and the execution gives no listed name.
    bool isEntryKnown() const { return isEntryKnown_; }

    bool isLive() const { return !exit_.has_value(); }

    // Whether the session rejoined the given Remote Control bridge entry; with no bridge seen,
    // any rejoined entry counts.
    bool rejoins(const std::optional<std::string> &bridge) const;
    // The Remote Control name the session is listed under, if the execution gives one.
    std::optional<std::string> listedName(const std::optional<std::string> &bridge) const;

    // A copy that ended with the given status, replacing any earlier one.
    Execution ended(ExitStatus status) const;
    // A copy carrying the given process reference; an absent one clears it.
    Execution withPid(std::optional<ProcessRef> pid) const;

    bool operator==(const Execution &other) const;

private:
    ExecutionID id_;
    ProviderID provider_;
    std::filesystem::path workingDirectory_;
    Date launchedAt_;
    ExecutionOrigin origin_;
    std::optional<ProcessRef> pid_;
    std::optional<ExitStatus> exit_;
    ExecutionHost host_;
    ExecutionRole role_;
    std::optional<std::string> remoteControlName_;
    std::optional<std::string> rejoinedEntry_;
    bool isEntryKnown_;
};

} // namespace corvane

template <> struct std::hash<corvane::Execution> {
    std::size_t operator()(const corvane::Execution &execution) const noexcept;
};
