/*
 * Creates window models on demand, drops them when their windows close and keeps the stored list
 * of open windows in step. model() and windowClosed() change `models_`, `open_` and
 * `primaryClosed_`; what has to be stored goes through save() into a queue that drainSaves()
 * empties one write at a time. keepWindowList() belongs before the first model() call, since it
 * replaces `open_` and nothing is written until it has set the store. While terminating, closing
 * windows leaves the stored state alone.
 */
#include "CorvaneUI/Windows/WindowRegistry.h"

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneCore/Store/SessionStoreProtocols.h"

#include "model/Bytes.h"
#include "model/Log.h"

#include <algorithm>

namespace corvane::ui {

WindowRegistry::WindowRegistry(Factory factory, QObject *parent)
    : ObservableObject(parent), factory_(std::move(factory)) {}

WindowRegistry::~WindowRegistry() {
    // A primary model kept after its window closed was stopped then already, so stop() has to bear
    // a second call.
    for (auto &[window, model] : models_)
        model->stop();
}

void WindowRegistry::keepWindowList(core::SessionStore &store, Background &background,
                                    WindowList saved) {
    store_ = &store;
    background_ = &background;
    // Copied before the move below empties the saved list. `open_` lists these windows even before
    // they are reopened.
    open_ = saved.windows;
    toReopen_ = std::move(saved.windows);
    primaryClosed_ = saved.primaryClosed;
    listUnread_ = saved.unreadable;
}

std::vector<WindowID> WindowRegistry::takeWindowsToReopen() {
    return std::exchange(toReopen_, {});
}

AppModel &WindowRegistry::model(const WindowID &window) {
    auto found = models_.find(window);
    const bool made = found == models_.end();
    if (made) {
        auto model = factory_(window);
        model->setWindows(this);
        found = models_.emplace(window, std::move(model)).first;
        takePending(window, *found->second);
    }
    AppModel &model = *found->second;
    // A window reopened from the saved list is already in `open_`, so only a new one causes a
    // write; the primary is not listed.
    if (!window.isPrimary() && std::find(open_.begin(), open_.end(), window) == open_.end()) {
        open_.push_back(window);
        saveOpenWindows();
    }
    // The main window is back: it no longer counts as closed, and a fresh model shows the first
    // saved window that has none yet in its place.
    if (window.isPrimary() && primaryClosed_) {
        primaryClosed_ = false;
        setPrimaryClosed(false);
        if (made)
            takePlace(model);
    }
    return model;
}

// The window whose place is taken leaves both lists, so it is neither reopened on its own nor
// stored as open; its identity goes to the primary's layout.
void WindowRegistry::takePlace(AppModel &primary) {
    const auto free =
        std::find_if(toReopen_.begin(), toReopen_.end(),
                     [this](const WindowID &window) { return !models_.count(window); });
    if (free == toReopen_.end())
        return;
    const WindowID taken = *free;
    toReopen_.erase(free);
    std::erase(open_, taken);
    saveOpenWindows();
    primary.layout().setPlaceTaken(taken);
}

AppModel *WindowRegistry::existingModel(const WindowID &window) const {
    const auto found = models_.find(window);
    return found == models_.end() ? nullptr : found->second.get();
}

void WindowRegistry::windowClosed(const WindowID &window, bool othersOpen) {
    const auto found = models_.find(window);
    if (found == models_.end())
        return;
    found->second->stop();
    // A primary that closes last is forgotten like the others and leaves the flag as it is.
    if (window.isPrimary() && othersOpen) {
        if (!terminating_ && !primaryClosed_) {
            primaryClosed_ = true;
            setPrimaryClosed(true);
        }
        return;
    }
    forget(window);
}

// While the application quits the list stays as it was, so those windows open again.
void WindowRegistry::forget(const WindowID &window) {
    models_.erase(window);
    handles_.erase(window);
    if (terminating_)
        return;
    const auto listed = std::find(open_.begin(), open_.end(), window);
    if (listed == open_.end())
        return;
    open_.erase(listed);
    saveOpenWindows();
}

void WindowRegistry::saveOpenWindows() {
    save({WindowList::openWindowsKey, "the list of open windows", WindowList::encoded(open_)});
}

void WindowRegistry::setPrimaryClosed(bool closed) {
    save({WindowList::primaryClosedKey, "whether the main window was closed",
          closed ? std::optional<std::string>("true") : std::nullopt});
}

void WindowRegistry::save(Save save) {
    // A list that could not be read stays as it is stored rather than be written over with
    // what this run knows, which started from nothing.
    if (!store_ || !background_ || listUnread_)
        return;
    saves_.push_back(std::move(save));
    // One drainSaves() runs at a time. Later saves just join the queue, which keeps an older list
    // from landing on top of a newer one.
    if (std::exchange(saving_, true))
        return;
    detach(drainSaves(QPointer(this)), "saving the window list");
}

// The registry may be destroyed during an await, hence a static coroutine with a QPointer that is
// tested again after each one. A failed write is logged and dropped, and the next one goes on.
QCoro::Task<> WindowRegistry::drainSaves(QPointer<WindowRegistry> self) {
    while (self && !self->saves_.empty()) {
        Save next = std::move(self->saves_.front());
        self->saves_.pop_front();
        core::SessionStore *store = self->store_;
        auto writing = [store, key = next.key, text = next.text] {
            store->setUIState(text ? std::optional(bytes::fromText(*text)) : std::nullopt, key);
        };
        try {
            co_await offMain(*self->background_, std::move(writing));
        } catch (const std::exception &error) {
            Log::ui().error("{} could not be saved: {}", Log::pub(next.what),
                            Log::priv(std::string(error.what())));
        }
    }
    if (self)
        self->saving_ = false;
}

AppModel *WindowRegistry::modelShowing(const SessionKey &key) const {
    for (AppModel *model : modelsInOrder()) {
        const auto &open = model->tabs().openSession();
        if (open && open->key() == key)
            return model;
    }
    return nullptr;
}

// Sorted by identity text because the map's order is unspecified; modelShowing() thus picks the
// same window when two show one session.
std::vector<AppModel *> WindowRegistry::modelsInOrder() const {
    std::vector<std::pair<std::string, AppModel *>> ordered;
    for (const auto &[window, model] : models_)
        ordered.emplace_back(window.id.uppercaseText(), model.get());
    std::sort(ordered.begin(), ordered.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<AppModel *> models;
    for (const auto &[text, model] : ordered)
        models.push_back(model);
    return models;
}

} // namespace corvane::ui
