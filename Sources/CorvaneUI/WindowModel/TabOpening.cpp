/*
 * Brings a session to the window's front or drops its tab, writing the result into the window's
 * tabs, and into the shared open list when there is one. Opening and revealing first settle
 * whether another window shows the session, because two windows are not to show the same one.
 * open() then lists the session as a tab and aims the keyboard at its terminal, while reveal()
 * shows it and clears that aim. Clicks, the Return key and the switcher end in one of those two or
 * in the resume hook. Work that waits on the store or on folders runs off the main thread, and
 * what the window shows is looked at again afterwards.
 */
#include "CorvaneUI/WindowModel/TabOpening.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/WindowID.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunResuming.h"
#include "CorvaneUI/Runner/ActionTarget.h"
#include "CorvaneUI/WindowModel/TabListing.h"
#include "CorvaneUI/WindowModel/WindowRules.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneCore/Store/SessionStoreProtocols.h"
#include "model/Log.h"
#include "model/WallClock.h"

#include <algorithm>

namespace corvane::ui {

namespace {

// Takes its arguments by value because it runs detached and outlives the call to open(). A failure
// ends in the log: the session is already in front by then, and nobody awaits the result.
QCoro::Task<> recordOpen(core::SessionStore *store, Background *background, SessionKey key,
                         Date at) {
    auto record = [store, key, at] { store->recordOpened(key, at); };
    try {
        co_await offMain(*background, std::move(record));
    } catch (const std::exception &error) {
        Log::ui().error("recording an open failed: {}", Log::priv(std::string(error.what())));
    }
}

} // namespace

TabOpening::TabOpening(Services services, const WindowID &window, WindowTabs &tabs)
    : services_(services), window_(window), tabs_(tabs) {}

std::optional<SessionKey> TabOpening::runningKey(const SessionSummary &session) const {
    const RunLookup *lookup = services_.lookup;
    return lookup ? lookup->runningKey(session) : std::nullopt;
}

// Not a plain question: a true answer has already asked for the other window to be raised and
// passed it the keyboard, so callers stop there. Without an open list, or when the window found is
// this one, it answers false and changes nothing.
bool TabOpening::claimedElsewhere(const SessionKey &key) {
    const OpenSessions *open = services_.openSessions;
    auto window = open ? open->windowShowing(key) : std::nullopt;
    if (!window || *window == window_)
        return false;
    tabs_.setWindowToRaise(*window);
    if (TabOpening *other = openingShowing ? openingShowing(key) : nullptr)
        other->takeKeyboard(key);
    return true;
}

void TabOpening::takeKeyboard(const SessionKey &key) {
    if (!tabs_.holds(key))
        return;
    // The focus goes to the run's key, which can differ from the key asked for. A front without a
    // run leaves the focus as it was.
    if (auto running = runningKey(*tabs_.openSession()))
        tabs_.setTerminalToFocus(*running);
}

QCoro::Task<> TabOpening::restoreFront(std::optional<std::string> saved,
                                       std::vector<SessionSummary> tabs) {
    // The window can close while the store is read, so this pointer is tested after the wait,
    // before any member is touched.
    QPointer<TabOpening> self(this);
    std::optional<SessionKey> key = saved ? SessionKey::fromRawValue(*saved) : std::nullopt;
    if (!tabs_.openSession() && key && !tabs_.isHeldElsewhere(*key)) {
        std::optional<SessionSummary> candidate;
        // The tabs already at hand are searched first, which spares a store read when the saved
        // session is among them.
        for (const SessionSummary &tab : tabs)
            if (tab.key() == *key) {
                candidate = tab;
                break;
            }
        if (!candidate) {
            core::SessionStore *store = services_.store;
            SessionKey wanted = *key;
            auto lookUp = [store, wanted] { return store->session(wanted); };
            try {
                candidate = co_await offMain(*services_.background, std::move(lookUp));
            } catch (const std::exception &) {
                candidate.reset();
            }
            if (!self)
                co_return;
        }
        // The front is tested a second time because the user may have opened a session during the
        // lookup, and that one wins over the saved one.
        if (candidate && !tabs_.openSession()) {
            // The open list may hold this session under another key. That entry is preferred, and
            // since its key was not covered by the first test, it is tested for being held
            // elsewhere too.
            SessionSummary entry = tabs_.listedEntry(*candidate).value_or(*candidate);
            if (!tabs_.isHeldElsewhere(entry.key())) {
                // A restored front is a new front: it shows its conversation as an opened one.
                tabs_.setOpenSession(entry, WindowTabs::FrontCause::restored);
            }
        }
    }
    // Reached whether or not something was restored, so the list also follows a front that was
    // there before.
    if (const auto &front = tabs_.openSession())
        tabs_.setListSelection(WindowTabs::KeySet{front->key()});
}

void TabOpening::open(const SessionSummary &session, bool recordingOpen) {
    const SessionKey key = session.key();
    const WindowTabs::KeySet &selected = tabs_.tabSelection();
    // A selection of several tabs survives when the opened session is one of them; opening a
    // session outside it ends it.
    if (!selected.empty() && !selected.contains(key))
        tabs_.clearTabSelection();
    if (claimedElsewhere(key))
        return;
    OpenSessions *open = services_.openSessions;
    // The list may already hold this session as an entry with another key. Say B is listed and A
    // is opened: if B shows in another window, that window takes over; if one is pinned and the
    // other not, B is opened instead of A; otherwise A replaces B and B's place in the use order
    // is forgotten.
    if (auto listed = tabs_.listedEntry(session); listed && !(listed->key() == key)) {
        if (claimedElsewhere(listed->key()))
            return;
        if (OpenSessions::isPinned(*listed) != OpenSessions::isPinned(session)) {
            SessionSummary instead = *listed;
            this->open(instead, recordingOpen);
            return;
        }
        SessionKey listedKey = listed->key();
        if (open)
            open->replace(listedKey, session);
        tabs_.forgetUse(listedKey);
    }
    // Read before the front changes. A session that is already listed is kept even when the
    // listing rule alone would not admit it.
    const bool wasListed = open && open->contains(key);
    tabs_.setOpenSession(session, WindowTabs::FrontCause::opened);
    tabs_.setListSelection({key});
    // Without a run the session's own key is used, so the aim is set in either case, unlike in
    // reveal().
    tabs_.setTerminalToFocus(runningKey(session).value_or(key));
    if (open && (wasListed || TabListing::isListable(services_.openSessions, services_.lookup,
                                                     services_.shells, session))) {
        open->add(session);
        tabs_.noteUse(key);
    }
    tabs_.hideSwitcher();
    // The clock is read without a test of its own, so it must be set whenever the store and the
    // background are.
    if (recordingOpen && services_.store && services_.background) {
        Date now = services_.clock->now();
        detach(recordOpen(services_.store, services_.background, key, now), "recording an open");
    }
}

void TabOpening::pruneIfClosed(const SessionKey &key) {
    OpenSessions *open = services_.openSessions;
    if (!open)
        return;
    const std::vector<SessionSummary> &sessions = open->sessions();
    auto entry = std::find_if(sessions.begin(), sessions.end(),
                              [&key](const SessionSummary &s) { return s.key() == key; });
    // A key that is not listed and a session that may still be listed both end here, so the state
    // is saved just after a real removal.
    if (entry == sessions.end() ||
        TabListing::isListable(services_.openSessions, services_.lookup, services_.shells, *entry))
        return;
    open->remove({key});
    tabs_.forgetUse(key);
    if (saveState)
        saveState();
}

void TabOpening::choose(const SessionSummary &session, bool resuming) {
    // The hook hears of the choice before the front, the selection or the switcher changes.
    if (noteSwitcherOpen)
        noteSwitcherOpen(session);
    tabs_.hideSwitcher();
    revealByClick(session);
    if (resuming)
        openAndResume(session);
}

void TabOpening::selectionChanged() {
    const WindowTabs::KeySet &selected = tabs_.listSelection();
    if (selected.size() != 1)
        return;
    const SessionKey key = *selected.begin();
    // Revealing the front again would clear its terminal focus. open() and reveal() set the front
    // before the list selection, so a selection change that they cause stops here.
    if (const auto &front = tabs_.openSession(); front && front->key() == key)
        return;
    if (auto found = tabs_.session(key))
        reveal(*found);
}

bool TabOpening::enterSelection() {
    const WindowTabs::KeySet &selected = tabs_.listSelection();
    if (selected.size() != 1)
        return false;
    SessionKey key = *selected.begin();
    std::optional<SessionSummary> found = tabs_.session(key);
    // The front need not be among the sessions the tabs can look up, so it serves as a fallback
    // when its key is the selected one.
    if (const auto &front = tabs_.openSession(); !found && front && front->key() == key)
        found = front;
    if (!found)
        return false;
    if (auto running = runningKey(*found))
        tabs_.setTerminalToFocus(*running);
    else
        openAndResume(*found);
    return true;
}

void TabOpening::revealByClick(const SessionSummary &session) {
    if (claimedElsewhere(session.key())) {
        tabs_.setListSelection({session.key()});
        return;
    }
    reveal(session);
    if (auto running = runningKey(session))
        tabs_.setTerminalToFocus(*running);
}

// Three outcomes: a session with a run is opened, one that can resume goes to the resume hook, and
// the rest are revealed. Without the resuming part nothing counts as blocked, but an unset hook
// still leads to revealing.
void TabOpening::openAndResume(const SessionSummary &session) {
    const ActionTarget target = ActionTarget::of(session, services_.lookup);
    if (target.run) {
        open(session, true);
        tabs_.setTerminalToFocus(*target.run);
        return;
    }
    bool blocked = false;
    if (const RunResuming *resuming = services_.resuming)
        blocked = !resuming->canResume(session);
    if (!blocked && resume) {
        if (WindowRules::mayHaveNowhereToResume(session)) {
            detach(resumeIfAFolderIsLeft(QPointer(this), target), "resuming a session");
            return;
        }
        resume(session, std::nullopt);
        return;
    }
    if (!claimedElsewhere(session.key()))
        reveal(session);
}

QCoro::Task<> TabOpening::resumeIfAFolderIsLeft(QPointer<TabOpening> self, ActionTarget target) {
    Background *background = self->services_.background;
    // Refers to the coroutine's own copy of the target, so it stays valid across the wait even if
    // the window is gone.
    const SessionSummary &session = target.session;
    bool nowhere = false;
    if (background) {
        auto looking = [session] { return WindowRules::hasNowhereToResume(session); };
        nowhere = co_await offMain(*background, std::move(looking));
    }
    if (!self)
        co_return;
    // A run of it came while the folders were looked at: it is opened, not resumed again.
    if (!target.isCurrent(self->services_.lookup)) {
        self->openAndResume(session);
        co_return;
    }
    // Without a background no folder is looked at, and the session is resumed as if one were left.
    if (!nowhere && self->resume) {
        self->resume(session, std::nullopt);
        co_return;
    }
    if (!self->claimedElsewhere(session.key()))
        self->reveal(session);
}

void TabOpening::reveal(const SessionSummary &session) {
    const SessionKey key = session.key();
    // Asks without raising the other window, unlike claimedElsewhere(): the list selection moves
    // and this window's front stays.
    if (tabs_.isHeldElsewhere(key)) {
        tabs_.setListSelection({key});
        return;
    }
    tabs_.setOpenSession(session, WindowTabs::FrontCause::opened);
    tabs_.setListSelection({key});
    tabs_.setRevealTarget(std::nullopt);
    tabs_.setTerminalToFocus(std::nullopt);
}

void TabOpening::clearFront() {
    if (tabs_.openSession())
        tabs_.setOpenSession(std::nullopt);
}

} // namespace corvane::ui
