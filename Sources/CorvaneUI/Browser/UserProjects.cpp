/*
 * Loads the user's projects from the session store and answers lookups from the list in memory.
 * load applies the folder rules, then has reload fill the list, then readFavoritesCount fetch the
 * number behind the favourites note. Store calls run in the background through closures that hold
 * the store's pointer and not this object, so the store has to outlive them. load and the two
 * reads check a QPointer to themselves after waiting, because the object may be gone by then.
 */
#include "CorvaneUI/Browser/UserProjects.h"

#include "CorvaneCore/Database/CorvaneDatabase.h"
#include "CorvaneCore/Store/SessionStoreProtocols.h"

#include "model/Log.h"
#include "model/Unicode.h"
#include "model/WholeNumber.h"

#include <algorithm>
#include <charconv>
#include <exception>

namespace corvane::ui {

namespace {

// An exception_ptr can only be looked into by rethrowing it. It must not be null here; callers
// pass one only after catching something.
std::string describe(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace

UserProjects::UserProjects(const core::SessionStore &store, Background &background, QObject *parent)
    : ObservableObject(parent), store_(store), background_(background) {}

QCoro::Task<> UserProjects::load() {
    if (loaded_)
        co_return;
    // Set before the first wait, so that a second call made meanwhile returns at once.
    assign(loaded_, true, &UserProjects::loadedChanged);
    QPointer<UserProjects> self(this);

    std::exception_ptr failure;
    try {
        const core::SessionStore *store = &store_;
        auto applying = [store] { store->applyFolderRules(); };
        co_await offMain(background_, applying);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Logged and passed over: the projects are still read when the rules could not be applied.
    if (failure)
        Log::ui().error("projects' folders were not applied: {}", Log::priv(describe(failure)));

    co_await reload();
    // Checked again, because reload waits too and the next call needs the object.
    if (!self)
        co_return;
    co_await readFavoritesCount();
}

QCoro::Task<> UserProjects::reload() {
    QPointer<UserProjects> self(this);
    const core::SessionStore *store = &store_;
    std::optional<std::vector<UserProject>> projects;
    std::exception_ptr failure;
    try {
        auto reading = [store] { return store->userProjects(); };
        projects = co_await offMain(background_, reading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // The list loaded earlier, if any, stays in place when a read fails.
    if (failure) {
        Log::ui().error("projects would not load: {}", Log::priv(describe(failure)));
        co_return;
    }
    // Having passed the failure check, the optional is sure to hold a list.
    assign(all_, std::move(*projects), &UserProjects::allChanged);
}

QCoro::Task<> UserProjects::readFavoritesCount() {
    QPointer<UserProjects> self(this);
    const core::SessionStore *store = &store_;
    std::optional<Bytes> value;
    try {
        auto reading = [store] {
            return store->uiState(core::CorvaneDatabase::favoritesBecameProjectsKey);
        };
        value = co_await offMain(background_, reading);
    } catch (...) {
        // Without a count there is simply no note, so the failure is not reported.
        co_return;
    }
    if (!self || !value)
        co_return;
    // The stored bytes are taken as text and made valid UTF-8 before they are parsed.
    const std::string text = unicode::repairUtf8(
        std::string_view(reinterpret_cast<const char *>(value->data()), value->size()));
    if (auto count = parseFavoritesCount(text))
        assign(fromFavorites_, count, &UserProjects::fromFavoritesChanged);
}

std::optional<std::int64_t> UserProjects::parseFavoritesCount(std::string_view text) {
    // "7" and "+7" both give 7, while "0", "-3" and text that is no whole number give none, so a
    // note never speaks of fewer than one.
    const auto count = wholeInteger<std::int64_t>(text, PlusSign::allowed);
    if (!count || *count < 1)
        return std::nullopt;
    return count;
}

// Returns copies in the list's order, which stay valid when a reload replaces the list. Together
// with archived it covers every project exactly once.
std::vector<UserProject> UserProjects::active() const {
    std::vector<UserProject> projects;
    std::copy_if(all().begin(), all().end(), std::back_inserter(projects),
                 [](const UserProject &p) { return !p.isArchived(); });
    return projects;
}

std::vector<UserProject> UserProjects::archived() const {
    std::vector<UserProject> projects;
    std::copy_if(all().begin(), all().end(), std::back_inserter(projects),
                 [](const UserProject &p) { return p.isArchived(); });
    return projects;
}

// Archived projects are found too; the same holds for the lookup by name.
std::optional<UserProject> UserProjects::project(const UserProjectID &id) const {
    for (const UserProject &p : all()) {
        if (p.id().rawValue() == id.rawValue())
            return p;
    }
    return std::nullopt;
}

// UserProject::sameName decides what counts as equal; where several match, the first in the list
// wins.
std::optional<UserProject> UserProjects::project(std::string_view name) const {
    for (const UserProject &p : all()) {
        if (UserProject::sameName(p.name, name))
            return p;
    }
    return std::nullopt;
}

// Unlike the two lookups above, this passes over archived projects and returns every match, since
// a folder may belong to several.
std::vector<UserProject>
UserProjects::adding(const ProjectKey &folder,
                     const std::optional<std::string> &commonGitDirectory) const {
    std::vector<UserProject> joined;
    for (const UserProject &p : all()) {
        if (!p.isArchived() && p.matches(folder, commonGitDirectory))
            joined.push_back(p);
    }
    return joined;
}

// The count in memory goes first, so the note disappears without waiting for the store. The write
// is given the two pointers and not this object, which may be destroyed before it finishes; the
// store and the pool may not.
void UserProjects::dismissFavoritesNote() {
    assign(fromFavorites_, std::optional<std::int64_t>(), &UserProjects::fromFavoritesChanged);
    detach(forgetFavoritesCount(&store_, &background_), "forgetting the favourites count");
}

// Runs on by itself; a failure only means the note comes back at the next start.
QCoro::Task<> UserProjects::forgetFavoritesCount(const core::SessionStore *store,
                                                 Background *background) {
    try {
        auto forgetting = [store] {
            store->setUIState(std::nullopt, core::CorvaneDatabase::favoritesBecameProjectsKey);
        };
        co_await offMain(*background, forgetting);
    } catch (...) {
    }
}

} // namespace corvane::ui
