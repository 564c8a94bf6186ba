#pragma once

#include "CorvaneUI/Machines/MachineBadge.h"
#include "CorvaneUI/Views/Common/LiveScope.h"
#include "CorvaneUI/Views/Common/SessionTexts.h"
#include "CorvaneUI/Views/Sidebar/SessionActionsMenu.h"

#include "model/ReportedActivity.h"
#include "model/SessionSummary.h"

#include <QPoint>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QFont;
class QLabel;
class QMenu;
class QMimeData;

namespace corvane::ui {

class TabClosing;
class TabSelection;
class WindowTabs;

// A view that stands for one open session, as a tab of the strip or a row of the sidebar's open
// sessions: the pointer over it, a click that brings it to the front (Ctrl toggles and Shift
// extends the tab selection), and a drag onto another one to reorder. What it shows is its own.
class OpenSessionTab : public QWidget {
public:
    // The window's parts a view of an open session reads and hands gestures to: the texts'
    // sources (the runner, the open list, the computers), the tabs, the tab selection a click
    // changes, and the closing that a reorder (saved there) and its close-or-stop button ask for.
    struct Facets {
        SessionTexts::Sources texts;
        const WindowTabs &tabs;
        TabSelection &selection;
        TabClosing &tabClosing;
    };
    // The view's context menu, whose choices reach across the window.
    using Menu = SessionActionsMenu::ForWindow;

    void setSession(SessionSummary session, int index);
    const SessionSummary &session() const { return session_; }
    // What a drop of this payload does; false when it is refused.
    bool takeDrop(const QMimeData *data);

protected:
    OpenSessionTab(const Facets &facets, SessionSummary session, int index, QWidget *parent);

    // What the runner tells of the session's run and what the window knows of its computer, as
    // both kinds of view read them into their inputs.
    struct LiveState {
        bool hasRunner = false;
        bool isRunning = false;
        bool isStateUnknown = false;
        std::optional<ReportedActivity> activity;
        bool hasUnreadTurn = false;
        std::optional<std::string> machineName;
        bool isShownElsewhere = false;
    };
    LiveState liveState() const;
    template <class Inputs> void readLiveState(Inputs &in) const {
        LiveState live = liveState();
        in.hasRunner = live.hasRunner;
        in.isRunning = live.isRunning;
        in.isStateUnknown = live.isStateUnknown;
        in.activity = std::move(live.activity);
        in.hasUnreadTurn = live.hasUnreadTurn;
        in.machineName = std::move(live.machineName);
        in.isShownElsewhere = live.isShownElsewhere;
    }

    // Begins a drawing; true when all of it is set anew (the first one, and after a change of
    // palette, as the pixmaps are tinted by it), else only what changed is set again, as a
    // pixmap set lays the view out and draws it again.
    bool beginDrawing();
    // Shows the badge of the session's computer on `mark`, `size` points high.
    void showMachineBadge(QLabel &mark, int size, bool anew);

    // Draws the view anew from what it reads; called whenever any of that changes.
    virtual void render() = 0;
    // The font the dragged name is shown in.
    virtual QFont dragFont() const = 0;
    // Starts the live rendering; the subclass calls it once its parts exist.
    void startRendering();

    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

    Facets facets_;
    SessionSummary session_;
    int index_;
    bool isHovering_ = false;
    bool isDropTarget_ = false;

private:
    // Whether the view was drawn yet, and under which palette.
    bool rendered_ = false;
    qint64 renderedPalette_ = 0;
    std::optional<MachineBadge> shownBadge_;
    std::optional<QPoint> pressedAt_;
    LiveScope live_;
};

} // namespace corvane::ui
