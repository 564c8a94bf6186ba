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
// cannot be made throws; it never deletes instead. The item only counts as trashed when it
// landed in the "files" folder of a real trash (the home trash under the data folder, or a
// mount's ".Trash-<uid>" or ".Trash/<uid>"). The path is carried as bytes, so a name that is
// not UTF-8 is trashed (and restorable) as it is.
std::optional<std::filesystem::path> move(const std::filesystem::path &item);

// Whether a place an item went to lies directly in the "files" folder of a trash: the home
// trash under `dataHome`, or a mount's trash of the user `uid`.
bool isTrashLocation(const std::filesystem::path &place, const std::filesystem::path &dataHome,
                     unsigned uid);

} // namespace corvane::ui::Trash
