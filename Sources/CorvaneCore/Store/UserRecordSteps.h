#pragma once

#include "model/Date.h"
#include "model/UserProject.h"
#include "model/UserProjectID.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

class SQLiteConnection;

// Steps on the user's own records (session user data, user projects) that several store
// operations share. Each runs inside the caller's transaction, on its connection.
namespace userRecords {

// The key texts of the key's conversation thread: the key itself first, then the other
// segments the index holds for the same machine and conversation, in ascending key order. A key
// the index does not have, or one without a conversation, is a thread of its own.
std::vector<std::string> threadKeys(std::string_view key, SQLiteConnection &db);

// The stored user projects in name order (ASCII letters folded), then by id; or only the one
// with the given id. Rows that cannot make a project, and folder rows that cannot make a rule,
// are passed over.
std::vector<UserProject> readUserProjects(SQLiteConnection &db,
                                          const std::optional<UserProjectID> &only = std::nullopt);

// Inserts or updates the project row (its creation time and theme stay once stored) and
// replaces its folder rows. Throws CorvaneError invalidName or nameTaken before writing.
void writeUserProject(const UserProject &project, SQLiteConnection &db);

// Removes the project with its membership and folder rows; an unknown id removes nothing.
void deleteUserProject(const UserProjectID &id, SQLiteConnection &db);

// Writes one membership row, replacing the decision stored for that session and project.
void upsertMember(const UserProjectID &project, std::string_view sessionKey, bool member,
                  Date since, const std::optional<Date> &ruleIncludedAt, SQLiteConnection &db);

} // namespace userRecords

} // namespace corvane::core
