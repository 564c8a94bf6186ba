#pragma once

#include "model/Date.h"
#include "model/ProviderSessionID.h"
#include "model/Uuid.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

class DefaultsStore;

// What the phone console keeps of its own session across launches: the conversation it was
// on, in "state.json" of the console's folder. An absent field is left out of the file; a
// file that is not an object of string members reads as no state.
struct PhoneConsoleState {
    std::optional<ProviderSessionID> sessionID;
    std::optional<std::string> build;
    std::optional<std::string> helper;

    static constexpr const char *fileName = "state.json";

    static std::optional<PhoneConsoleState> read(const std::filesystem::path &folder);
    // Replaces the file whole, atomically, for the user alone (0600); a failure leaves the old
    // file and says nothing.
    void write(const std::filesystem::path &folder) const;

    bool operator==(const PhoneConsoleState &) const = default;
};

// The console's log of what it did at the phone's request: newest first, at most 20 entries,
// kept in the user defaults as one data value.
namespace PhoneConsoleLog {

inline constexpr std::size_t limit = 20;
inline constexpr const char *key = "PhoneConsole.Log";

struct Entry {
    Uuid id;
    Date at;
    std::string text;
    bool operator==(const Entry &) const = default;
};

std::vector<Entry> adding(std::string text, Date at, std::vector<Entry> log);
// Empty when nothing, or anything unreadable, is stored: one bad entry spoils the whole log.
std::vector<Entry> read(const DefaultsStore *defaults);
void write(const std::vector<Entry> &log, DefaultsStore *defaults);

} // namespace PhoneConsoleLog

} // namespace corvane::ui
