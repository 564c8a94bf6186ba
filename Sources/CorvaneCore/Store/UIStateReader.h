#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::core {

class SQLiteConnection;

// The interface's saved state read straight from the store's file, before the store itself is
// open: the first window's place is a row of it, and the window is made before the store has
// been opened, checked and brought up to date. It only reads and waits for no lock, so it costs
// a few rows' reading at most; what it cannot read (no file yet, a lock held, an older or
// damaged file) it leaves to the store.
class UIStateReader {
public:
    // None when the file cannot be opened for reading (there is none before the first start).
    static std::optional<UIStateReader> open(const std::filesystem::path &database);

    UIStateReader(UIStateReader &&) noexcept;
    UIStateReader &operator=(UIStateReader &&) noexcept;
    ~UIStateReader();

    // The text stored under `key`, none when nothing is; throws DatabaseError when the row
    // cannot be read.
    std::optional<std::string> text(std::string_view key);

private:
    explicit UIStateReader(std::unique_ptr<SQLiteConnection> connection);

    std::unique_ptr<SQLiteConnection> connection_;
};

} // namespace corvane::core
