#pragma once

#include "CorvaneUI/Views/Sidebar/OpenSessionTab.h"
#include "CorvaneUI/Views/Sidebar/SessionActionsMenu.h"
#include "CorvaneUI/Views/Workspace/SessionTabPresentation.h"

#include "model/SessionSummary.h"

#include <QPoint>
#include <QWidget>

class QLabel;
class QMimeData;

namespace corvane::ui {

class CloseOrStopButton;
class TabIndicatorView;

// One tab of the tab strip: the session's state, agent, project, title and marks in one line;
// a click opens it (Ctrl or Shift select several), the close-or-stop button stands in for the
// shortcut hint under the pointer, tabs are dragged onto each other to reorder, and the context
// menu is the open session's menu of the sidebar.
class SessionTabView : public OpenSessionTab {
public:
    // `menu` is the session's menu, which the tab always opens on the tab selection.
    SessionTabView(const Facets &facets, Menu menu, SessionSummary session, int index,
                   QWidget *parent = nullptr);

    // The context menu's options (the window opener, the undo manager); it always honours the
    // tab selection.
    SessionActionsMenu::Options menuOptions;

    const SessionTabPresentation &presentation() const { return shown_; }
    CloseOrStopButton *closeButton() const { return close_; }
    // The context menu's entries as they would be drawn now.
    std::vector<SessionMenuEntry> menuEntries() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    SessionTabInputs inputs() const;
    void render() override;
    QFont dragFont() const override;

    Menu menu_;
    SessionTabPresentation shown_;
    TabIndicatorView *indicator_;
    QLabel *agent_;
    QLabel *project_;
    QLabel *slash_;
    QLabel *title_;
    QLabel *machine_;
    QLabel *elsewhere_;
    QLabel *pin_;
    QLabel *hint_;
    CloseOrStopButton *close_;
};

} // namespace corvane::ui
