#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace corvane::ui {

// Where the first window of a start goes, known before the window is made: the frame its
// restore will put back, read from the saved window states in the store's file ahead of the
// store itself, so that the window appears there at once instead of waiting, unseen, for its
// model to read it. The main window takes the place of the first window saved at the last quit
// when it had been closed then, and the frame of that window's state when it kept one, as its
// restore does.
struct SavedPlacement {
    // The saved frame text; none when the window restores none and keeps the frame it was made
    // with.
    std::optional<std::string> frame;

    // The stored text under a key of the UI-state table, none when nothing is stored there;
    // throws when the store cannot be read.
    using StoredText = std::function<std::optional<std::string>(const std::string &key)>;
    // The main window's placement as the stored texts give it; none when they cannot be read.
    static std::optional<SavedPlacement> ofMainWindow(const StoredText &stored);
    // The same, read from the store's file; none when it cannot be read now, and the window's
    // model then decides.
    static std::optional<SavedPlacement> read(const std::filesystem::path &database);
};

} // namespace corvane::ui
