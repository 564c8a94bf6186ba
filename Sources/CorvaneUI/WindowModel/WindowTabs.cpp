#include "CorvaneUI/WindowModel/WindowTabs.h"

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

void WindowTabs::setWindowToRaise(std::optional<WindowID> window) {
    assign(windowToRaise_, std::move(window), &WindowTabs::windowToRaiseChanged);
}

} // namespace corvane::ui
