/*
 * Saves a window's layout and tabs to the store under the window's own key, and brings them back
 * once at start. Saves are held off until a restore has finished and the stored row has been read,
 * because an earlier save would replace a row nobody has seen. An allowed save is kept as the
 * pending state and written after a quiet period; flushing writes it at once, discarding drops it
 * with the row, and quitting writes a fresh state. If the first read fails, a later save request
 * reads again and applies the row before saving.
 */
#include "CorvaneUI/WindowModel/WindowSaving.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Kit/WindowID.h"
#include "CorvaneUI/Runner/RunStopping.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneCore/Store/SessionStoreProtocols.h"

#include "CorvaneUI/Runner/RunLookup.h"
#include "model/Log.h"

#include <QPointer>

namespace corvane::ui {

namespace {

void logRestoreFailure(const std::exception &error) {
    Log::ui().error("the window state could not be restored: {}",
                    Log::priv(std::string(error.what())));
}

// Takes the store and key by value and touches no window, so it can finish after the window is
// gone. It runs detached, so a failure ends in the log.
QCoro::Task<> removeState(std::string key, core::SessionStore *store, Background *background) {
    try {
        auto remove = [store, key] { store->setUIState(std::nullopt, key); };
        co_await offMain(*background, std::move(remove));
    } catch (const std::exception &error) {
        Log::ui().error("a closed window's state could not be removed: {}",
                        Log::priv(std::string(error.what())));
    }
}

} // namespace

WindowSaving::WindowSaving(Services services, const WindowID &window, Facets facets)
    : services_(services), window_(window), facets_(facets) {}

std::string WindowSaving::stateKey() const {
    return WindowState::stateKey(window_);
}

void WindowSaving::addContributor(std::function<void(WindowState &)> contribute) {
    contributors_.push_back(std::move(contribute));
}

// All three must hold: a restore that ended without reading the row leaves `savedRowRead_` false,
// and saving stays barred.
bool WindowSaving::savingAllowed() const {
    return hasRestored_ && !isRestoring_ && savedRowRead_;
}

void WindowSaving::saveWindowState() {
    if (!savingAllowed()) {
        // Remembers that a save was asked for; `endRestore` makes up for it with the state of that
        // moment.
        assign(saveHeldOff_, true, &WindowSaving::saveHeldOffChanged);
        // The restore could not read the saved row: keep holding until a read goes through.
        if (hasRestored_ && !isRestoring_)
            confirmSavedState();
        return;
    }
    WindowState state = currentWindowState();
    // Kept beside the waiting write so that a flush can write it without waiting.
    assign(pendingState_, std::optional<WindowState>(state), &WindowSaving::pendingStateChanged);
    std::string key = stateKey();
    Token token = stateSaver_.begin();
    detach(writeAfterQuiet(std::move(state), std::move(key), std::move(token)),
           "saving the window state");
}

// Other causes of a front change are not saved from here.
void WindowSaving::followFront() {
    const WindowTabs::FrontCause cause = facets_.tabs.frontCause();
    if (cause == WindowTabs::FrontCause::opened || cause == WindowTabs::FrontCause::givenUp)
        saveWindowState();
}

// The store and background are copied out before the sleep, since the window may be gone when it
// ends. A token no longer alive drops the write before anything is touched.
QCoro::Task<> WindowSaving::writeAfterQuiet(WindowState state, std::string key, Token token) {
    QPointer<WindowSaving> self(this);
    core::SessionStore *store = services_.store;
    Background *background = services_.background;
    co_await services_.sleeper->sleep(quietPeriod, token);
    if (!token.alive())
        co_return;
    co_await write(state, std::move(key), store, background);
    // A newer state may have become pending during the write; it stays pending, and just the state
    // written here is cleared.
    if (self && self->pendingState_ == state)
        self->assign(self->pendingState_, std::optional<WindowState>(),
                     &WindowSaving::pendingStateChanged);
}

void WindowSaving::confirmSavedState() {
    Token token = readCheck_.begin();
    detach(confirmSavedStateReadable(std::move(token)), "reading the saved window state");
}

QCoro::Task<> WindowSaving::confirmSavedStateReadable(Token token) {
    std::optional<std::optional<WindowState>> state = co_await readForRestore();
    // When the read fails again the save stays held off, and the next save request starts another
    // attempt.
    if (!token.alive() || !state)
        co_return;
    // The restore could not read the row at start: what it holds comes back now, before the
    // first save replaces it. Settings the user changed meanwhile stay as they are.
    assign(isRestoring_, true, &WindowSaving::isRestoringChanged);
    co_await applyRestored(std::move(*state));
    if (!token.alive())
        co_return;
    endRestore();
}

WindowState WindowSaving::currentWindowState() const {
    const WindowLayout &layout = facets_.layout;
    WindowState state;
    if (const auto &open = facets_.tabs.openSession())
        state.openSession = open->key().rawValue();
    state.sidebarVisible = layout.sidebarVisible();
    state.sidebarWidth = layout.sidebarWidth();
    state.overviewCardSize = rawValue(layout.overviewCardSize());
    state.collapsedGroups = layout.collapsedGroupTexts();
    state.expandedGroups = layout.expandedGroupTexts();
    // Filters start out empty here; a contributor that keeps some has to fill them in.
    state.filters = WindowState::Filters();
    state.frame = layout.frame();
    state.shells = WindowState::ShellLayout{layout.shellPlacement(), layout.shellFraction()};
    state.openEarlier = layout.openEarlierTexts();
    state.earlierProjectsOpen = layout.earlierProjectsOpen();
    if (window_.isPrimary())
        captureTabs(state);
    // Contributors run last, in the order they were added, so they can overwrite what was set
    // above.
    for (const auto &contribute : contributors_)
        contribute(state);
    return state;
}

// Notes the open tabs in their order, with two subsets of them: views of foreign runs, and
// sessions whose run had not ended.
void WindowSaving::captureTabs(WindowState &state) const {
    std::vector<std::string> foreign;
    std::vector<WindowState::Unended> unended;
    if (const OpenSessions *open = services_.openSessions) {
        for (const SessionSummary &session : open->sessions()) {
            state.recent.push_back(session.key().rawValue());
            if (isForeignView(session.key()))
                foreign.push_back(session.key().rawValue());
            if (auto entry = unendedEntry(session))
                unended.push_back(std::move(*entry));
        }
    }
    state.foreignViews = std::move(foreign);
    state.unended = std::move(unended);
}

bool WindowSaving::isForeignView(const SessionKey &key) const {
    // Asked before the runner, so a tab still waiting for its machine keeps its foreign mark
    // though no run is known for it yet.
    if (isAwaitingMachine && isAwaitingMachine(key))
        return true;
    const RunLookup *lookup = services_.lookup;
    if (!lookup)
        return false;
    auto run = lookup->running(key);
    if (!run)
        return false;
    auto kind = run->execution.host().kind();
    return kind == ExecutionHost::Kind::foreignTmux ||
           kind == ExecutionHost::Kind::remoteForeignTmux;
}

// Pairs a session with the run to look for later. A live run in tmux, here or remote, gives its
// own id; a live run on another kind of host gives nothing, even if a lost mark exists. Without a
// live run, the lost mark's execution is used.
std::optional<WindowState::Unended>
WindowSaving::unendedEntry(const SessionSummary &session) const {
    const RunLookup *lookup = services_.lookup;
    // While everything is being stopped to quit, no run is noted as unended.
    if (const RunStopping *stopping = services_.stopping;
        stopping && stopping->isStoppingAllToQuit())
        return std::nullopt;
    if (lookup) {
        if (auto key = lookup->runningKey(session)) {
            if (auto run = lookup->running(*key)) {
                auto kind = run->execution.host().kind();
                if (kind == ExecutionHost::Kind::tmux || kind == ExecutionHost::Kind::remoteTmux)
                    return WindowState::Unended{session.key().rawValue(), run->id()};
                return std::nullopt;
            }
        }
    }
    const OpenSessions *open = services_.openSessions;
    if (!open)
        return std::nullopt;
    auto mark = open->lostMark(session.key());
    // A mark counts just while the runner doesn't hold the session; without a runner the mark
    // alone decides.
    if (mark && !(lookup && lookup->heldKey(session)))
        return WindowState::Unended{session.key().rawValue(), mark->execution};
    return std::nullopt;
}

// Writes the pending state without the rest of the quiet period. The waiting write is cancelled
// first, and nothing is written when nothing is pending.
void WindowSaving::flushWindowState() {
    stateSaver_.cancel();
    if (!pendingState_)
        return;
    WindowState state = *pendingState_;
    assign(pendingState_, std::optional<WindowState>(), &WindowSaving::pendingStateChanged);
    std::string key = stateKey();
    detach(write(std::move(state), std::move(key), services_.store, services_.background),
           "writing the window state");
}

void WindowSaving::discardWindowState() {
    // A write still waiting out its quiet period would put the removed row back, so it is
    // cancelled first.
    stateSaver_.cancel();
    assign(pendingState_, std::optional<WindowState>(), &WindowSaving::pendingStateChanged);
    std::string key = stateKey();
    detach(removeState(std::move(key), services_.store, services_.background),
           "removing the window state");
}

// The primary window never closes for good, and other windows don't while the application is
// terminating. With no hook set, the application counts as not terminating.
bool WindowSaving::closingForGood() const {
    if (window_.isPrimary())
        return false;
    return !(applicationTerminating && applicationTerminating());
}

// Builds the state anew instead of using the pending one, and awaits the write so the caller can
// hold the quit until it is done. If saving is not allowed, the stored row stays as it is.
QCoro::Task<> WindowSaving::saveForQuit() {
    if (!savingAllowed())
        co_return;
    stateSaver_.cancel();
    assign(pendingState_, std::optional<WindowState>(), &WindowSaving::pendingStateChanged);
    WindowState state = currentWindowState();
    std::string key = stateKey();
    co_await write(std::move(state), std::move(key), services_.store, services_.background);
}

// Failures to encode or to store are logged and not thrown, so callers can't tell a failed write
// from a finished one.
QCoro::Task<> WindowSaving::write(WindowState state, std::string key, core::SessionStore *store,
                                  Background *background) {
    std::string text;
    try {
        text = state.encoded();
    } catch (const std::exception &error) {
        Log::ui().error("the window state could not be saved: {}",
                        Log::priv(std::string(error.what())));
        co_return;
    }
    try {
        auto put = [store, key, bytes = bytes::fromText(text)] { store->setUIState(bytes, key); };
        co_await offMain(*background, std::move(put));
    } catch (const std::exception &error) {
        Log::ui().error("the window state could not be saved: {}",
                        Log::priv(std::string(error.what())));
    }
}

// None means there is no row or nothing came of decoding it; a failed read throws, which lets
// `readForRestore` tell the two apart.
QCoro::Task<std::optional<WindowState>> WindowSaving::savedState(std::string key) {
    core::SessionStore *store = services_.store;
    auto read = [store, key] { return store->uiState(key); };
    std::optional<Bytes> stored = co_await offMain(*services_.background, std::move(read));
    if (!stored)
        co_return std::nullopt;
    co_return WindowState::decoded(bytes::toText(*stored));
}

// The window takes over the layout and front of the place it took but keeps its own recent tabs,
// terminal font size, foreign views and unended runs. The taken place's row is then removed,
// whether or not it held anything.
QCoro::Task<std::optional<WindowState>>
WindowSaving::adoptTakenPlace(std::optional<WindowState> own, WindowID taken) {
    QPointer<WindowSaving> self(this);
    std::string takenKey = WindowState::stateKey(taken);
    // A failure here goes up to `readForRestore` before the place is cleared, so a later read
    // adopts it again.
    std::optional<WindowState> base = co_await savedState(takenKey);
    if (!self)
        co_return own;
    if (!base && taken.openingKey())
        base = WindowState::openingState(*taken.opening);
    if (base) {
        const WindowState &mine = own ? *own : WindowState::defaultState();
        base->recent = mine.recent;
        base->terminalFontSize = mine.terminalFontSize;
        base->foreignViews = mine.foreignViews;
        base->unended = mine.unended;
        own = std::move(base);
    }
    core::SessionStore *store = services_.store;
    try {
        auto remove = [store, takenKey] { store->setUIState(std::nullopt, takenKey); };
        co_await offMain(*services_.background, std::move(remove));
    } catch (const std::exception &error) {
        Log::ui().error("a window's state could not be removed: {}",
                        Log::priv(std::string(error.what())));
    }
    co_return own;
}

QCoro::Task<> WindowSaving::restore() {
    // Lets one restore through: calls during it or after it do nothing.
    if (hasRestored_ || isRestoring_)
        co_return;
    QPointer<WindowSaving> self(this);
    assign(isRestoring_, true, &WindowSaving::isRestoringChanged);
    std::optional<std::optional<WindowState>> state = co_await readForRestore();
    if (!self)
        co_return;
    // The read failed, so no settings are applied; a window other than the primary still shows the
    // session it was opened for.
    if (!state) {
        if (!window_.isPrimary()) {
            if (auto key = window_.openingKey(); key && openCollapsing)
                openCollapsing(*key);
        }
        endRestore();
        co_return;
    }
    co_await applyRestored(std::move(*state));
    if (self)
        endRestore();
}

// The outer optional is absent when the read failed or the window went away; the inner one is
// absent when the read went through but found no state.
QCoro::Task<std::optional<std::optional<WindowState>>> WindowSaving::readForRestore() {
    QPointer<WindowSaving> self(this);
    try {
        std::string key = stateKey();
        std::optional<WindowState> state = co_await savedState(std::move(key));
        if (!self)
            co_return std::nullopt;
        if (auto taken = facets_.layout.placeTaken()) {
            state = co_await adoptTakenPlace(std::move(state), *taken);
            if (!self)
                co_return std::nullopt;
            facets_.layout.setPlaceTaken(std::nullopt);
        }
        // Set after both the window's own row and a taken place are dealt with; from here on a
        // save may replace the row.
        savedRowRead_ = true;
        co_return std::optional<std::optional<WindowState>>(std::move(state));
    } catch (const std::exception &error) {
        if (self)
            logRestoreFailure(error);
    }
    co_return std::nullopt;
}

QCoro::Task<> WindowSaving::applyRestored(std::optional<WindowState> state) {
    QPointer<WindowSaving> self(this);
    WindowLayout &layout = facets_.layout;
    // The frame is handed over before the placement is declared known, so whoever waits for that
    // finds it there.
    if (state && state->frame)
        layout.setFrameToRestore(state->frame);
    layout.setPlacementKnown(true);

    if (!window_.isPrimary()) {
        co_await restoreOwnWindow(std::move(state));
        co_return;
    }

    // A primary window without a saved state gets the defaults, applied like saved settings.
    WindowState chosen = state.value_or(WindowState::defaultState());
    layout.applySettings(chosen);
    if (applyElsewhere)
        applyElsewhere(chosen);
    if (!restoreTabs)
        co_return;
    try {
        co_await restoreTabs(chosen);
    } catch (const std::exception &error) {
        // The failure stops here so that the caller still ends the restore; otherwise saves would
        // stay held off.
        if (self)
            logRestoreFailure(error);
    }
}

QCoro::Task<> WindowSaving::restoreOwnWindow(std::optional<WindowState> state) {
    if (state) {
        facets_.layout.applySettings(*state);
        if (applyElsewhere)
            applyElsewhere(*state);
        // Called even when no session was in front, with an absent value.
        if (restoreFront)
            co_await restoreFront(state->openSession);
        co_return;
    }
    if (auto key = window_.openingKey(); key && openCollapsing)
        openCollapsing(*key);
}

void WindowSaving::endRestore() {
    // Set again because a failed read never reaches `applyRestored`, which sets it otherwise.
    facets_.layout.setPlacementKnown(true);
    // Both flags change before the held save is made up for, since `saveWindowState` checks them
    // and would hold off again.
    assign(isRestoring_, false, &WindowSaving::isRestoringChanged);
    assign(hasRestored_, true, &WindowSaving::hasRestoredChanged);
    if (!saveHeldOff_)
        return;
    if (savedRowRead_) {
        assign(saveHeldOff_, false, &WindowSaving::saveHeldOffChanged);
        saveWindowState();
    } else {
        // The row is still unread, so it is read and applied first; that path comes back here and
        // then saves.
        confirmSavedState();
    }
}

} // namespace corvane::ui
