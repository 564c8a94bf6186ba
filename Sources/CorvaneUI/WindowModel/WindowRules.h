#pragma once

#include "model/Date.h"
#include "model/MachineID.h"
#include "model/ProjectRef.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

// One entry of the list from which the next waiting session is chosen.
struct WaitingSession {
    int position = 0;
    bool isBlocked = false;
    bool operator==(const WaitingSession &) const = default;
};

// An archive or restore of several sessions as one change the undo bar can reverse.
struct GroupArchive {
    std::vector<SessionKey> keys;
    bool archived = true;
    std::optional<std::string> groupName;
    std::optional<std::string> sessionName;

    // The undo action's name.
    std::string actionName() const;
    bool operator==(const GroupArchive &) const = default;
};

// A pin or unpin the user made that the index does not show yet; it settles two seconds after
// the store took the write.
struct PendingPin {
    bool pinned = false;
    std::optional<Date> settlesAt;
    bool operator==(const PendingPin &) const = default;
};

// The window's rules that depend on their arguments alone (and, for folders, on the disk).
namespace WindowRules {

// The most recently active distinct project folders of a machine (none: this computer).
std::vector<ProjectRef> recentProjects(const std::vector<SessionSummary> &sessions, int limit,
                                       const std::optional<MachineID> &machine);

// The position to open next: blocked sessions first, wrapping after the last one.
std::optional<int> nextWaiting(const std::vector<WaitingSession> &waiting,
                               std::optional<int> after);

// Whether a session on this computer has lost every folder it could be resumed in. It looks at
// the disk: call it off the main thread, and only where `mayHaveNowhereToResume` holds.
bool hasNowhereToResume(const SessionSummary &session);
// Whether the index saw the session's folder missing, the only case the disk is asked about.
bool mayHaveNowhereToResume(const SessionSummary &session);

// The sentence shown when making a new folder fails.
std::string whyNotMade(const std::filesystem::path &folder, const std::exception &error);

// "Archive 3 Sessions", "Stop 1 Session".
std::string bulkTitle(const std::string &verb, int count);

} // namespace WindowRules

} // namespace corvane::ui
