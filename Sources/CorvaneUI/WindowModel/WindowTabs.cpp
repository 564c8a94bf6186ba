#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/WindowPeers.h"

#include "CorvaneCore/Store/SessionStoreProtocols.h"

#include <QPointer>

#include <algorithm>

namespace corvane::ui {

WindowTabs::WindowTabs(AppModel &app) : app_(app) {}

void WindowTabs::setOpenSession(std::optional<SessionSummary> session) {
    std::optional<SessionSummary> before = openSession_;
    assign(openSession_, std::move(session), &WindowTabs::openSessionChanged);
    if (onOpenSessionSet)
        onOpenSessionSet(before);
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
    const OpenSessions *open = app_.context().openSessions;
    if (!open)
        return false;
    auto window = open->windowShowing(key);
    return window && !(*window == app_.windowID());
}

bool WindowTabs::claimedElsewhere(const SessionKey &key) {
    const OpenSessions *open = app_.context().openSessions;
    auto window = open ? open->windowShowing(key) : std::nullopt;
    if (!window || *window == app_.windowID())
        return false;
    setWindowToRaise(*window);
    if (WindowPeers *peers = app_.windows())
        if (AppModel *other = peers->modelShowing(key))
            other->tabs().takeKeyboard(key);
    return true;
}

void WindowTabs::takeKeyboard(const SessionKey &key) {
    const SessionRunner *runner = app_.context().runner;
    if (!holds(key) || !runner)
        return;
    if (auto running = runner->runningKey(*openSession_))
        setTerminalToFocus(*running);
}

void WindowTabs::windowRaised(const WindowID &window) {
    if (windowToRaise_ && *windowToRaise_ == window)
        setWindowToRaise(std::nullopt);
}

std::optional<SessionSummary> WindowTabs::mostRecentlyUsed(const KeySet &avoiding) const {
    const OpenSessions *open = app_.context().openSessions;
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
    const OpenSessions *open = app_.context().openSessions;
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
    const SessionRunner *runner = app_.context().runner;
    if (!runner)
        return std::nullopt;
    auto running = runner->runningKey(listed);
    if (!running)
        return std::nullopt;
    for (const SessionSummary &entry : sessions)
        if (entry.key() == *running || runner->runningKey(entry) == running)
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
            core::SessionStore *store = app_.context().store;
            SessionKey wanted = *key;
            auto lookUp = [store, wanted] { return store->session(wanted); };
            try {
                candidate = co_await offMain(*app_.context().background, std::move(lookUp));
            } catch (const std::exception &) {
                candidate.reset();
            }
            if (!self)
                co_return;
        }
        if (candidate && !openSession_) {
            SessionSummary entry = listedEntry(*candidate).value_or(*candidate);
            if (!isHeldElsewhere(entry.key()))
                setOpenSession(entry);
        }
    }
    if (openSession_)
        setListSelection(KeySet{openSession_->key()});
}

void WindowTabs::setWindowToRaise(std::optional<WindowID> window) {
    assign(windowToRaise_, std::move(window), &WindowTabs::windowToRaiseChanged);
}

} // namespace corvane::ui
