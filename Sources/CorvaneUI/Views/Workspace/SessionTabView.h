#pragma once

#include "CorvaneUI/Views/Common/LiveScope.h"
#include "CorvaneUI/Views/Sidebar/SessionActionsMenu.h"
#include "CorvaneUI/Views/Workspace/SessionTabPresentation.h"

#include "model/SessionSummary.h"

#include <QPoint>
#include <QWidget>

class QLabel;
class QMimeData;

namespace corvane::ui {

class AppModel;
class CloseOrStopButton;
class TabIndicatorView;

// One tab of the tab strip: the session's state, agent, project, title and marks in one line;
// a click opens it (Ctrl or Shift select several), the close-or-stop button stands in for the
// shortcut hint under the pointer, tabs are dragged onto each other to reorder, and the context
// menu is the open session's menu of the sidebar.
class SessionTabView : public QWidget {
public:
    SessionTabView(AppModel &app, SessionSummary session, int index, QWidget *parent = nullptr);

    // The context menu's options (the window opener, the undo manager); it always honours the
    // tab selection.
    SessionActionsMenu::Options menuOptions;

    void setSession(SessionSummary session, int index);
    const SessionSummary &session() const { return session_; }
    const SessionTabPresentation &presentation() const { return shown_; }
    CloseOrStopButton *closeButton() const { return close_; }
    // Called by a drop on this tab, for views that take the same payload.
    bool takeDrop(const QMimeData *data);
    // The context menu's entries as they would be drawn now.
    std::vector<SessionMenuEntry> menuEntries() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    SessionTabInputs inputs() const;
    void render();
    void startDrag();

    AppModel &app_;
    SessionSummary session_;
    int index_;
    bool isHovering_ = false;
    bool isDropTarget_ = false;
    std::optional<QPoint> pressedAt_;
    SessionTabPresentation shown_;
    LiveScope live_;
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
