/*
 * Holds the theme library in memory, applies each edit to it at once and then sends the same edit
 * to the store on a background task. Most edits go through write() and persist(); edits to a
 * custom theme's contents go through save() and saveLater(), which wait for a pause first. Both
 * paths carry snapshots from before and after the edit, and a failed store call hands them to
 * recover(), which reloads or rolls back. Coroutines recheck that the model still exists after a
 * wait before touching its members.
 */
#include "CorvaneUI/Terminal/ThemeModel.h"

#include "model/Log.h"

#include <QPointer>

#include <algorithm>

namespace corvane::ui {

ThemeModel::ThemeModel(std::shared_ptr<ThemeStore> store, ThemeLibrary library, bool systemIsDark,
                       Background &background, Sleeper &sleeper, QObject *parent)
    : ObservableObject(parent), store_(std::move(store)), library_(std::move(library)),
      systemIsDark_(systemIsDark), background_(background), sleeper_(sleeper) {}

ThemeModel::~ThemeModel() = default;

void ThemeModel::changed() {
    if (onChange)
        onChange();
}

std::vector<TerminalTheme> ThemeModel::allThemes() const {
    return library().all();
}

QCoro::Task<> ThemeModel::load() {
    // The model may be destroyed while the read is in flight; the QPointer then turns null and the
    // coroutine stops without touching members. The local store pointer keeps the store alive for
    // the job.
    QPointer<ThemeModel> self(this);
    auto store = store_;
    try {
        // Jobs are named before the await: GCC 12 destroys a lambda temporary of a co_await
        // expression twice.
        std::function<ThemeLibrary()> read = [store] { return store->themeLibrary(); };
        ThemeLibrary stored = co_await offMain(background_, read);
        if (!self)
            co_return;
        self->assign(self->library_, std::move(stored), &ThemeModel::libraryChanged);
        self->changed();
    } catch (const std::exception &error) {
        Log::ui().error("the theme library would not load: {}", Log::priv(error.what()));
    }
}

void ThemeModel::setSystemIsDark(bool dark) {
    // assign() reports whether the value differed, so a repeated report of the same appearance
    // does not run onChange.
    if (assign(systemIsDark_, dark, &ThemeModel::systemIsDarkChanged))
        changed();
}

TerminalTheme ThemeModel::appTheme() const {
    return library().resolve(library().appChoice, systemIsDark());
}

TerminalTheme ThemeModel::theme(const SessionSummary &session) const {
    // A session without a project leaves both keys empty, so only its own key and its user
    // projects are passed for resolving.
    std::optional<ProjectKey> project, parent;
    if (session.project()) {
        project = session.project()->key();
        parent = session.project()->worktreeParentKey();
    }
    return themeFor(session.key(), session.userProjects(), project, parent);
}

TerminalTheme ThemeModel::themeFor(const std::optional<SessionKey> &session,
                                   const std::vector<UserProjectID> &userProjects,
                                   const std::optional<ProjectKey> &project,
                                   const std::optional<ProjectKey> &parentProject) const {
    return library().resolve(session, userProjects, project, parentProject, systemIsDark());
}

// The change runs synchronously on a copy, which is why callers may capture by reference in it.
// The operation runs later on another thread and must own what it uses, so callers capture by
// value there.
void ThemeModel::write(const std::function<void(ThemeLibrary &)> &change,
                       StoreOperation operation) {
    ThemeLibrary before = library_;
    ThemeLibrary edited = library_;
    change(edited);
    assign(library_, edited, &ThemeModel::libraryChanged);
    ThemeLibrary after = library_;
    changed();
    detach(persist(std::move(operation), std::move(before), std::move(after),
                   "a theme edit failed: {}"),
           "a theme edit");
}

// Runs the store operation off the main thread. A failure is only noted inside the catch block,
// because C++ forbids co_await in a handler; recovery starts after it. The snapshots swap places
// in that call: "after" is the expected state and "before" the fallback.
QCoro::Task<> ThemeModel::persist(StoreOperation operation, ThemeLibrary before, ThemeLibrary after,
                                  std::string failure) {
    QPointer<ThemeModel> self(this);
    auto store = store_;
    bool failed = false;
    try {
        std::function<void()> job = [store, operation] { operation(*store); };
        co_await offMain(background_, job);
    } catch (const std::exception &error) {
        Log::ui().error(fmt::runtime(failure), Log::priv(error.what()));
        failed = true;
    }
    if (failed && self)
        co_await self->recover(std::move(after), std::move(before));
}

// Brings the model back in line after a failed write. What the store really holds wins; the
// fallback snapshot serves only when the store cannot be read either.
QCoro::Task<> ThemeModel::recover(ThemeLibrary expected, ThemeLibrary fallback) {
    QPointer<ThemeModel> self(this);
    auto store = store_;
    std::optional<ThemeLibrary> stored;
    try {
        std::function<ThemeLibrary()> read = [store] { return store->themeLibrary(); };
        stored = co_await offMain(background_, read);
    } catch (const std::exception &) {
        // The stored state cannot be read either: fall back below.
    }
    if (!self)
        co_return;
    if (stored) {
        self->assign(self->library_, std::move(*stored), &ThemeModel::libraryChanged);
        // Runs onChange even if the reloaded library equals the one in memory.
        self->changed();
    } else if (self->library_ == expected) {
        // Rolls back only if the library still equals the state this edit produced. If edit A
        // fails after edit B has changed the library further, restoring A's snapshot would wipe
        // out B, so memory is left as it is.
        self->assign(self->library_, std::move(fallback), &ThemeModel::libraryChanged);
        self->changed();
    }
}

void ThemeModel::setTheme(const std::optional<ThemeID> &theme, const SessionKey &session) {
    write(
        [&](ThemeLibrary &library) {
            // No theme means removing the session's own entry rather than storing an empty choice.
            if (theme)
                library.sessions.insert_or_assign(session, *theme);
            else
                library.sessions.erase(session);
        },
        [theme, session](ThemeStore &store) { store.setTheme(theme, session); });
}

void ThemeModel::setTheme(const std::optional<ThemeID> &theme, const ProjectKey &project) {
    write([&](ThemeLibrary &library) { library.setTheme(theme, project); },
          [theme, project](ThemeStore &store) { store.setTheme(theme, project); });
}

void ThemeModel::setTheme(const std::optional<ThemeID> &theme, const UserProjectID &userProject) {
    write(
        [&](ThemeLibrary &library) {
            if (theme)
                library.userProjects.insert_or_assign(userProject, *theme);
            else
                library.userProjects.erase(userProject);
        },
        [theme, userProject](ThemeStore &store) { store.setTheme(theme, userProject); });
}

void ThemeModel::setAppChoice(const ThemeChoice &choice) {
    write([&](ThemeLibrary &library) { library.appChoice = choice; },
          [choice](ThemeStore &store) { store.setAppThemeChoice(choice); });
}

// Shows a custom theme edit at once and delays its store write. Built-in themes are ignored, so
// callers must give a theme a custom ID first. A known ID is replaced in place, keeping its
// position in the list; an unknown one is appended.
void ThemeModel::save(const TerminalTheme &theme) {
    if (theme.isBuiltIn())
        return;
    ThemeLibrary before = library_;
    ThemeLibrary edited = library_;
    auto existing = std::find_if(edited.custom.begin(), edited.custom.end(), [&](const auto &t) {
        return t.id.rawValue() == theme.id.rawValue();
    });
    if (existing != edited.custom.end())
        *existing = theme;
    else
        edited.custom.push_back(theme);
    assign(library_, edited, &ThemeModel::libraryChanged);
    ThemeLibrary after = library_;
    changed();
    // Each theme ID has its own slot, so editing one theme does not cancel the waiting save of
    // another.
    auto &slot = pendingSaves_[theme.id.rawValue()];
    if (!slot)
        slot = std::make_unique<TaskSlot>(this);
    // Beginning cancels the save still waiting for this theme.
    detach(saveLater(theme, std::move(before), std::move(after), slot->begin()), "a theme save");
}

QCoro::Task<> ThemeModel::saveLater(TerminalTheme theme, ThemeLibrary before, ThemeLibrary after,
                                    Token token) {
    QPointer<ThemeModel> self(this);
    // With the 250 ms period, edits at 0 and 100 ms lead to one write at about 350 ms, holding the
    // second edit: the first coroutine finds its token cancelled and returns here.
    const bool quiet = co_await sleeper_.sleep(saveQuietPeriod, token);
    if (!quiet || !token.alive() || !self)
        co_return;
    auto store = self->store_;
    bool failed = false;
    try {
        std::function<void()> job = [store, theme] { store->saveTheme(theme); };
        co_await offMain(self->background_, job);
    } catch (const std::exception &error) {
        Log::ui().error("a theme would not save: {}", Log::priv(error.what()));
        failed = true;
    }
    if (failed && self)
        co_await self->recover(std::move(after), std::move(before));
}

std::set<std::string> ThemeModel::takenNames() const {
    std::set<std::string> names;
    for (const TerminalTheme &theme : library_.all())
        names.insert(theme.name);
    return names;
}

std::string ThemeModel::copyName(const std::string &base, const std::set<std::string> &taken) {
    if (!taken.contains(base))
        return base;
    const std::string copy = base + " Copy";
    if (!taken.contains(copy))
        return copy;
    // The loop ends because the taken set is finite. With "Dusk", "Dusk Copy" and "Dusk Copy 2"
    // taken, the result is "Dusk Copy 3".
    for (int number = 2;; ++number) {
        std::string candidate = copy + " " + std::to_string(number);
        if (!taken.contains(candidate))
            return candidate;
    }
}

TerminalTheme ThemeModel::duplicate(const TerminalTheme &theme) {
    TerminalTheme copy = theme;
    // The new ID must be set before save(): with the old one, save() would overwrite the source
    // theme, or return early for a built-in.
    copy.id = ThemeID::custom();
    copy.name = copyName(theme.name, takenNames());
    save(copy);
    return copy;
}

TerminalTheme ThemeModel::newTheme() {
    // Starts from the theme the application shows now, resolved for the current light or dark
    // appearance, so a new theme has usable values throughout.
    TerminalTheme theme = appTheme();
    theme.id = ThemeID::custom();
    theme.name = copyName("My Theme", takenNames());
    save(theme);
    return theme;
}

void ThemeModel::deleteTheme(const ThemeID &id) {
    if (id.isBuiltIn())
        return;
    // A save still in its quiet period must be cancelled first, or it would fire after the
    // deletion and write the theme back to the store.
    if (auto pending = pendingSaves_.find(id.rawValue()); pending != pendingSaves_.end()) {
        pending->second->cancel();
        pendingSaves_.erase(pending);
    }
    write([&](ThemeLibrary &library) { library.forget(id); },
          [id](ThemeStore &store) { store.deleteTheme(id); });
}

} // namespace corvane::ui
