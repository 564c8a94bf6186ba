/*
 * Sets up the store's shared handles and holds two helpers for statements: the condition for
 * listed sessions and the binding of arguments to placeholders.
 */
#include "CorvaneCore/Store/SQLiteSessionStore.h"

#include "CorvaneCore/Store/ListedSummaries.h"

#include "CorvaneCore/Database/DatabaseError.h"
#include "CorvaneCore/Database/Statement.h"

#include <sqlite3.h>

#include <stdexcept>

namespace corvane::core {

SQLiteSessionStore::SQLiteSessionStore(CorvaneDatabase database,
                                       std::shared_ptr<const WallClock> clock)
    : database_(std::move(database)), clock_(std::move(clock)),
      listed_(std::make_shared<ListedSummaries>()) {
    // Checks the member, since the parameter was already moved from by then.
    if (!clock_)
        throw std::invalid_argument("the session store needs a clock");
}

const std::string &SQLiteSessionStore::listedCondition() {
    // A missing folder is forgiven only once the user has put the session in another project. The
    // outer parts are all joined by AND, so callers can add " AND ..." without brackets.
    static const std::string text = "s.origin <> 'automated'\n"
                                    "AND (s.availability = 'ok'\n"
                                    "  OR (s.availability = 'folder_missing' AND "
                                    "u.project_override IS NOT NULL))\n"
                                    "AND s.first_query IS NOT NULL";
    return text;
}

void SQLiteSessionStore::bindArguments(Statement &statement,
                                       const std::vector<DatabaseValue> &arguments) {
    // Makes a statement that already ran usable again, as when one filter checks batch after
    // batch.
    statement.reset();
    if (statement.parameterCount() != static_cast<int>(arguments.size())) {
        throw DatabaseError(SQLITE_RANGE,
                            "the statement takes " + std::to_string(statement.parameterCount()) +
                                " arguments, " + std::to_string(arguments.size()) + " were given",
                            std::string(statement.sql()));
    }
    // SQLite counts parameters from 1.
    int position = 1;
    for (const auto &argument : arguments)
        statement.bind(position++, argument);
}

} // namespace corvane::core
