#pragma once

#include "model/Date.h"
#include "model/ProjectKey.h"
#include "model/SessionKey.h"
#include "model/UserProjectID.h"

#include <chrono>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace corvane::core {

// A place named in listings: a user project, or a folder here or on a machine.
struct ConsoleScope {
    std::variant<UserProjectID, ProjectKey> identity;

    static ConsoleScope project(UserProjectID id) { return {std::move(id)}; }
    static ConsoleScope folder(ProjectKey key) { return {std::move(key)}; }
    bool isProject() const { return std::holds_alternative<UserProjectID>(identity); }
    bool operator==(const ConsoleScope &) const = default;
};

// The heading group of listing rows.
enum class ConsoleSection { running, recent, earlier, projects, recentFolders };
std::string_view title(ConsoleSection section);

// A numbered list shown on the phone in pages of ten, whose shown numbers can be picked for
// half an hour after it was made.
struct ConsoleListing {
    static constexpr std::size_t pageSize = 10;
    static constexpr std::chrono::seconds lifetime{1800};
    // A listing made this far ahead of the clock (the clock went back) still counts as fresh.
    static constexpr std::chrono::seconds allowedAhead{60};

    struct Item {
        enum class Kind { session, startIn, show };
        Kind kind;
        std::variant<SessionKey, ConsoleScope> subject;

        static Item session(SessionKey key) { return {Kind::session, std::move(key)}; }
        static Item startIn(ConsoleScope scope) { return {Kind::startIn, std::move(scope)}; }
        static Item show(ConsoleScope scope) { return {Kind::show, std::move(scope)}; }
        bool operator==(const Item &) const = default;
    };

    // What a number resolves to.
    struct Lookup {
        enum class Kind { item, stale, outOfRange };
        Kind kind;
        std::optional<Item> item;
        // The count shown, for outOfRange.
        std::size_t shown = 0;
        bool operator==(const Lookup &) const = default;
    };

    std::vector<Item> items;
    Date madeAt;
    std::size_t shown = 0;

    // The first page counts as shown.
    ConsoleListing(std::vector<Item> items, Date madeAt);

    // Positions 0 up to `shown`.
    std::pair<std::size_t, std::size_t> firstPage() const { return {0, shown}; }
    bool hasMore() const { return shown < items.size(); }
    // The positions of the next page, now counted as shown; nothing once all were shown.
    std::optional<std::pair<std::size_t, std::size_t>> nextPage();
    bool isFresh(Date at) const;

    static Lookup lookup(long long number, const std::optional<ConsoleListing> &listing, Date at);

    bool operator==(const ConsoleListing &) const = default;
};

} // namespace corvane::core
