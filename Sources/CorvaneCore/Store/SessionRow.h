#pragma once

#include "CorvaneCore/Database/Row.h"
#include "CorvaneCore/Database/Statement.h"

#include "model/Date.h"
#include "model/MachineID.h"
#include "model/ProjectRef.h"
#include "model/SessionSummary.h"
#include "model/UserProjectID.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvane::core {

// How a row of the session index becomes a SessionSummary: the SQL pieces every session
// statement shares (the columns, the joins to the project, to the session's own user data and
// to its thread's) and the decoding of one result row of them. Nothing here writes.
//
// Aliases: `s` the session, `p` its project, `u` its own user data, `tu` its thread's user data
// (pinned when any segment is; the name and tags of the newest segment that has them), `tp` its
// thread's user projects. Packed lists use char(31) between entries and char(30) between the
// fields of an entry.
struct SessionRow {
    SessionRow() = delete;

    // The projection every session statement selects, written against the joins' aliases.
    static const std::string &columns();
    // The joins that follow "FROM sessions s".
    static const std::string &joins();
    // The first of them: the project `p` and the session's own user data `u`, without the
    // thread-wide tables, for statements whose conditions read no more.
    static const std::string &ownJoins();
    // "SELECT ", the columns, "FROM sessions s" and the joins; callers add WHERE and ORDER BY.
    static const std::string &selection();
    // The selection plus the thread's segment count and earlier titles. The statement must
    // define the common table `visible` (id, machine, conversation_id of the rows passing the
    // list's filter) and join the per-thread table as `t` (id, segment_count) after the joins.
    static const std::string &groupedSelection();
    // Listed inside a user project: not automated, available or folder missing, a first prompt,
    // and a member of at least one user project (itself or through its thread).
    static const std::string &listedInProject();
    // The session's git branch as shown and searched: only where its project is a git work tree.
    static const std::string &branchExpression();
    // The packed memberships of the row (entries since, char(30), project id), as selected under
    // the name `user_projects`.
    static const std::string &userProjectsExpression();
    // The condition of every statement that narrows to one project key, with two parameters: the
    // session's machine and the canonical key of its project override, else of its project's
    // folder.
    static constexpr std::string_view projectKeyCondition =
        "s.machine = ? AND corvane_project_key(COALESCE(u.project_override, "
        "CASE WHEN p.machine = '' THEN p.path ELSE p.machine || ':' || p.path END)) = ?";

    // Where a row holds each column a summary reads (absent: -1). A statement's rows share one
    // set of names, so a list resolves them once instead of once per row and read.
    struct Columns {
        explicit Columns(const ColumnNames &names);
        explicit Columns(const Row &row);
        // The columns of a statement that has a row.
        explicit Columns(const Statement &statement);

        int sessionKey, provider, cwd, projectDir, gitBranch, createdAt, lastActivityAt,
            providerTitle, inferredTitle, firstQuery, lastQuery, origin, availability,
            conversationID, projectPath, projectName, repoRoot, gitDir, commonGitDir,
            projectMissing, userName, pinned, archived, tags, lastOpenedAt, projectOverride,
            userProjects, segmentCount, earlierTitles;
        // The session's project row, where a statement selects it: rows of one project then
        // share their folders without comparing the project's columns.
        int projectID;
        // The row's id and, in the list table, its edition (ListedSummaries.h).
        int rowID, edition;
        // Where the project's columns come from a list's `Projects` instead of the statement:
        // the first of the places past the statement's own that they are read at, else -1.
        int projectsFrom = -1;

        // Reads the project's columns from the row's project (by `projectID`) in `Projects`,
        // for a statement of `statementColumns` columns that selects none of them. Its branch
        // then shows only where that project has a git folder, as `branchExpression` says.
        void readProjectsApart(int statementColumns);

    private:
        template <typename Find> void resolve(const Find &find);
    };

