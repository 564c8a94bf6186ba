#pragma once

#include "CorvaneCore/Store/SessionTranscript.h"

#include "model/Bytes.h"
#include "model/CorvaneError.h"
#include "model/Date.h"
#include "model/DiscoveryBatch.h"
#include "model/IndexCursor.h"
#include "model/IngestCursor.h"
#include "model/ListTier.h"
#include "model/Machine.h"
#include "model/MachineID.h"
#include "model/ProjectKey.h"
#include "model/ProjectRef.h"
#include "model/ProviderInstance.h"
#include "model/PublishedArtifact.h"
#include "model/QueryChunk.h"
#include "model/QuerySource.h"
#include "model/SearchHit.h"
#include "model/SessionFilter.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"
#include "model/Stream.h"
#include "model/TerminalTheme.h"
#include "model/ThemeChoice.h"
#include "model/ThemeID.h"
#include "model/ThemeLibrary.h"
#include "model/UserProject.h"
#include "model/UserProjectID.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace corvane::core {

// The four faces of the session store. Every call blocks until the database has answered and
// may be made from any thread at once; a failure of the database reaches the caller as the
// access layer threw it. Writes are one transaction each, all of the call or nothing, but for a
// large discovery batch (IngestionStore::apply).

// One delivery of a live session list: the whole current list, or the error that ended it.
using SessionListResult = std::variant<std::vector<SessionSummary>, CorvaneError>;

// Resolved projects of a batch, keyed by the folder's path key.
using ProjectsByFolder = std::map<std::string, ProjectRef>;

// What the windows and services read and change.
class SessionStore {
public:
    virtual ~SessionStore() = default;

    // The session list for a filter: one row per conversation thread, in the filter's order.
    virtual std::vector<SessionSummary> sessions(const SessionFilter &filter) const = 0;
    // Any stored session by its own key, listed or not.
    virtual std::optional<SessionSummary> session(const SessionKey &key) const = 0;
    // The name the user gave the key, whether the index has a row for it or not (a session
    // renamed before its first prompt keeps its name under its launch key).
    virtual std::optional<std::string> userName(const SessionKey &key) const = 0;
    // The project folders that have at least one session.
    virtual std::vector<ProjectRef> projects() const = 0;
    // The session's prompts, oldest first, at most `limit`.
    virtual std::vector<UserQuery> queries(const SessionKey &key, int limit) const = 0;
    // The session's transcript file; nothing when it has none or it was deleted.
    virtual std::optional<std::filesystem::path> transcriptPath(const SessionKey &key) const = 0;
    // The transcripts of the key's thread, oldest first, ending with the key's own.
    virtual std::vector<SessionTranscript> threadTranscripts(const SessionKey &key) const = 0;
    // The newest segment of the key's thread, else the key's own row.
    virtual std::optional<SessionSummary> newestSegment(const SessionKey &key) const = 0;
    // The sessions matching a few typed words, best first, one hit per thread. Once `stop` is
    // requested the search ends as soon as it can and throws instead of giving a list.
    virtual std::vector<SearchHit> search(std::string_view text, int limit,
                                          const std::optional<ProjectKey> &folder,
                                          std::stop_token stop) const = 0;
    // The same, to its end.
    std::vector<SearchHit> search(std::string_view text, int limit,
                                  const std::optional<ProjectKey> &folder) const {
        return search(text, limit, folder, std::stop_token());
    }
    // The same, over every folder.
    std::vector<SearchHit> search(std::string_view text, int limit) const {
        return search(text, limit, std::nullopt, std::stop_token());
    }
    // The pages published in the threads of these sessions, newest first.
    virtual std::vector<SessionArtifact> artifacts(const std::vector<SessionKey> &keys) const = 0;
    // Every published page with the session the list shows for it.
    virtual std::vector<ArtifactHit>
    artifactHits(const std::optional<ProjectKey> &folder) const = 0;
    // How recently the user worked in each thread and on which days.
    virtual ListActivity listActivity() const = 0;
    // The session list, delivered at once and again after every committed change of the tables
    // it reads, until the consumer drops the stream or an error ends it.
    virtual Stream<SessionListResult> observeSessions(const SessionFilter &filter) const = 0;

    virtual void setUserName(const std::optional<std::string> &name,
                             const SessionKey &key) const = 0;
    virtual void setPinned(bool pinned, const SessionKey &key) const = 0;
    virtual void setArchived(bool archived, const SessionKey &key) const = 0;
    virtual void setArchived(bool archived, const std::vector<SessionKey> &keys) const = 0;
    virtual void setPinned(bool pinned, const std::vector<SessionKey> &keys) const = 0;
    virtual void setTags(const std::vector<std::string> &tags, const SessionKey &key) const = 0;
    virtual void recordOpened(const SessionKey &key, Date at) const = 0;
    virtual bool hasOpenedAnySession() const = 0;
    virtual void setProjectOverride(const std::optional<std::filesystem::path> &folder,
                                    const SessionKey &key) const = 0;

