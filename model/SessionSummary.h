#pragma once

#include "model/ActivityThread.h"
#include "model/Date.h"
#include "model/MachineID.h"
#include "model/ProjectKey.h"
#include "model/ProjectRef.h"
#include "model/ProviderID.h"
#include "model/ProviderInstance.h"
#include "model/RawValueEnum.h"
#include "model/SessionKey.h"
#include "model/SessionOrigin.h"
#include "model/UserProjectID.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// One row of the session list: what the sidebar, the grid, the tabs, the quick switcher and the
// search results show of a session, and what the window's session actions start from. Its
// computer always comes from the key, never from a field of its own.
class SessionSummary {
public:
    // Where the row's name came from. Declared from the most to the least preferred source, so
    // the enumeration's own ordering is the preference: a source "less than" another wins.
    enum class DisplayNameSource {
        userEntered,
        providerTitle,
        inferred,
        firstQuery,
        projectAndDate
    };

    // Stores every field as given, except that a segment count below 1 is stored as 1.
    SessionSummary(SessionKey key, ProviderID provider, std::string displayName,
                   DisplayNameSource displayNameSource, std::optional<ProjectRef> project,
                   std::optional<std::filesystem::path> workingDirectory,
                   std::optional<std::filesystem::path> projectDirectory,
                   std::optional<std::string> gitBranch, std::optional<std::string> firstQuery,
                   std::optional<std::string> lastQuery, std::optional<Date> createdAt,
                   Date lastActivityAt, std::optional<Date> lastOpenedAt, SessionOrigin origin,
                   SessionAvailability availability, bool isPinned, bool isArchived,
                   std::vector<std::string> tags, std::optional<std::string> conversationID,
                   int segmentCount, std::vector<std::string> earlierTitles,
                   std::vector<UserProjectID> userProjects);

    const SessionKey &key() const { return key_; }
    const SessionKey &id() const { return key_; }
    ProviderID provider() const { return provider_; }
    const std::string &displayName() const { return displayName_; }
    DisplayNameSource displayNameSource() const { return displayNameSource_; }
    const std::optional<ProjectRef> &project() const { return project_; }
    const std::optional<std::filesystem::path> &workingDirectory() const {
        return workingDirectory_;
    }
    const std::optional<std::filesystem::path> &projectDirectory() const {
        return projectDirectory_;
    }
    const std::optional<std::string> &gitBranch() const { return gitBranch_; }
    const std::optional<std::string> &firstQuery() const { return firstQuery_; }
    const std::optional<std::string> &lastQuery() const { return lastQuery_; }
    const std::optional<Date> &createdAt() const { return createdAt_; }
    Date lastActivityAt() const { return lastActivityAt_; }
    const std::optional<Date> &lastOpenedAt() const { return lastOpenedAt_; }
    SessionOrigin origin() const { return origin_; }
    SessionAvailability availability() const { return availability_; }
    bool isPinned() const { return isPinned_; }
    bool isArchived() const { return isArchived_; }
    const std::vector<std::string> &tags() const { return tags_; }
    const std::optional<std::string> &conversationID() const { return conversationID_; }
    int segmentCount() const { return segmentCount_; }
    const std::vector<std::string> &earlierTitles() const { return earlierTitles_; }
    const std::vector<UserProjectID> &userProjects() const { return userProjects_; }

    // The remote computer named by the key's "@" suffix; absent on this computer.
    std::optional<MachineID> machine() const { return key_.machine(); }
    // The row's provider on the key's computer, also for a key of a launch not yet identified.
    ProviderInstance instance() const { return {machine(), provider_}; }
    // The folder a new session joining this one starts in: the project folder, else the
    // working folder, canonical for the row's computer.
    std::optional<ProjectKey> startFolder() const;
    bool canResume() const { return availability_ == SessionAvailability::ok; }
    // The folder to resume in: the working folder when it still exists, else the project
    // folder when that exists, else the working folder regardless. `isDirectory` answers whether
    // a path names an existing folder; it is not asked when there is no working folder.
    std::optional<std::filesystem::path>
    resumeFolder(const std::function<bool(const std::filesystem::path &)> &isDirectory) const;
    // Only Claude Code sessions have a Remote Control entry: their conversation identifier.
    std::optional<std::string> remoteControlEntry() const;

    // The thread the row's prompt activity is kept under: its conversation on the key's
    // computer when it has a conversation id, else the session itself.
    ActivityThread activityThread() const;

    // A copy with another name; the name's source stays as it was.
    SessionSummary renamed(std::string displayName) const;
    // A copy with each given value replaced; absent arguments keep the current value.
    SessionSummary with(std::optional<std::string> displayName, std::optional<bool> isPinned,
                        std::optional<std::vector<UserProjectID>> userProjects) const;

    // All 22 fields; texts compare by canonical equivalence.
    bool operator==(const SessionSummary &other) const;

private:
    SessionKey key_;
    ProviderID provider_;
    std::string displayName_;
    DisplayNameSource displayNameSource_;
    std::optional<ProjectRef> project_;
    std::optional<std::filesystem::path> workingDirectory_;
    std::optional<std::filesystem::path> projectDirectory_;
    std::optional<std::string> gitBranch_;
    std::optional<std::string> firstQuery_;
    std::optional<std::string> lastQuery_;
    std::optional<Date> createdAt_;
    Date lastActivityAt_;
    std::optional<Date> lastOpenedAt_;
    SessionOrigin origin_;
    SessionAvailability availability_;
    bool isPinned_;
    bool isArchived_;
    std::vector<std::string> tags_;
    std::optional<std::string> conversationID_;
    int segmentCount_;
    std::vector<std::string> earlierTitles_;
    std::vector<UserProjectID> userProjects_;

    friend struct std::hash<SessionSummary>;
};

template <> struct RawValues<SessionSummary::DisplayNameSource> {
    using Source = SessionSummary::DisplayNameSource;
    static constexpr std::string_view typeName = "DisplayNameSource";
    static constexpr std::array table{
        std::pair{Source::userEntered, "userEntered"},
        std::pair{Source::providerTitle, "providerTitle"},
        std::pair{Source::inferred, "inferred"},
        std::pair{Source::firstQuery, "firstQuery"},
        std::pair{Source::projectAndDate, "projectAndDate"},
    };
};

} // namespace corvane

template <> struct std::hash<corvane::SessionSummary> {
    std::size_t operator()(const corvane::SessionSummary &summary) const noexcept;
};
