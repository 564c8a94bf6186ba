/*
 * Narrows shared lists of sessions and project groups to those on this computer, and prepares what
 * is asked of them repeatedly. The constructor does the filtering, collects the providers and
 * sorts by activity once; mostRecent() then only walks the finished order. Passing the previous
 * object to of() skips that work when both lists are still the same ones.
 */
#include "CorvaneUI/Settings/WelcomeRows.h"

#include <algorithm>
#include <utility>

namespace corvane::ui {

namespace {

bool isHere(const SessionSummary &row) {
    return !row.machine();
}

// A group without a project names no machine, so it counts as being on this computer.
bool isHere(const ProjectGroup &group) {
    return !group.project || !group.project->machine;
}

// The list's own vector when every item is on this computer, else a vector of those that are.
template <typename Item>
std::shared_ptr<const std::vector<Item>>
here(const std::shared_ptr<const std::vector<Item>> &list) {
    // A null list becomes an empty vector, so rows_ and groups_ can be dereferenced without a
    // check.
    if (!list)
        return std::make_shared<const std::vector<Item>>();
    const auto isHereItem = [](const Item &item) { return isHere(item); };
    // Sharing the list avoids copying it when there is nothing to filter out.
    if (std::all_of(list->begin(), list->end(), isHereItem))
        return list;
    std::vector<Item> kept;
    std::copy_if(list->begin(), list->end(), std::back_inserter(kept), isHereItem);
    return std::make_shared<const std::vector<Item>>(std::move(kept));
}

template <typename T>
bool sameOwner(const std::weak_ptr<const T> &made, const std::shared_ptr<const T> &list) {
    // Compares ownership, not contents, and works even after the list has been freed, because the
    // weak pointer keeps its control block from being reused. Two null lists also match.
    return !made.owner_before(list) && !list.owner_before(made);
}

} // namespace

std::shared_ptr<const WelcomeRows> WelcomeRows::none() {
    return of(nullptr, nullptr);
}

std::shared_ptr<const WelcomeRows> WelcomeRows::of(const Rows &rows, const Groups &groups) {
    return std::shared_ptr<const WelcomeRows>(new WelcomeRows(rows, groups));
}

std::shared_ptr<const WelcomeRows>
WelcomeRows::of(const Rows &rows, const Groups &groups,
                const std::shared_ptr<const WelcomeRows> &before) {
    if (before && before->isMadeOf(rows, groups))
        return before;
    return of(rows, groups);
}

WelcomeRows::WelcomeRows(const Rows &rows, const Groups &groups)
    : rowsFrom_(rows), groupsFrom_(groups), rows_(here(rows)), groups_(here(groups)) {
    struct Place {
        Date activity;
        std::uint32_t place;
    };
    std::vector<Place> places;
    places.reserve(rows_->size());
    for (std::size_t place = 0; place < rows_->size(); ++place) {
        const SessionSummary &row = (*rows_)[place];
        places.push_back({row.lastActivityAt(), static_cast<std::uint32_t>(place)});
        // Once each provider has been seen, further inserts could add nothing and are skipped.
        if (providers_.size() < allProviderIDs.size())
            providers_.insert(row.provider());
    }
    // Newest first, with ties kept in list order; std::sort is not stable, so the place has to
    // break them. Activities 5, 9, 5 give places 1, 0, 2.
    std::sort(places.begin(), places.end(), [](const Place &a, const Place &b) {
        return a.activity != b.activity ? a.activity > b.activity : a.place < b.place;
    });
    byActivity_.reserve(places.size());
    for (const Place &place : places)
        byActivity_.push_back(place.place);
}

bool WelcomeRows::isMadeOf(const Rows &rows, const Groups &groups) const {
    return sameOwner(rowsFrom_, rows) && sameOwner(groupsFrom_, groups);
}

// Offers rows from newest to oldest and stops at the first one accepted. The pointer leads into
// the shared list, so it must not outlive this object; it is null when no row is accepted.
const SessionSummary *
WelcomeRows::mostRecent(const std::function<bool(const SessionSummary &)> &takes) const {
    for (std::uint32_t place : byActivity_)
        if (takes((*rows_)[place]))
            return &(*rows_)[place];
    return nullptr;
}

} // namespace corvane::ui
