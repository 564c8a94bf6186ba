#pragma once

#include <string>
#include <string_view>

// The SQL of the database's schema, as fixed scripts. Durable tables hold what only the user
// makes and change only by additive scripts; derived tables hold the index of what the agents
// wrote and are dropped and made again empty whenever their shape changes.
namespace corvane::core::schema {

// session_user, project_user and ui_state.
extern const std::string_view durableV1;
// themes; the theme_id column of session_user and project_user.
extern const std::string_view durableV2;
// machines.
extern const std::string_view durableV3;
// user_projects, user_project_folders, user_project_members and their indexes.
extern const std::string_view durableV4;
// remote_control_names.
extern const std::string_view durableV5;

// Drops every derived table and trigger that exists, children before parents.
extern const std::string_view derivedDrop;
// Creates every derived table, index, full-text table and trigger at the newest shape. A new
// prompt's search row is written by the store beside it, not by a trigger; changes and deletions
// of prompts reach their search rows through triggers.
const std::string &derivedCreate();
// The prompts' suffix index (the tokenizer of CorvaneCore/Database/WordSuffixes.h), beside their
// trigram index; part of `derivedCreate`.
extern const std::string_view promptSuffixTable;
// The triggers that carry changes and deletions of prompts to both their search tables; part of
// `derivedCreate`. Drops them first, so it also replaces older ones.
extern const std::string_view promptSearchTriggers;
// The prompts' sizes in the trigram index's tokens, a row per run of ids
// (CorvaneCore/Database/PromptSizeTable.h); part of `derivedCreate`.
extern const std::string_view promptSizesTable;
// The triggers that forget the size of a changed or deleted prompt; part of `derivedCreate`.
// Drops them first, so it also replaces older ones.
extern const std::string_view promptSizesTriggers;
// The merge settings of the prompts' trigram and suffix tables; part of `derivedCreate`. Setting
// them again changes nothing.
extern const std::string_view promptIndexMerging;
// The sessions' search table of names, folders and branches; part of `derivedCreate`.
extern const std::string_view metadataSearchTable;

// The session list's own table: one row per listed thread (the listed, unarchived sessions
// collapsed onto each conversation's newest such segment), holding what the list shows, so that
// the list reads one small table instead of working out every thread on every read.
//
// `session_list_source` is the view that says what the table holds; `session_list` is its
// stored copy. Triggers on `sessions`, `session_user` and `user_project_members` work out again
// the threads a changed row belongs to (before and after the change) in the same statement, so
// the copy never differs from the view, whichever statement changed the rows. Projects are not
// copied: the list joins them as it reads.
//
// Each row carries an edition, never the same twice for one row while the table stands (the
// counter `session_list_edition` counts every change), so that a reader can tell a row it has
// already decoded from one written since.
//
// The table is derived: rebuilding it drops and fills it from `sessions` and the user's tables,
// which it only reads.
//
// Drops the table, its view and its triggers, whichever exist.
extern const std::string_view sessionListDrop;
// Creates the view, the table, its edition counter and the triggers, empty.
const std::string &sessionListCreate();
// Fills the empty table from its view.
extern const std::string_view sessionListFill;

} // namespace corvane::core::schema
