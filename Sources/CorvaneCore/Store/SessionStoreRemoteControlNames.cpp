/*
 * Keeps one name for each pair of machine and conversation in remote_control_names. The read and
 * the write both turn the machine into its key with machineText, so the two must go on sharing
 * that conversion for a recorded name to be found again.
 */
#include "CorvaneCore/Store/SQLiteSessionStore.h"

#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Store/StoredText.h"

#include <string>

namespace corvane::core {

namespace {

using storedText::machineText;

} // namespace

std::optional<std::string>
SQLiteSessionStore::remoteControlName(std::string_view conversationID,
                                      const std::optional<MachineID> &machine) const {
    return database_.writer.read([&](SQLiteConnection &db) {
        return db.fetchValue<std::string>(
            "SELECT name FROM remote_control_names WHERE machine = ? AND conversation_id = ?",
            machineText(machine), conversationID);
    });
}

// With "a" stored for the pair, recording "b" with `replacing` leaves "b" and the new time.
// Without it the row keeps "a" and its old named_at, and the caller gets no sign that nothing was
// written.
void SQLiteSessionStore::recordRemoteControlName(const std::string &name,
                                                 const std::string &conversationID,
                                                 const std::optional<MachineID> &machine, Date at,
                                                 bool replacing) const {
    // A caller that does not replace only names a conversation that has no name yet.
    const std::string_view sql =
        replacing ? "INSERT INTO remote_control_names (machine, conversation_id, name, named_at)\n"
                    "VALUES (?, ?, ?, ?)\n"
                    "ON CONFLICT(machine, conversation_id) DO UPDATE SET name = excluded.name, "
                    "named_at = excluded.named_at"
                  : "INSERT INTO remote_control_names (machine, conversation_id, name, named_at)\n"
                    "VALUES (?, ?, ?, ?)\n"
                    "ON CONFLICT(machine, conversation_id) DO NOTHING";
    database_.writer.write([&](SQLiteConnection &db) {
        db.execute(sql, machineText(machine), conversationID, name, date::secondsSince1970(at));
    });
}

} // namespace corvane::core
