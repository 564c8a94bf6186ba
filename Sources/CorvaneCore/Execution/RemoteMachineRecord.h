#pragma once

#include "CorvaneCore/Execution/RemoteExecutionHost.h"
#include "CorvaneCore/Remote/Hosting/RemoteHostLink.h"
#include "model/ExecutionID.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace corvane::core {

// A clear of an ended session that waits for its machine to answer.
struct PendingClear {
    ExecutionID execution;
    std::optional<std::int32_t> pid;
    bool operator==(const PendingClear &) const = default;
};

// The process manager's record of one machine, behind the manager's lock. Work begun under a
// link notes `connection` and drops its result when the number changed meanwhile: every
// connect and every disconnect advances it.
struct RemoteExecutionHost::RemoteMachine {
    std::optional<RemoteHostLink> link;
    // Kept after a disconnect: attach commands, login shells and a removal still name the
    // machine's tmux, home and runtime folder.
    std::optional<RemoteHostLink> lastLink;
    std::int64_t connection = 0;
    bool hasAnswered = false;
    bool hasAnsweredCompletely = false;
    bool listedCompletely = false;
    bool answeredThisConnection = false;
    // Receives the machine's hosting ticks for the current connection.
    std::shared_ptr<Task> ticks;
    bool readingExits = false;
    std::map<std::string, PendingClear> pendingClears;
    std::optional<bool> toldHostsSessions;
    std::optional<bool> toldViewerAttached;
    std::map<std::string, std::string> pendingMoves;
    std::vector<ExecutionID> unannounced;
    bool isRemoving = false;
    // The executions whose launch there is under way: a connect meanwhile leaves their
    // sessions and launch folders to the launch.
    std::unordered_set<ExecutionID> launching;
    // The launches under way at the last disconnect. The next connect's listing may have been
    // read before their sessions were made, so it ends none of them for being missing.
    std::unordered_set<ExecutionID> launchingAcrossConnect;
    // The application's folder there was seen gone: sessions whose end is not learned until the
    // next connect has adopted what outlived it ended with the folder.
    bool supportFolderGone = false;
};

} // namespace corvane::core
