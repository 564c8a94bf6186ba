#pragma once

#include "CorvaneCore/Database/CorvaneDatabase.h"
#include "CorvaneCore/Database/DatabaseValue.h"
#include "CorvaneCore/Store/SessionStoreProtocols.h"
#include "CorvaneCore/Store/SessionThread.h"

#include "model/WallClock.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane::core {

class ListedSummaries;
class SQLiteConnection;
class Statement;

// The one store of the application: the four store faces over the SQLite database. A plain
// value holding the database handle and the clock; copies share both. Its only state of its own
// is the summaries of its last whole session list (ListedSummaries.h), which copies share too.
//
// How every operation runs: a read is one read access (one consistent snapshot on a reader
// connection); a write takes `now` from the clock once, before its transaction, and runs all of
// its statements in one write transaction on the single writer (a large discovery batch in
// several, IngestionStore::apply). Every value enters SQL as a bound parameter; where a
// statement is assembled, only fixed pieces and "?" are added.
//
// Stored values: machine columns hold the machine id text and '' for this computer; folder and
// file paths are stored by their path key; dates as the access layer's date text; flags as 0
// or 1; cursors as a blob of their JSON.
//
// The operations are spread over several sources by topic (SessionStore<Topic>.cpp); each
// topic keeps its private steps file-local and declares here only what other topics call.
class SQLiteSessionStore final : public SessionStore,
                                 public IngestionStore,
                                 public MachineStore,
                                 public RemoteControlNameStore {
public:
    SQLiteSessionStore(CorvaneDatabase database, std::shared_ptr<const WallClock> clock);

    const CorvaneDatabase &database() const { return database_; }

    // SessionStore
    std::vector<SessionSummary> sessions(const SessionFilter &filter) const override;
    std::optional<SessionSummary> session(const SessionKey &key) const override;
    std::optional<std::string> userName(const SessionKey &key) const override;
    std::vector<ProjectRef> projects() const override;
    std::vector<UserQuery> queries(const SessionKey &key, int limit) const override;
    std::optional<std::filesystem::path> transcriptPath(const SessionKey &key) const override;
    std::vector<SessionTranscript> threadTranscripts(const SessionKey &key) const override;
    std::optional<SessionSummary> newestSegment(const SessionKey &key) const override;
    using SessionStore::search;
    std::vector<SearchHit> search(std::string_view text, int limit,
                                  const std::optional<ProjectKey> &folder,
                                  std::stop_token stop) const override;
    std::vector<SessionArtifact> artifacts(const std::vector<SessionKey> &keys) const override;
    std::vector<ArtifactHit> artifactHits(const std::optional<ProjectKey> &folder) const override;
    ListActivity listActivity() const override;
    Stream<SessionListResult> observeSessions(const SessionFilter &filter) const override;
    void setUserName(const std::optional<std::string> &name, const SessionKey &key) const override;
    void setPinned(bool pinned, const SessionKey &key) const override;
    void setArchived(bool archived, const SessionKey &key) const override;
    void setArchived(bool archived, const std::vector<SessionKey> &keys) const override;
    void setPinned(bool pinned, const std::vector<SessionKey> &keys) const override;
    void setTags(const std::vector<std::string> &tags, const SessionKey &key) const override;
    void recordOpened(const SessionKey &key, Date at) const override;
    bool hasOpenedAnySession() const override;
    void setProjectOverride(const std::optional<std::filesystem::path> &folder,
                            const SessionKey &key) const override;
    std::vector<UserProject> userProjects() const override;
    void saveUserProject(const UserProject &project) const override;
    std::optional<UserProject>
    updateUserProject(const UserProjectID &id,
                      const std::function<void(UserProject &)> &edit) const override;
    void deleteUserProject(const UserProjectID &id) const override;
    void setMembership(bool member, const std::vector<SessionKey> &keys,
                       const UserProjectID &project, Date at) const override;
    std::optional<UserProjectSnapshot> snapshot(const UserProjectID &id) const override;
    void revertUserProject(const UserProjectID &id, const std::optional<UserProjectSnapshot> &from,
                           const std::optional<UserProjectSnapshot> &to) const override;
    void applyFolderRules() const override;
    int folderMatchCount(const std::vector<ProjectFolderRule> &rules,
                         const std::optional<UserProjectID> &besides) const override;
    void setTheme(const std::optional<ThemeID> &theme,
                  const UserProjectID &userProject) const override;
    void rebind(const SessionKey &oldKey, const SessionKey &newKey) const override;
    std::optional<Bytes> uiState(std::string_view key) const override;
    void setUIState(const std::optional<Bytes> &value, std::string_view key) const override;
    ThemeLibrary themeLibrary() const override;
    void saveTheme(const TerminalTheme &theme) const override;
    void deleteTheme(const ThemeID &id) const override;
    void setTheme(const std::optional<ThemeID> &theme, const SessionKey &key) const override;
    void setTheme(const std::optional<ThemeID> &theme, const ProjectKey &project) const override;
    void setAppThemeChoice(const ThemeChoice &choice) const override;

    // IngestionStore
    void apply(const DiscoveryBatch &batch, const ProviderInstance &instance,
               const ProjectsByFolder &projects,
               const std::optional<IndexCursor> &cursor) const override;
    void applyProjects(const ProjectsByFolder &projects,
                       const std::optional<MachineID> &machine) const override;
    std::optional<IndexCursor> providerCursor(const ProviderInstance &instance) const override;
    void apply(const QueryChunk &chunk, const ProviderInstance &instance) const override;
    std::optional<IngestCursor> cursor(const QuerySource &source) const override;
    std::map<std::string, IngestCursor>
    sourceCursors(const ProviderInstance &instance) const override;
    std::map<std::string, IngestCursor>
    sourceCursorsAmong(const ProviderInstance &instance,
                       const std::vector<std::string> &sourceKeys) const override;
    std::unordered_map<SessionKey, std::filesystem::path> resumableTranscripts() const override;
    std::unordered_map<SessionKey, std::filesystem::path>
    resumableTranscripts(const ProviderInstance &instance) const override;
    void markTranscriptsDeleted(const std::vector<SessionKey> &keys) const override;
    void rebuildDerivedData() const override;

    // MachineStore
    std::vector<Machine> machines() const override;
    void saveMachine(const Machine &machine) const override;
    void removeMachine(const MachineID &id) const override;
    int listedSessionCount(const MachineID &id) const override;
    void forgetDerivedRows(const MachineID &id) const override;

    // RemoteControlNameStore
    std::optional<std::string>
    remoteControlName(std::string_view conversationID,
                      const std::optional<MachineID> &machine) const override;
    void recordRemoteControlName(const std::string &name, const std::string &conversationID,
                                 const std::optional<MachineID> &machine, Date at,
                                 bool replacing) const override;

    // A statement text with its arguments in the order of its placeholders.
    struct BoundQuery {
        std::string sql;
        std::vector<DatabaseValue> arguments;
    };

    // Whether a session is listed (shown in the session list by default), over the session `s`
    // and its user data `u`. Every statement that selects or counts listed sessions uses it.
    static const std::string &listedCondition();

    // The session list statement for a filter: threads collapsed, sorted and limited in SQL.
    // Filters of listed, unarchived sessions of every provider and computer read the list table
    // (SessionListSchema.h); the others collapse the threads as they read.
    static BoundQuery query(const SessionFilter &filter);
    // The statement that collapses the threads as it reads, for any filter.
    static BoundQuery collapsingQuery(const SessionFilter &filter);
    // The statement that reads the list table, for a filter it covers; nothing for others.
    static std::optional<BoundQuery> listTableQuery(const SessionFilter &filter);

    // The newest listed, unarchived segment of each thread that has one, inside the folder when
    // one is given. One read.
    std::unordered_map<SessionThread, SessionSummary>
    newestSegments(const std::set<SessionThread> &threads,
                   const std::optional<ProjectKey> &folder) const;
    // One hit per thread, moved onto the thread's newest segment; hits outside threads pass.
    std::vector<SearchHit> collapseByThread(std::vector<SearchHit> hits,
                                            const std::optional<ProjectKey> &folder) const;

    // Steps that run inside a write transaction of another operation, on its connection.

    // The row id of the project, inserted or merged with the stored row.
    static std::int64_t upsertProject(const ProjectRef &project, SQLiteConnection &db);
    // The row id of the session, inserted or merged with the stored row.
    static std::int64_t upsertSession(const DiscoveredSession &session,
                                      std::optional<std::int64_t> projectID, SQLiteConnection &db);
    // Rewrites the session's row of the name search table.
    static void refreshMetaSearchRow(std::int64_t sessionID, SQLiteConnection &db);
    // Rewrites the rows of these sessions, each once, in order of ids.
    static void refreshMetaSearchRows(std::vector<std::int64_t> sessionIDs, SQLiteConnection &db);
    static std::optional<std::int64_t> sessionID(const SessionKey &key, SQLiteConnection &db);
    // The prompts a write stored whose search rows it still owes, and the sessions whose name
    // search row it owes. Every statement that opens a savepoint (one with triggers, or over
    // several rows) makes a full-text table write out the terms it gathered, so rows written
    // beside their prompts or sessions went out in small pieces, one per session (and a name
    // row was written again for every chunk of its session); gathered here, they go in as the
    // write's last statements, one piece per table.
    struct OwedSearchRows {
        std::vector<std::int64_t> promptIDs;
        std::vector<std::int64_t> sessionIDs;
    };
    // Writes the owed rows; a write calls it last, before it deletes a stored prompt, and at the
    // end of each of its slices: a prompt whose search rows are missing cannot be deleted from
    // the search tables later, and a session a slice lists must be found by name even when a
    // later slice fails.
    static void writeOwedSearchRows(OwedSearchRows &owed, SQLiteConnection &db);
    // About the prompt text a slice of a discovery's write takes in (a chunk is never split), in
    // as few slices of even size as that allows: a discovery of 100 sessions, about 1 MB of
    // prompts, held the writer 250-350 ms in one transaction while a hook's state or a pin
    // waited behind it. Each slice adds a piece to each prompt table, which the merges pay for
    // later. In thirds, such a write waited 145 ms at most; in halves, 160 ms, and 280 ms on
    // a loaded machine.
    static constexpr std::size_t promptBytesPerSlice = 384 * 1024;
    // Writes one prompt chunk (its prompts, parked prompts, pages and cursor).
    static void applyChunk(const QueryChunk &chunk, const ProviderInstance &instance, Date at,
                           OwedSearchRows &owed, SQLiteConnection &db);
    // Replays every parked prompt whose session now has a row.
    static void drainDeferredQueries(OwedSearchRows &owed, SQLiteConnection &db);
    // Files sessions under the user projects whose folder rules claim them: all sessions, or
    // those of the given key texts, or those of the given machine.
    static void stampFolderRules(SQLiteConnection &db, Date at,
                                 const std::optional<std::vector<std::string>> &keys,
                                 const std::optional<MachineID> &machine);
    // Removes rule-made memberships that no rule earns any more.
    static void pruneRuleMembers(SQLiteConnection &db);
    // Writes the pages a chunk found for one session row.
    static void placeArtifacts(const std::vector<PublishedArtifact> &artifacts,
                               std::int64_t sessionID, QueryChunk::Mode mode, SQLiteConnection &db);

    // Binds the arguments in order; their count must match the statement's placeholders.
    static void bindArguments(Statement &statement, const std::vector<DatabaseValue> &arguments);

    // What a list runs: a statement, and for those that read the list table, one that counts its
    // rows at most, so that the list is reserved at once rather than moved as it grows. A whole
    // list in order of activity or of creation (the window's) reads the table in the table's own
    // order and is sorted after decoding, as `query` would have ordered it: following the
    // order's index to each row took as long as reading the rows, and sought the rows' pages
    // over and over through a reader's small cache.
    struct ListStatement {
        enum class Order { asRead, activity, creation };
        BoundQuery query;
        std::optional<BoundQuery> rowCount;
        Order order = Order::asRead;
        // A list sorted after reading puts the pinned rows first.
        bool pinnedFirst = false;
        // The statement selects the project's id alone, the list reads the projects apart
        // (`SessionRow::Projects`): a list sorted after reading joins no table.
        bool projectsApart = false;
        // The list reads every row of the list table in the table's order, projects apart: it
        // uses the summaries the last such list made of rows unchanged since, and keeps its own.
        bool reusesRows = false;
    };
    static ListStatement listStatement(const SessionFilter &filter);

private:
    // Runs a session list statement and decodes its rows, skipping those that do not decode.
    // A list that reuses rows uses and replaces those kept in `listed`, when given.
    static std::vector<SessionSummary> fetchSessions(const ListStatement &statement,
                                                     SQLiteConnection &db,
                                                     ListedSummaries *listed = nullptr);

    CorvaneDatabase database_;
    std::shared_ptr<const WallClock> clock_;
    std::shared_ptr<ListedSummaries> listed_;
};

} // namespace corvane::core
