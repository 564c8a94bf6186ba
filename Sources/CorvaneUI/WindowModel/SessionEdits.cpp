/*
 * Applies the user's renames, tags and pins to the store off the main thread and keeps the
 * window's rows and tabs in step. Names and tags go through edit, which writes first and then
 * shows the row read back. Pins go the other way: pinInList changes the open list and the front at
 * once, and writePins records a pending pin in WindowRows before its write starts. When that write
 * fails, putBack reads the sessions still shown again and shows them as stored.
 */
#include "CorvaneUI/WindowModel/SessionEdits.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/TabRestore.h"
#include "CorvaneUI/WindowModel/WindowQuestions.h"
#include "CorvaneUI/WindowModel/WindowRows.h"
#include "CorvaneUI/WindowModel/WindowSaving.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneCore/Store/SessionStoreProtocols.h"

#include "model/CorvaneError.h"
#include "model/Log.h"
#include "model/Unicode.h"
#include "model/WallClock.h"

#include <chrono>

namespace corvane::ui {

namespace {

// From this long after its write the store's own pin value is trusted again.
constexpr auto pinSettling = std::chrono::seconds(2);

} // namespace

SessionEdits::SessionEdits(Services services, Facets facets)
    : services_(services), facets_(facets) {}

void SessionEdits::rename(const SessionSummary &session, std::optional<std::string> name) {
    facets_.questions.setRenamingSession(std::nullopt);
    SessionKey key = session.key();
    // A session the index lists no row for yet (a new one before its first prompt, a launch not
    // bound) has none to read back: it shows the name as the store will hold it, trimmed, or
    // its provisional name again. The store keeps the name for the row to come.
    std::string shown = name ? unicode::trimmingWhitespace(*name) : std::string();
    // A name of blanks counts as none: "  Fix  " shows as "Fix", while "   " and no name both show
    // the provisional name.
    if (shown.empty())
        shown = TabRestore::provisionalName(key, session.provider());
    edit(
        key,
        [name = std::move(name), key](const core::SessionStore &store) {
            store.setUserName(name, key);
        },
        session.renamed(std::move(shown)));
}

void SessionEdits::setTags(std::vector<std::string> tags, const SessionSummary &session) {
    SessionKey key = session.key();
    // No fallback summary is passed, so a session without a row in the store keeps what it shows
    // now.
    edit(key, [tags = std::move(tags), key](const core::SessionStore &store) {
        store.setTags(tags, key);
    });
}

void SessionEdits::edit(const SessionKey &key, StoreChange change,
                        std::optional<SessionSummary> unlisted) {
    QPointer<SessionEdits> self(this);
    SessionKey edited = key;
    detach(runEdit(self, edited, std::move(change), std::move(unlisted)), "a session edit");
}

// Write and read are two separate trips off the main thread, the read after the write, so the row
// shown is what the store made of the edit. If either throws, the error is logged and the shown
// row stays as it was.
QCoro::Task<> SessionEdits::runEdit(QPointer<SessionEdits> self, SessionKey key, StoreChange change,
                                    std::optional<SessionSummary> unlisted) {
    core::SessionStore *store = self->services_.store;
    Background *background = self->services_.background;
    std::optional<SessionSummary> stored;
    try {
        auto write = [store, change] { change(*store); };
        co_await offMain(*background, std::move(write));
        if (!self)
            co_return;
        auto read = [store, key] { return store->session(key); };
        stored = co_await offMain(*background, std::move(read));
    } catch (const std::exception &error) {
        Log::ui().error("a session edit failed: {}", Log::priv(std::string(error.what())));
        co_return;
    }
    if (!self)
        co_return;
    // The stored row wins over the caller's guess, which serves only when the store has no row for
    // the key.
    if (stored)
        self->facets_.rows.refresh(*stored);
    else if (unlisted)
        self->facets_.rows.refresh(*unlisted);
}

void SessionEdits::setPinned(bool pinned, const SessionSummary &session) {
    pinInList(pinned, session);
    writePins(pinned, {session.key()});
}

// Sessions that already have the wanted pin are left out: pinning A, B and C with A pinned changes
// B and C. The rest share one store write, so they are saved or put back together.
void SessionEdits::setPinned(bool pinned, const std::vector<SessionSummary> &sessions) {
    std::vector<SessionKey> keys;
    std::vector<SessionSummary> changing;
    for (const SessionSummary &session : sessions)
        if (session.isPinned() != pinned) {
            changing.push_back(session);
            keys.push_back(session.key());
        }
    if (changing.empty())
        return;
    for (const SessionSummary &session : changing)
        pinInList(pinned, session);
    writePins(pinned, std::move(keys));
}

// Shows the pin before anything is written. A tab listed under the session's own key is refreshed,
// one listed under another key is replaced, and without a tab a pin adds one unless the session is
// archived. An unpinned session without a tab adds nothing.
void SessionEdits::pinInList(bool pinned, const SessionSummary &session) {
    WindowTabs &tabs = facets_.tabs;
    OpenSessions *open = services_.openSessions;
    const SessionSummary changed = session.with(std::nullopt, pinned, std::nullopt);
    std::optional<SessionSummary> entry = tabs.listedEntry(session);
    if (open) {
        if (entry && entry->key() == session.key()) {
            open->refresh(entry->with(std::nullopt, pinned, std::nullopt));
        } else if (entry) {
            open->replace(entry->key(), changed);
            // The replaced tab keeps its place in the use order: with the tab's old key in the
            // middle of three, the session's key takes the middle. Otherwise the order would go on
            // naming a key the list has just given up.
            std::vector<SessionKey> order = tabs.useOrder();
            for (SessionKey &key : order)
                if (key == entry->key())
                    key = session.key();
            tabs.setUseOrder(std::move(order));
        } else if (pinned && !session.isArchived()) {
            open->add(changed);
        }
    }
    // The front can show the session under its own key or under that of the tab just replaced, so
    // both are tried. Any other front is left alone.
    if (const auto &front = tabs.openSession()) {
        if (front->key() == session.key())
            tabs.refreshFront(session.key(), front->with(std::nullopt, pinned, std::nullopt));
        else if (entry)
            tabs.refreshFront(entry->key(), changed);
    }
    // Pruning waits until list and front show the unpinned session, and the save comes last so
    // that it takes in the outcome of all the steps above.
    if (!pinned)
        facets_.opening.pruneIfClosed(session.key());
    facets_.saving.saveWindowState();
}

void SessionEdits::writePins(bool pinned, std::vector<SessionKey> keys) {
    // The pending pins are set before the write starts, with no settling time yet, so that rows
    // read meanwhile do not bring the old pin back. The loop must also run before the keys are
    // moved away.
    for (const SessionKey &key : keys)
        facets_.rows.setPendingPin(key, PendingPin{pinned, std::nullopt});
    QPointer<SessionEdits> self(this);
    detach(runPinWrite(self, pinned, std::move(keys)), "a pin write");
}

QCoro::Task<> SessionEdits::runPinWrite(QPointer<SessionEdits> self, bool pinned,
                                        std::vector<SessionKey> keys) {
    core::SessionStore *store = self->services_.store;
    Background *background = self->services_.background;
    std::optional<std::string> failure;
    try {
        auto write = [store, pinned, keys] { store->setPinned(pinned, keys); };
        co_await offMain(*background, std::move(write));
        if (!self)
            co_return;
        // Settling counts from the end of the write, not from the click: a write that ends at
        // 12:00:00 settles at 12:00:02.
        const Date settles = self->services_.clock->now() + pinSettling;
        WindowRows &rows = self->facets_.rows;
        // A pending pin may have gone during the wait, and then none is made again. For one still
        // there the recorded value is kept, as a later click may have changed it.
        for (const SessionKey &key : keys)
            if (auto found = rows.pendingPins().find(key); found != rows.pendingPins().end())
                rows.setPendingPin(key, PendingPin{found->second.pinned, settles});
        co_await self->facets_.rows.refreshShown(keys);
    } catch (const std::exception &error) {
        failure = error.what();
    }
    if (!self || !failure)
        co_return;
    // The write is over: the store's rows win from now on.
    const Date now = self->services_.clock->now();
    WindowRows &rows = self->facets_.rows;
    for (const SessionKey &key : keys)
        if (auto found = rows.pendingPins().find(key); found != rows.pendingPins().end())
            rows.setPendingPin(key, PendingPin{found->second.pinned, now});
    Log::ui().error("a pin failed: {}", Log::priv(*failure));
    self->facets_.questions.setLaunchFailure(CorvaneError::editNotSaved(*failure));
    co_await putBack(self, std::move(keys));
}

// The lists already show the pin the user chose; when it was not saved they must not keep
// showing it, so every open entry of those keys is read again and shown as stored.
QCoro::Task<> SessionEdits::putBack(QPointer<SessionEdits> self, std::vector<SessionKey> keys) {
    core::SessionStore *store = self->services_.store;
    Background *background = self->services_.background;
    for (const SessionKey &key : keys) {
        if (!self)
            co_return;
        // A session no longer shown has no wrong pin to correct, so it costs no read.
        if (!self->facets_.rows.isShown(key))
            continue;
        SessionKey wanted = key;
        auto read = [store, wanted] { return store->session(wanted); };
        std::optional<SessionSummary> stored;
        try {
            stored = co_await offMain(*background, std::move(read));
        } catch (const std::exception &error) {
            Log::ui().error("a pin could not be put back: {}",
                            Log::priv(std::string(error.what())));
            // One failed read does not keep the other sessions from being put back.
            continue;
        }
        if (!self || !stored)
            continue;
        self->facets_.rows.refresh(*stored);
        // A failed pin may have added a tab just for itself; once the stored row is shown
        // unpinned, that tab can be pruned.
        if (!OpenSessions::isPinned(*stored))
            self->facets_.opening.pruneIfClosed(key);
    }
}

} // namespace corvane::ui
