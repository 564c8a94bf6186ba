/*
 * Brings a session to the front of a window and keeps the shared open list and the window's use
 * order in step with it. openInWindow stops early when another window claims the session, or
 * starts again with the entry already listed; otherwise it sets the front, saves the window state
 * and may record the open in the background. pruneIfClosed works the other way, taking out an
 * entry that is no longer listable.
 */
#include "CorvaneUI/WindowModel/WindowOpen.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/WindowRows.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneCore/Store/SessionStoreProtocols.h"

#include "model/Log.h"
#include "model/WallClock.h"

#include <algorithm>

namespace corvane::ui {

namespace {

// A pin counts only while the session is not archived, so a pinned but archived session compares
// equal to an unpinned one.
bool standsPinned(const SessionSummary &session) {
    return session.isPinned() && !session.isArchived();
}

// Key and time are taken by value because the task can outlast openInWindow; the store and
// background are raw pointers and must live until the write is done.
QCoro::Task<> recordOpen(core::SessionStore *store, Background *background, SessionKey key,
                         Date at) {
    auto write = [store, key, at] { store->recordOpened(key, at); };
    try {
        co_await offMain(*background, std::move(write));
    } catch (const std::exception &error) {
        Log::ui().error("recording an open failed: {}", Log::priv(std::string(error.what())));
    }
}

} // namespace

void openInWindow(AppModel &app, const SessionSummary &session, bool recordingOpen) {
    WindowTabs &tabs = app.tabs();
    const WindowContext &context = app.context();
    // A multiple tab selection survives only if the opened session is part of it; the anchor is
    // cleared along with it.
    if (!tabs.tabSelection().empty() && !tabs.tabSelection().contains(session.key())) {
        tabs.setTabSelection({});
        tabs.setTabSelectionAnchor(std::nullopt);
    }
    if (tabs.claimedElsewhere(session.key()))
        return;

    OpenSessions *open = context.openSessions;
    if (std::optional<SessionSummary> listed = tabs.listedEntry(session);
        open && listed && !(listed->key() == session.key())) {
        if (tabs.claimedElsewhere(listed->key()))
            return;
        // Replacing would swap the listed entry for one of a different pin standing, so the listed
        // session is opened in place of the requested one.
        if (standsPinned(*listed) != standsPinned(session)) {
            openInWindow(app, *listed, recordingOpen);
            return;
        }
        open->replace(listed->key(), session);
        // The old key would otherwise linger in the use order; the new one is noted further down.
        removeFromUseOrder(app, listed->key());
    }

    tabs.setOpenSession(session);
    tabs.setListSelection({session.key()});
    SessionRunner *runner = context.runner;
    std::optional<SessionKey> running = runner ? runner->runningKey(session) : std::nullopt;
    // The run may be held under a different key than the session's, and focus has to go to the
    // terminal that is actually running.
    tabs.setTerminalToFocus(running.value_or(session.key()));
    if (runner)
        runner->note(session);
    // An entry already in the list is refreshed even if it is not listable; a new one has to be
    // listable to get in.
    if (open && (open->contains(session.key()) || app.rows().isListable(session))) {
        open->add(session);
        tabs.noteUse(session.key());
    }
    app.saveWindowState();

    if (recordingOpen && context.store && context.background && context.clock) {
        SessionKey key = session.key();
        Date at = context.clock->now();
        detach(recordOpen(context.store, context.background, key, at), "recording an open");
    }
}

void removeFromUseOrder(AppModel &app, const SessionKey &key) {
    std::vector<SessionKey> order = app.tabs().useOrder();
    std::erase(order, key);
    app.tabs().setUseOrder(std::move(order));
}

void pruneIfClosed(AppModel &app, const SessionKey &key) {
    OpenSessions *open = app.context().openSessions;
    if (!open)
        return;
    for (const SessionSummary &entry : open->sessions()) {
        if (!(entry.key() == key))
            continue;
        if (app.rows().isListable(entry))
            return;
        open->remove({key});
        removeFromUseOrder(app, key);
        app.saveWindowState();
        // Leaving at once matters: the removal changes the list being walked, so neither the loop
        // nor entry may be used after it.
        return;
    }
}

} // namespace corvane::ui