    virtual std::vector<UserProject> userProjects() const = 0;
    virtual void saveUserProject(const UserProject &project) const = 0;
    // Applies the edit to the stored project; nothing when no such project is stored.
    virtual std::optional<UserProject>
    updateUserProject(const UserProjectID &id,
                      const std::function<void(UserProject &)> &edit) const = 0;
    virtual void deleteUserProject(const UserProjectID &id) const = 0;
    virtual void setMembership(bool member, const std::vector<SessionKey> &keys,
                               const UserProjectID &project, Date at) const = 0;
    virtual std::optional<UserProjectSnapshot> snapshot(const UserProjectID &id) const = 0;
    virtual void revertUserProject(const UserProjectID &id,
                                   const std::optional<UserProjectSnapshot> &from,
                                   const std::optional<UserProjectSnapshot> &to) const = 0;
    virtual void applyFolderRules() const = 0;
    virtual int folderMatchCount(const std::vector<ProjectFolderRule> &rules,
                                 const std::optional<UserProjectID> &besides) const = 0;
    virtual void setTheme(const std::optional<ThemeID> &theme,
                          const UserProjectID &userProject) const = 0;
    virtual void rebind(const SessionKey &oldKey, const SessionKey &newKey) const = 0;

    virtual std::optional<Bytes> uiState(std::string_view key) const = 0;
    // No value removes the key.
    virtual void setUIState(const std::optional<Bytes> &value, std::string_view key) const = 0;

    virtual ThemeLibrary themeLibrary() const = 0;
    virtual void saveTheme(const TerminalTheme &theme) const = 0;
    virtual void deleteTheme(const ThemeID &id) const = 0;
    virtual void setTheme(const std::optional<ThemeID> &theme, const SessionKey &key) const = 0;
    virtual void setTheme(const std::optional<ThemeID> &theme, const ProjectKey &project) const = 0;
    virtual void setAppThemeChoice(const ThemeChoice &choice) const = 0;
};

// What the indexer writes, and where it reads back how far it got.
class IngestionStore {
public:
    virtual ~IngestionStore() = default;

    // Writes one discovery of an instance (projects, sessions, prompts, the discovery cursor).
    // A large one goes in slices, each a transaction that other writes may come between: the
    // sessions and their projects first, each prompt chunk whole with its cursor, and the
    // discovery cursor last, so that a discovery that fails part way is read and applied again
    // from where its last slice left off. Readers may meanwhile see a session without all of its
    // prompts. Sessions and prompts that name another instance are left out.
    virtual void apply(const DiscoveryBatch &batch, const ProviderInstance &instance,
                       const ProjectsByFolder &projects,
                       const std::optional<IndexCursor> &cursor) const = 0;
    // Files the sessions of a computer (absent: this one) under projects resolved after their
    // batch, by the folder each session is kept under; a missing project marks them
    // folder-missing, one that is there again takes that back.
    virtual void applyProjects(const ProjectsByFolder &projects,
                               const std::optional<MachineID> &machine) const = 0;
    virtual std::optional<IndexCursor> providerCursor(const ProviderInstance &instance) const = 0;
    // Writes one read of a prompt source with its cursor in one transaction.
    virtual void apply(const QueryChunk &chunk, const ProviderInstance &instance) const = 0;
    virtual std::optional<IngestCursor> cursor(const QuerySource &source) const = 0;
    // Every source cursor the instance stored, by source key.
    virtual std::map<std::string, IngestCursor>
    sourceCursors(const ProviderInstance &instance) const = 0;
    // The cursors the instance stored for these sources, by source key; a source it has none
    // for is left out. Asked after every write, so it must read these alone: no default that
    // reads every cursor.
    virtual std::map<std::string, IngestCursor>
    sourceCursorsAmong(const ProviderInstance &instance,
                       const std::vector<std::string> &sourceKeys) const = 0;
    // Every session's live transcript file.
    virtual std::unordered_map<SessionKey, std::filesystem::path> resumableTranscripts() const = 0;
    virtual std::unordered_map<SessionKey, std::filesystem::path>
    resumableTranscripts(const ProviderInstance &instance) const = 0;
    virtual void markTranscriptsDeleted(const std::vector<SessionKey> &keys) const = 0;
    // Throws away every derived table; what the user entered stays.
    virtual void rebuildDerivedData() const = 0;
};

// The remote machines the user added.
class MachineStore {
public:
    virtual ~MachineStore() = default;

    virtual std::vector<Machine> machines() const = 0;
    virtual void saveMachine(const Machine &machine) const = 0;
    virtual void removeMachine(const MachineID &id) const = 0;
    virtual int listedSessionCount(const MachineID &id) const = 0;
    virtual void forgetDerivedRows(const MachineID &id) const = 0;
};

// The names under which remote-control conversations are shown.
class RemoteControlNameStore {
public:
    virtual ~RemoteControlNameStore() = default;

    virtual std::optional<std::string>
    remoteControlName(std::string_view conversationID,
                      const std::optional<MachineID> &machine) const = 0;
    // With `replacing` clear a name already stored stays.
    virtual void recordRemoteControlName(const std::string &name, const std::string &conversationID,
                                         const std::optional<MachineID> &machine, Date at,
                                         bool replacing) const = 0;
};

} // namespace corvane::core
