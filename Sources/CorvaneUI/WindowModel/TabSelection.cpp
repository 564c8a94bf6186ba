/*
 * Turns a click on a tab into an opening or a change to the selection of several tabs, and works
 * out which sessions a grid command acts on. The selection and its anchor are kept in WindowTabs,
 * and the open list is read afresh on each call, so nothing here is cached. A click first drops
 * selected keys that are no longer open and then acts by its kind. The queries filter the open
 * list by the selection, which gives them tab order and leaves closed sessions out.
 */
#include "CorvaneUI/WindowModel/TabSelection.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <algorithm>

namespace corvane::ui {

TabClick tabClick(Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::ControlModifier)
        return TabClick::toggle;
    if (modifiers & Qt::ShiftModifier)
        return TabClick::extend;
    return TabClick::open;
}

TabSelection::TabSelection(Services services, WindowTabs &tabs, TabOpening &opening)
    : services_(services), tabs_(tabs), opening_(opening) {}

namespace {

std::vector<SessionSummary> openList(const OpenSessions *open) {
    return open ? open->sessions() : std::vector<SessionSummary>{};
}

std::optional<std::size_t> indexOf(const std::vector<SessionSummary> &sessions,
                                   const SessionKey &key) {
    for (std::size_t i = 0; i < sessions.size(); ++i)
        if (sessions[i].key() == key)
            return i;
    return std::nullopt;
}

} // namespace

void TabSelection::clickTab(const SessionSummary &session, TabClick click) {
    WindowTabs &tabs = tabs_;
    const std::vector<SessionSummary> open = openList(services_.openSessions);
    WindowTabs::KeySet openKeys;
    for (const SessionSummary &entry : open)
        openKeys.insert(entry.key());
    // Pruning comes before the switch so that toggle does not build on closed tabs. The anchor is
    // not pruned; extend checks it itself.
    WindowTabs::KeySet pruned;
    for (const SessionKey &key : tabs.tabSelection())
        if (openKeys.contains(key))
            pruned.insert(key);
    tabs.setTabSelection(std::move(pruned));

    switch (click) {
    case TabClick::open:
        tabs.setTabSelection({});
        tabs.setTabSelectionAnchor(session.key());
        opening_.open(session, true);
        return;
    case TabClick::toggle: {
        WindowTabs::KeySet selection = tabs.tabSelection();
        const auto &front = tabs.openSession();
        // With nothing selected, the front tab counts as the first pick: with A in front, toggling
        // C selects A and C, while toggling A selects A alone.
        if (selection.empty() && front && !(front->key() == session.key()) &&
            openKeys.contains(front->key()))
            selection.insert(front->key());
        // erase returns how many keys it removed, so zero means the tab was not selected yet and
        // is added.
        if (!selection.erase(session.key()))
            selection.insert(session.key());
        tabs.setTabSelection(std::move(selection));
        tabs.setTabSelectionAnchor(session.key());
        return;
    }
    case TabClick::extend: {
        std::optional<SessionKey> anchor = tabs.tabSelectionAnchor();
        // Without an anchor that is still open, the range starts at the front session.
        if (!anchor || !openKeys.contains(*anchor))
            anchor = tabs.openSession() ? std::optional<SessionKey>(tabs.openSession()->key())
                                        : std::nullopt;
        std::optional<std::size_t> from = anchor ? indexOf(open, *anchor) : std::nullopt;
        std::optional<std::size_t> to = indexOf(open, session.key());
        if (from && to) {
            WindowTabs::KeySet range;
            // The clicked tab may lie on either side of the anchor: among A B C D with the anchor
            // at D, a click on B gives from 3 and to 1, and selects B, C and D. The stored anchor
            // stays, so the next extend measures from it again.
            for (std::size_t i = std::min(*from, *to); i <= std::max(*from, *to); ++i)
                range.insert(open[i].key());
            tabs.setTabSelection(std::move(range));
        } else {
            tabs.setTabSelection({session.key()});
            tabs.setTabSelectionAnchor(session.key());
        }
        return;
    }
    }
}

std::vector<SessionSummary> TabSelection::selectedTabs() const {
    std::vector<SessionSummary> selected;
    const WindowTabs::KeySet &selection = tabs_.tabSelection();
    if (selection.empty())
        return selected;
    for (const SessionSummary &entry : openList(services_.openSessions))
        if (selection.contains(entry.key()))
            selected.push_back(entry);
    return selected;
}

std::vector<SessionSummary> TabSelection::gridTargets(const SessionSummary &session) const {
    std::vector<SessionSummary> selected = selectedTabs();
    // A menu on a tab outside the selection acts on that tab alone and leaves the selection as it
    // is.
    if (indexOf(selected, session.key()))
        return selected;
    return {session};
}

std::vector<SessionSummary> TabSelection::gridTargetsForMenu() const {
    std::vector<SessionSummary> selected = selectedTabs();
    if (!selected.empty())
        return selected;
    const auto &front = tabs_.openSession();
    if (!front)
        return {};
    // The front session counts only while it is in the open list; otherwise there is no target.
    for (const SessionSummary &entry : openList(services_.openSessions))
        if (entry.key() == front->key())
            return {entry};
    return {};
}

void TabSelection::clearTabSelection() {
    tabs_.setTabSelection({});
    tabs_.setTabSelectionAnchor(std::nullopt);
}

} // namespace corvane::ui
