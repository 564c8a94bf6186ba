/*
 * Keeps how many rows of a numbered list have been shown and resolves typed numbers against that
 * count. Paging raises the count, and a lookup tests age before range, so an old list is reported
 * as stale whatever the number.
 */
#include "CorvaneCore/Console/ConsoleListing.h"

#include <algorithm>

namespace corvane::core {

std::string_view title(ConsoleSection section) {
    switch (section) {
    case ConsoleSection::running:
        return "Running";
    case ConsoleSection::recent:
        return "Recent";
    case ConsoleSection::earlier:
        return "Earlier";
    case ConsoleSection::projects:
        return "Projects";
    case ConsoleSection::recentFolders:
        return "Recent Folders";
    }
    return {};
}

// The member is named through this because the parameter of the same name has already been moved
// from.
ConsoleListing::ConsoleListing(std::vector<Item> items, Date madeAt)
    : items(std::move(items)), madeAt(madeAt), shown(std::min(this->items.size(), pageSize)) {}

std::optional<std::pair<std::size_t, std::size_t>> ConsoleListing::nextPage() {
    if (shown >= items.size())
        return std::nullopt;
    // The end is exclusive: 23 items give 0 to 10 first, then 10 to 20, 20 to 23, and then
    // nothing.
    const std::pair page{shown, std::min(shown + pageSize, items.size())};
    shown = page.second;
    return page;
}

bool ConsoleListing::isFresh(Date at) const {
    const auto age = at - madeAt;
    return age >= -std::chrono::duration_cast<Date::duration>(allowedAhead) &&
           age < std::chrono::duration_cast<Date::duration>(lifetime);
}

ConsoleListing::Lookup
ConsoleListing::lookup(long long number, const std::optional<ConsoleListing> &listing, Date at) {
    if (!listing || !listing->isFresh(at))
        return {Lookup::Kind::stale, std::nullopt, 0};
    // With 23 items and one page shown, 11 is out of range until the next page has been asked for.
    if (number < 1 || number > static_cast<long long>(listing->shown))
        return {Lookup::Kind::outOfRange, std::nullopt, listing->shown};
    return {Lookup::Kind::item, listing->items[static_cast<std::size_t>(number - 1)], 0};
}

} // namespace corvane::core
