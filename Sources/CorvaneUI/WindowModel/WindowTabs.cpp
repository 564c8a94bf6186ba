#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Runner/ElsewhereSessions.h"
#include "CorvaneUI/Runner/RunReports.h"

#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Terminal/ThemeModel.h"
#include "CorvaneUI/WindowModel/TabListing.h"
#include "CorvaneUI/WindowModel/WindowRules.h"

#include "CorvaneCore/Store/SessionStoreProtocols.h"
#include "CorvaneUI/Runner/RunViews.h"

#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunResuming.h"
#include "model/Log.h"
#include "model/WallClock.h"

#include <QPointer>

#include <algorithm>

namespace corvane::ui {

namespace {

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

WindowTabs::WindowTabs(Services services, const WindowID &window, SessionBrowserModel &browser)
    : services_(services), window_(window), browser_(browser) {}

void WindowTabs::setOpenSession(std::optional<SessionSummary> session, FrontCause cause) {
    previousOpenSession_ = openSession_;
    frontCause_ = cause;
    assignAlways(openSession_, std::move(session), &WindowTabs::openSessionChanged);
}

void WindowTabs::setUseOrder(std::vector<SessionKey> order) {
    assign(useOrder_, std::move(order), &WindowTabs::useOrderChanged);
}

void WindowTabs::noteUse(const SessionKey &key) {
    std::vector<SessionKey> order;
    order.reserve(useOrder_.size() + 1);
    order.push_back(key);
    for (const SessionKey &other : useOrder_)
        if (!(other == key))
            order.push_back(other);
    setUseOrder(std::move(order));
}

void WindowTabs::extendUseOrder(const std::vector<SessionKey> &keys) {
    std::vector<SessionKey> order = useOrder_;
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
    return window && !(*window == window_);
}

bool WindowTabs::claimedElsewhere(const SessionKey &key) {
    const OpenSessions *open = services_.openSessions;
    auto window = open ? open->windowShowing(key) : std::nullopt;
    if (!window || *window == window_)
        return false;
    setWindowToRaise(*window);
    if (WindowTabs *other = tabsShowing ? tabsShowing(key) : nullptr)
        other->takeKeyboard(key);
    return true;
}

void WindowTabs::takeKeyboard(const SessionKey &key) {
    if (!holds(key))
        return;
    if (auto running = runningKey(*openSession_))
        setTerminalToFocus(*running);
}

void WindowTabs::windowRaised(const WindowID &window) {
    if (windowToRaise_ && *windowToRaise_ == window)
        setWindowToRaise(std::nullopt);
}

std::optional<SessionSummary> WindowTabs::mostRecentlyUsed(const KeySet &avoiding) const {
    const OpenSessions *open = services_.openSessions;
    if (!open)
        return std::nullopt;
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
    if (listed.conversationID()) {
        for (const SessionSummary &entry : sessions)
            if (entry.conversationID() == listed.conversationID() &&
                entry.machine() == listed.machine())
                return entry;
    }
    auto running = runningKey(listed);
    if (!running)
        return std::nullopt;
    for (const SessionSummary &entry : sessions)
        if (entry.key() == *running || runningKey(entry) == running)
            return entry;
    return std::nullopt;
}

QCoro::Task<> WindowTabs::restoreFront(std::optional<std::string> saved,
                                       std::vector<SessionSummary> tabs) {
    QPointer<WindowTabs> self(this);
    std::optional<SessionKey> key = saved ? SessionKey::fromRawValue(*saved) : std::nullopt;
    if (!openSession_ && key && !isHeldElsewhere(*key)) {
        std::optional<SessionSummary> candidate;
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
        if (candidate && !openSession_) {
            SessionSummary entry = listedEntry(*candidate).value_or(*candidate);
            if (!isHeldElsewhere(entry.key())) {
                // A restored front is a new front: it shows its conversation as an opened one.
                setOpenSession(entry, FrontCause::restored);
            }
        }
    }
    if (openSession_)
        setListSelection(KeySet{openSession_->key()});
}

void WindowTabs::setSwitcherVisible(bool visible) {
    assign(switcherVisible_, visible, &WindowTabs::switcherVisibleChanged);
}

void WindowTabs::hideSwitcher() {
    setSwitcherVisible(false);
    if (onSwitcherStopped)
        onSwitcherStopped();
}

void WindowTabs::clearTabSelection() {
    setTabSelection({});
    tabSelectionAnchor_.reset();
}

void WindowTabs::open(const SessionSummary &session, bool recordingOpen) {
    const SessionKey key = session.key();
    if (!tabSelection_.empty() && !tabSelection_.contains(key))
        clearTabSelection();
    if (claimedElsewhere(key))
        return;
    OpenSessions *open = services_.openSessions;
    if (auto listed = listedEntry(session); listed && !(listed->key() == key)) {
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
        forgetUse(listedKey);
    }
    const bool wasListed = open && open->contains(key);
    setOpenSession(session, FrontCause::opened);
    setListSelection({key});
    setTerminalToFocus(runningKey(session).value_or(key));
    if (open && (wasListed || TabListing::isListable(services_.openSessions, services_.lookup,
                                                     services_.shells, session))) {
        open->add(session);
        noteUse(key);
    }
    hideSwitcher();
    if (recordingOpen && services_.store && services_.background) {
        Date now = services_.clock->now();
        detach(recordOpen(services_.store, services_.background, key, now), "recording an open");
    }
}

void WindowTabs::forgetUse(const SessionKey &key) {
    std::vector<SessionKey> order = useOrder_;
    std::erase(order, key);
    setUseOrder(std::move(order));
}

void WindowTabs::relinquish(const SessionKey &key, const KeySet &avoiding) {
    if (!holds(key))
        return;
    forgetUse(key);
    handingOver_ = key;
    setOpenSession(mostRecentlyUsed(avoiding), FrontCause::givenUp);
    handingOver_.reset();
}

void WindowTabs::pruneIfClosed(const SessionKey &key) {
    OpenSessions *open = services_.openSessions;
    if (!open)
        return;
    const std::vector<SessionSummary> &sessions = open->sessions();
    auto entry = std::find_if(sessions.begin(), sessions.end(),
                              [&key](const SessionSummary &s) { return s.key() == key; });
    if (entry == sessions.end() ||
        TabListing::isListable(services_.openSessions, services_.lookup, services_.shells, *entry))
        return;
    open->remove({key});
    forgetUse(key);
    if (saveState)
        saveState();
}

void WindowTabs::choose(const SessionSummary &session, bool resuming) {
    if (noteSwitcherOpen)
        noteSwitcherOpen(session);
    hideSwitcher();
    revealByClick(session);
    if (resuming)
        openAndResume(session);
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

std::optional<SessionKey> WindowTabs::runningKey(const SessionSummary &session) const {
    const RunLookup *lookup = services_.lookup;
    return lookup ? lookup->runningKey(session) : std::nullopt;
}

TerminalTheme WindowTabs::theme(const SessionSummary &session) const {
    const RunViews *views = services_.views;
    if (!views)
        return TerminalTheme::corvaneLight();
    if (auto key = runningKey(session))
        return views->theme(*key);
    if (const ThemeModel *model = views->themes())
        return model->theme(session);
    return TerminalTheme::corvaneLight();
}

ThemeModel *WindowTabs::themes() const {
    const RunViews *views = services_.views;
    return views ? views->themes() : nullptr;
}

std::optional<ReportedActivity> WindowTabs::activity(const SessionSummary &session) const {
    const RunLookup *lookup = services_.lookup;
    return lookup ? lookup->activity(session) : std::nullopt;
}

bool WindowTabs::isRunning(const SessionSummary &session) const {
    return runningKey(session).has_value();
}

bool WindowTabs::isRunningElsewhere(const SessionSummary &session) const {
    const ElsewhereSessions *elsewhere = services_.elsewhere;
    if (!elsewhere || runningKey(session))
        return false;
    return elsewhere->runningElsewhere().contains(session);
}

bool WindowTabs::isRunningStateUnknown(const SessionSummary &session) const {
    const RunLookup *lookup = services_.lookup;
    return lookup && (lookup->isRunningStateUnknown(session) || lookup->isOwnStateUnknown(session));
}

bool WindowTabs::hasUnreadTurn(const SessionSummary &session) const {
    const RunReports *reports = services_.reports;
    return reports && reports->hasUnreadTurn(session);
}

bool WindowTabs::isShownElsewhere(const SessionSummary &session) const {
    return isHeldElsewhere(session.key());
}

void WindowTabs::selectionChanged() {
    if (listSelection_.size() != 1)
        return;
    const SessionKey &key = *listSelection_.begin();
    if (openSession_ && openSession_->key() == key)
        return;
    if (auto found = session(key))
        reveal(*found);
}

bool WindowTabs::enterSelection() {
    if (listSelection_.size() != 1)
        return false;
    SessionKey key = *listSelection_.begin();
    std::optional<SessionSummary> found = session(key);
    if (!found && openSession_ && openSession_->key() == key)
        found = openSession_;
    if (!found)
        return false;
    if (auto running = runningKey(*found))
        setTerminalToFocus(*running);
    else
        openAndResume(*found);
    return true;
}

void WindowTabs::revealByClick(const SessionSummary &session) {
    if (claimedElsewhere(session.key())) {
        setListSelection({session.key()});
        return;
    }
    reveal(session);
    if (auto running = runningKey(session))
        setTerminalToFocus(*running);
}

void WindowTabs::openAndResume(const SessionSummary &session) {
    bool blocked = false;
    if (auto running = runningKey(session)) {
        SessionKey focus = *running;
        open(session, true);
        setTerminalToFocus(focus);
        return;
    }
    if (const RunResuming *resuming = services_.resuming)
        blocked = !resuming->canResume(session);
    if (!blocked && resume) {
        if (WindowRules::mayHaveNowhereToResume(session)) {
            detach(resumeIfAFolderIsLeft(QPointer(this), session), "resuming a session");
            return;
        }
        resume(session, std::nullopt);
        return;
    }
    if (!claimedElsewhere(session.key()))
        reveal(session);
}

QCoro::Task<> WindowTabs::resumeIfAFolderIsLeft(QPointer<WindowTabs> self, SessionSummary session) {
    Background *background = self->services_.background;
    bool nowhere = false;
    if (background) {
        auto looking = [session] { return WindowRules::hasNowhereToResume(session); };
        nowhere = co_await offMain(*background, std::move(looking));
    }
    if (!self)
        co_return;
    if (!nowhere && self->resume) {
        self->resume(session, std::nullopt);
        co_return;
    }
    if (!self->claimedElsewhere(session.key()))
        self->reveal(session);
}

void WindowTabs::reveal(const SessionSummary &session) {
    const SessionKey key = session.key();
    if (isHeldElsewhere(key)) {
        setListSelection({key});
        return;
    }
    setOpenSession(session, FrontCause::opened);
    setListSelection({key});
    setRevealTarget(std::nullopt);
    setTerminalToFocus(std::nullopt);
}

void WindowTabs::terminalTookFocus(const SessionKey &key) {
    if (terminalToFocus_ == key)
        setTerminalToFocus(std::nullopt);
}

void WindowTabs::setWindowToRaise(std::optional<WindowID> window) {
    assign(windowToRaise_, std::move(window), &WindowTabs::windowToRaiseChanged);
}

} // namespace corvane::ui
