#include "CorvaneCore/Store/UIStateReader.h"

#include "CorvaneCore/Database/DatabaseError.h"
#include "CorvaneCore/Database/SQLiteConnection.h"

#include <chrono>

namespace corvane::core {

std::optional<UIStateReader> UIStateReader::open(const std::filesystem::path &database) {
    try {
        auto connection =
            SQLiteConnection::open(database.string(), SQLiteConnection::OpenMode::readOnly);
        // A writer that holds the file (the store's own opening, under way beside this) is not
        // waited for: the store answers once it is open.
        connection->setBusyTimeout(std::chrono::milliseconds::zero());
        return UIStateReader(std::move(connection));
    } catch (const DatabaseError &) {
        return std::nullopt;
    }
}

UIStateReader::UIStateReader(std::unique_ptr<SQLiteConnection> connection)
    : connection_(std::move(connection)) {}

UIStateReader::UIStateReader(UIStateReader &&) noexcept = default;
UIStateReader &UIStateReader::operator=(UIStateReader &&) noexcept = default;
UIStateReader::~UIStateReader() = default;

std::optional<std::string> UIStateReader::text(std::string_view key) {
    return connection_->fetchValue<std::string>("SELECT json FROM ui_state WHERE key = ?", key);
}

} // namespace corvane::core