    // The projects of a list read once, apart from its rows: thousands of rows name a few
    // hundred projects, and joining every row to its project cost more than reading them all.
    class Projects {
    public:
        static constexpr std::string_view selection =
            "SELECT id, path, name, repo_root, git_dir, common_git_dir, missing FROM projects";
        // The order of the columns a row reads, from `Columns::projectsFrom` on.
        enum Column { path, name, repoRoot, gitDir, commonGitDir, missing };

        struct Project {
            // The columns before `missing`, all texts.
            std::array<std::optional<std::string>, missing> texts;
            std::int64_t isMissing = 0;
            bool operator==(const Project &) const = default;
        };

        Projects() = default;
        // Reads every row of `selection` from the statement.
        explicit Projects(Statement &statement);
        const Project *find(std::int64_t id) const;
        bool operator==(const Projects &) const = default;

    private:
        std::unordered_map<std::int64_t, Project> byID_;
    };

    // The folders built for earlier rows of one list, by the texts they were built from: the
    // rows of a project share one set instead of each parsing the same paths again.
    class SharedFolders {
    public:
        // The folders kept for `key`, else those `build` makes, kept from now on.
        template <typename Build>
        std::shared_ptr<const SessionSummary::Folders> get(const std::string &key, Build build) {
            if (const auto found = kept_.find(key); found != kept_.end())
                return found->second;
            auto made = std::make_shared<const SessionSummary::Folders>(build());
            kept_.emplace(key, made);
            return made;
        }
        // Reused for each row's key, so a row whose folders are known allocates nothing for it.
        std::string &keyBuffer() { return key_; }

    private:
        std::unordered_map<std::string, std::shared_ptr<const SessionSummary::Folders>> kept_;
        std::string key_;
    };

    // The summary of one row of the columns; nothing when the row has no valid key, no known
    // provider or no last activity.
    static std::optional<SessionSummary> summary(const Row &row);
    static std::optional<SessionSummary> summary(const Row &row, const Columns &columns);
    // The same, read from the statement's current row where SQLite holds it: a long list pays
    // for no copy of a row it only looks at.
    static std::optional<SessionSummary> summary(const Statement &statement,
                                                 const Columns &columns);
    static std::optional<SessionSummary> summary(const Statement &statement, const Columns &columns,
                                                 SharedFolders &shared,
                                                 const Projects *projects = nullptr);
    // The row's project on the given machine, the user's override applied.
    static std::optional<ProjectRef> project(const Row &row,
                                             const std::optional<MachineID> &machine);
    // The folder path of the user's project override.
    static std::optional<std::string> overridePath(const Row &row);
    // The names a remote-control title of the row may end with.
    static std::vector<std::string> places(const std::optional<ProjectRef> &project,
                                           const Row &row);
    // The name the interface shows for the row, and where it came from.
    static std::pair<std::string, SessionSummary::DisplayNameSource>
    displayName(const Row &row, const std::vector<std::string> &places);
    // The first non-empty line of a prompt, trimmed and cut to `limit` characters with "…".
    static std::string summarise(std::string_view text, std::size_t limit);
    static std::vector<std::string> tags(const std::optional<std::string> &text);
    static std::vector<std::string> earlierTitles(const std::optional<std::string> &packed,
                                                  std::string_view displayName,
                                                  const std::vector<std::string> &places);
    // Oldest membership first, each project once.
    static std::vector<UserProjectID> userProjects(const std::optional<std::string> &packed);

    // Tolerant column reads: a column the row lacks, NULL and a value of another kind all read
    // as nothing.
    static std::optional<std::string> text(const Row &row, std::string_view column);
    static std::optional<std::int64_t> integer(const Row &row, std::string_view column);
    static std::optional<Date> date(const Row &row, std::string_view column);
    static bool flag(const Row &row, std::string_view column);

    // A stored folder path as a path marked as a directory (a trailing "/").
    static std::filesystem::path directory(std::string_view path);
};

} // namespace corvane::core
