#include "CorvaneUI/Windows/SavedPlacement.h"

#include "CorvaneUI/Kit/WindowID.h"
#include "CorvaneUI/WindowModel/WindowState.h"
#include "CorvaneUI/Windows/WindowList.h"

#include "CorvaneCore/Store/UIStateReader.h"

#include "model/Json.h"

#include <vector>

namespace corvane::ui {

namespace {

// A state that does not decode restores as none. Said in the log by the restore, not here.
std::optional<WindowState> stateIn(const std::optional<std::string> &text) {
    if (!text)
        return std::nullopt;
    try {
        return WindowState::fromJson(json::parse(*text));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// The first saved window: the one whose place the main window takes. All or nothing, as the
// registry reads the list.
std::optional<WindowID> firstSavedWindow(const std::optional<std::string> &text) {
    if (!text)
        return std::nullopt;
    try {
        const Json list = json::parse(*text);
        std::vector<WindowID> windows;
        if (list.is_array())
            for (const Json &element : list)
                windows.push_back(WindowID::fromJson(element));
        if (!windows.empty())
            return windows.front();
    } catch (const std::exception &) {
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<SavedPlacement> SavedPlacement::ofMainWindow(const StoredText &stored) {
    try {
        const std::optional<WindowState> own =
            stateIn(stored(WindowState::stateKey(WindowID::primary())));
        if (WindowList::decodedFlag(stored(WindowList::primaryClosedKey)))
            if (const auto taken = firstSavedWindow(stored(WindowList::openWindowsKey))) {
                // The taken window's state is the base; one opened for a session that saved
                // nothing restores no frame.
                if (const auto base = stateIn(stored(WindowState::stateKey(*taken))))
                    return SavedPlacement{base->frame};
                if (taken->openingKey())
                    return SavedPlacement{std::nullopt};
            }
        return SavedPlacement{own ? own->frame : std::nullopt};
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<SavedPlacement> SavedPlacement::read(const std::filesystem::path &database) {
    auto reader = core::UIStateReader::open(database);
    if (!reader)
        // No file yet (the first start): nothing saved, and nothing to wait for.
        return std::filesystem::exists(database) ? std::nullopt
                                                 : std::optional(SavedPlacement{std::nullopt});
    return ofMainWindow([&reader](const std::string &key) { return reader->text(key); });
}

} // namespace corvane::ui
