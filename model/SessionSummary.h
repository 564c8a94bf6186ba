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
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

    // The project and the two folders. Rows of one project mostly have them alike: a list's
    // decoder builds them once and the rows share them.
    struct Folders {
        std::optional<ProjectRef> project;
        std::optional<std::filesystem::path> workingDirectory;
        std::optional<std::filesystem::path> projectDirectory;
        bool operator==(const Folders &) const = default;
    };

    // Stores every field as given, except that a segment count below 1 is stored as 1.
    SessionSummary(SessionKey key, ProviderID provider, std::string displayName,
                   DisplayNameSource displayNameSource, std::optional<ProjectRef> project,
                   std::optional<std::filesystem::path> workingDirectory,
                   std::optional<std::filesystem::path> projectDirectory,
                   std::optional<std::string> gitBranch,
                   std::optional<std::string_view> firstQuery,
                   std::optional<std::string_view> lastQuery, std::optional<Date> createdAt,
                   Date lastActivityAt, std::optional<Date> lastOpenedAt, SessionOrigin origin,
                   SessionAvailability availability, bool isPinned, bool isArchived,
                   std::vector<std::string> tags, std::optional<std::string> conversationID,
                   int segmentCount, std::vector<std::string> earlierTitles,
                   std::vector<UserProjectID> userProjects);
    // The same with folders shared with other rows; never null.
    SessionSummary(SessionKey key, ProviderID provider, std::string displayName,
                   DisplayNameSource displayNameSource, std::shared_ptr<const Folders> folders,
                   std::optional<std::string> gitBranch,
                   std::optional<std::string_view> firstQuery,
                   std::optional<std::string_view> lastQuery, std::optional<Date> createdAt,
                   Date lastActivityAt, std::optional<Date> lastOpenedAt, SessionOrigin origin,
                   SessionAvailability availability, bool isPinned, bool isArchived,
                   std::vector<std::string> tags, std::optional<std::string> conversationID,
                   int segmentCount, std::vector<std::string> earlierTitles,
                   std::vector<UserProjectID> userProjects);

    const SessionKey &key() const { return fields_->key; }
    const SessionKey &id() const { return fields_->key; }
    ProviderID provider() const { return fields_->provider; }
    const std::string &displayName() const { return fields_->displayName; }
    DisplayNameSource displayNameSource() const { return fields_->displayNameSource; }
    const std::optional<ProjectRef> &project() const { return fields_->folders->project; }
    const std::optional<std::filesystem::path> &workingDirectory() const {
        return fields_->folders->workingDirectory;
    }
    const std::optional<std::filesystem::path> &projectDirectory() const {
        return fields_->folders->projectDirectory;
    }
    const std::optional<std::string> &gitBranch() const { return fields_->gitBranch; }
    // The prompts live in the summary's block, valid as long as a copy of the summary is.
    std::optional<std::string_view> firstQuery() const { return fields_->firstQuery; }
    std::optional<std::string_view> lastQuery() const { return fields_->lastQuery; }
    const std::optional<Date> &createdAt() const { return fields_->createdAt; }
    Date lastActivityAt() const { return fields_->lastActivityAt; }
    const std::optional<Date> &lastOpenedAt() const { return fields_->lastOpenedAt; }
    SessionOrigin origin() const { return fields_->origin; }
    SessionAvailability availability() const { return fields_->availability; }
    bool isPinned() const { return fields_->isPinned; }
    bool isArchived() const { return fields_->isArchived; }
    const std::vector<std::string> &tags() const { return fields_->tags; }
    const std::optional<std::string> &conversationID() const { return fields_->conversationID; }
    int segmentCount() const { return fields_->segmentCount; }
    const std::vector<std::string> &earlierTitles() const { return fields_->earlierTitles; }
    const std::vector<UserProjectID> &userProjects() const { return fields_->userProjects; }

    // The remote computer named by the key's "@" suffix; absent on this computer.
    std::optional<MachineID> machine() const { return fields_->key.machine(); }
    // The row's provider on the key's computer, also for a key of a launch not yet identified.
    ProviderInstance instance() const { return {machine(), fields_->provider}; }
    // The folder a new session joining this one starts in: the project folder, else the
    // working folder, canonical for the row's computer.
    std::optional<ProjectKey> startFolder() const;
    bool canResume() const { return fields_->availability == SessionAvailability::ok; }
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

    SessionSummary(const SessionSummary &) = default;
    SessionSummary &operator=(const SessionSummary &) = default;
    // Exchanges the two blocks: both summaries stay whole, and a list is put in order without
    // counting references.
    friend void swap(SessionSummary &a, SessionSummary &b) noexcept { a.fields_.swap(b.fields_); }

    // All 22 fields; texts compare by canonical equivalence. Copies of one summary are equal
    // without comparing.
    bool operator==(const SessionSummary &other) const;

private:
    // A list holds tens of thousands of rows and the interface copies them on every change:
    // the fields live in one block that copies share, so a copy costs a reference count. The
    // two prompts, the longest texts, are kept after the fields in the same allocation: a list
    // makes and frees two allocations fewer per row.
    struct Fields {
        SessionKey key;
        ProviderID provider;
        std::string displayName;
        DisplayNameSource displayNameSource;
        std::shared_ptr<const Folders> folders;
        std::optional<std::string> gitBranch;
        // Views of the block's own texts once `makeFields` made it.
        std::optional<std::string_view> firstQuery;
        std::optional<std::string_view> lastQuery;
        std::optional<Date> createdAt;
        Date lastActivityAt;
        std::optional<Date> lastOpenedAt;
        SessionOrigin origin;
        SessionAvailability availability;
        bool isPinned;
        bool isArchived;
        std::vector<std::string> tags;
        std::optional<std::string> conversationID;
        int segmentCount;
        std::vector<std::string> earlierTitles;
        std::vector<UserProjectID> userProjects;
    };

    // The block of `fields`, their prompts copied into it; the views may point anywhere.
    static std::shared_ptr<const Fields> makeFields(Fields fields);

    // Copies share the block; there is no move, so no summary is ever left without one.
    std::shared_ptr<const Fields> fields_;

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
