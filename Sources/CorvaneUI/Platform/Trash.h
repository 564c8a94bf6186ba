#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>

namespace corvane::ui::Trash {

class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Moves the item to the desktop's trash and answers where it went, when known. A move that
// cannot be made throws; it never deletes instead.
std::optional<std::filesystem::path> move(const std::filesystem::path &item);

} // namespace corvane::ui::Trash
