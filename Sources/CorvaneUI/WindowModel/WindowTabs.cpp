/*
 * Keeps one window's front session and the order its tabs were used in, and finds the summary that
 * stands for a key. Observed fields are written through setters that name the matching change
 * signal, so edits of the use order build a whole new vector and hand it over once. Giving up the
 * front chains the parts together: the key leaves the use order, the next usable tab is searched
 * for, and that becomes the front. Without the shared open list, the lookups that depend on it
 * answer none or false.
 */
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Runner/RunLookup.h"

#include <algorithm>

namespace corvane::ui {

WindowTabs::WindowTabs(Services services, const WindowID &window, SessionBrowserModel &browser)
    : services_(services), window_(window), browser_(browser) {}

void WindowTabs::setOpenSession(std::optional<SessionSummary> session, FrontCause cause) {
    // The old front and the cause are stored before the assignment below, because that announces
    // the change and a follower may read both while handling the signal.
    previousOpenSession_ = openSession_;
    frontCause_ = cause;
    assignAlways(openSession_, std::move(session), &WindowTabs::openSessionChanged);
}

void WindowTabs::setUseOrder(std::vector<SessionKey> order) {
    assign(useOrder_, std::move(order), &WindowTabs::useOrderChanged);
}

void WindowTabs::noteUse(const SessionKey &key) {
    std::vector<SessionKey> order;
    // One extra place covers a key that is new. With A, B, C in the order, noting C gives C, A, B
    // and noting D gives D, A, B, C.
    order.reserve(useOrder_.size() + 1);
    order.push_back(key);
    for (const SessionKey &other : useOrder_)
        if (!(other == key))
            order.push_back(other);
    setUseOrder(std::move(order));
}

void WindowTabs::extendUseOrder(const std::vector<SessionKey> &keys) {
    std::vector<SessionKey> order = useOrder_;
    // The search runs over the growing copy, so a key repeated in the input is added once: A
    // extended by B, A, B gives A, B.
    for (const SessionKey &key : keys)
        if (std::find(order.begin(), order.end(), key) == order.end())
            order.push_back(key);
    setUseOrder(std::move(order));
}

void WindowTabs::setListSelection(KeySet keys) {
    assign(listSelection_, std::move(keys), &WindowTabs::listSelectionChanged);
}

void WindowTabs::setTabSelection(KeySet keys) {
    assign(tabSelection_, std::move(keys), &WindowTabs::tabSelectionChanged);
}

void WindowTabs::setTerminalToFocus(std::optional<SessionKey> key) {
    assign(terminalToFocus_, std::move(key), &WindowTabs::terminalToFocusChanged);
}

void WindowTabs::setRevealTarget(std::optional<SessionKey> key) {
    assign(revealTarget_, std::move(key), &WindowTabs::revealTargetChanged);
}

bool WindowTabs::holds(const SessionKey &key) const {
    return openSession_ && openSession_->key().rawValue() == key.rawValue();
}

bool WindowTabs::isHeldElsewhere(const SessionKey &key) const {
    const OpenSessions *open = services_.openSessions;
    if (!open)
        return false;
    auto window = open->windowShowing(key);
    // False both when no window shows the key and when this window does.
    return window && !(*window == window_);
}

void WindowTabs::windowRaised(const WindowID &window) {
    if (windowToRaise_ && *windowToRaise_ == window)
        setWindowToRaise(std::nullopt);
}

std::optional<SessionSummary> WindowTabs::mostRecentlyUsed(const KeySet &avoiding) const {
    const OpenSessions *open = services_.openSessions;
    if (!open)
        return std::nullopt;
    // A key in the use order without an entry in the open list is passed over. With A, B, C, where
    // A is avoided and another window shows B, the answer is C if it is listed.
    for (const SessionKey &key : useOrder_) {
        if (avoiding.contains(key) || isHeldElsewhere(key))
            continue;
        for (const SessionSummary &session : open->sessions())
            if (session.key() == key)
                return session;
    }
    return std::nullopt;
}

std::optional<SessionSummary> WindowTabs::listedEntry(const SessionSummary &listed) const {
    const OpenSessions *open = services_.openSessions;
    if (!open)
        return std::nullopt;
    const std::vector<SessionSummary> &sessions = open->sessions();
    for (const SessionSummary &entry : sessions)
        if (entry.key() == listed.key())
            return entry;
    // Tried only when there is an identifier, since two sessions lacking one would compare equal
    // and match wrongly.
    if (listed.conversationID()) {
        for (const SessionSummary &entry : sessions)
            if (entry.conversationID() == listed.conversationID() &&
                entry.machine() == listed.machine())
                return entry;
    }
    const RunLookup *lookup = services_.lookup;
    auto running = lookup ? lookup->runningKey(listed) : std::nullopt;
    if (!running)
        return std::nullopt;
    // The run is known to exist here, so an entry without a run cannot match by comparing two
    // empty answers.
    for (const SessionSummary &entry : sessions)
        if (entry.key() == *running || lookup->runningKey(entry) == running)
            return entry;
    return std::nullopt;
}

void WindowTabs::setSwitcherVisible(bool visible) {
    assign(switcherVisible_, visible, &WindowTabs::switcherVisibleChanged);
}

void WindowTabs::hideSwitcher() {
    setSwitcherVisible(false);
    // The callback runs even if the switcher was hidden already; an unset one must be skipped, as
    // calling an empty function throws.
    if (onSwitcherStopped)
        onSwitcherStopped();
}

void WindowTabs::clearTabSelection() {
    setTabSelection({});
    tabSelectionAnchor_.reset();
}

void WindowTabs::forgetUse(const SessionKey &key) {
    std::vector<SessionKey> order = useOrder_;
    std::erase(order, key);
    setUseOrder(std::move(order));
}

void WindowTabs::relinquish(SessionKey key, const KeySet &avoiding) {
    if (!holds(key))
        return;
    // Forgotten before the successor is searched for, or the same key could be picked again.
    forgetUse(key);
    // Set only around the assignment, so followers of the front can see which session is leaving.
    // With no successor the front becomes none.
    handingOver_ = std::move(key);
    setOpenSession(mostRecentlyUsed(avoiding), FrontCause::givenUp);
    handingOver_.reset();
}

void WindowTabs::refreshFront(SessionKey was, SessionSummary row) {
    // An equal row has to stop here, because setOpenSession would announce it all the same.
    if (holds(was) && !(*openSession_ == row))
        setOpenSession(std::move(row));
}

std::optional<SessionSummary> WindowTabs::session(const SessionKey &key) const {
    if (openSession_ && openSession_->key() == key)
        return openSession_;
    if (const OpenSessions *open = services_.openSessions)
        for (const SessionSummary &entry : open->sessions())
            if (entry.key() == key)
                return entry;
    for (const SessionSummary &row : browser_.rows())
        if (row.key() == key)
            return row;
    return std::nullopt;
}

void WindowTabs::terminalTookFocus(const SessionKey &key) {
    // Focus taken by another session's terminal leaves the request standing.
    if (terminalToFocus_ == key)
        setTerminalToFocus(std::nullopt);
}

void WindowTabs::setWindowToRaise(std::optional<WindowID> window) {
    assign(windowToRaise_, std::move(window), &WindowTabs::windowToRaiseChanged);
}

} // namespace corvane::ui
