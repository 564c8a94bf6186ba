#pragma once

#include "model/SessionSummary.h"

#include <QObject>
#include <Qt>

#include <vector>

namespace corvane::ui {

class OpenSessions;
class TabOpening;
class WindowTabs;

// How a click on a tab acts: open it, add it to or take it from the selection, or select the
// tabs from the anchor to it.
enum class TabClick { open, toggle, extend };

// Ctrl (the command key here) toggles and wins over Shift, which extends.
TabClick tabClick(Qt::KeyboardModifiers modifiers);

// Clicks on tabs and the selection of several tabs that menus act on.
class TabSelection : public QObject {
    Q_OBJECT
public:
    // The shared open list whose tabs are selected; absent in reduced set-ups.
    struct Services {
        OpenSessions *openSessions = nullptr;
    };

    TabSelection(Services services, WindowTabs &tabs, TabOpening &opening);

    void clickTab(const SessionSummary &session, TabClick click);
    // The selected open sessions, in tab order.
    std::vector<SessionSummary> selectedTabs() const;
    // What a context menu on the session acts on: the selection when it holds the session.
    std::vector<SessionSummary> gridTargets(const SessionSummary &session) const;
    // What the menu bar's grid item acts on: the selection, else the front session's tab.
    std::vector<SessionSummary> gridTargetsForMenu() const;
    void clearTabSelection();

private:
    Services services_;
    WindowTabs &tabs_;
    TabOpening &opening_;
};

} // namespace corvane::ui
