#pragma once

#include "CorvaneUI/Views/Window/HeldKeys.h"
#include "CorvaneUI/Views/Window/MenuBarController.h"
#include "CorvaneUI/Views/Window/ToolbarPresentation.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QLabel;
class QFrame;
class QPropertyAnimation;
class QStackedWidget;
class QTimer;
class QToolBar;
class QVBoxLayout;

namespace corvane::ui {

class EmptyStateView;
class SidebarResizer;
class StatusBarView;
class WorkspaceView;

// One main window: its own menu bar, the toolbar, and under them the progress shown while
// start-up runs, the start-up failure, or the panes (session list, notice bars, workspace, with
// the status bar at the foot of the session's column in it). It decides nothing: commands go to
// `onCommand` by id, and the owner renders the window's model into it.
class MainWindow : public QMainWindow {
    Q_OBJECT
    // How much of the session list shows, from nothing (0) to the whole of it (1): its width and
    // its opacity, which go together while it comes and goes.
    Q_PROPERTY(double sidebarShare READ sidebarShare WRITE setSidebarShare)

public:
    static constexpr QSize defaultSize{1440, 900};
    static constexpr int minimumContentHeight = 400;
    static constexpr int sidebarDefaultWidth = 320;
    // How long the session list takes to come or go.
    static constexpr int sidebarMotionMilliseconds = 150;

    explicit MainWindow(QWidget *parent = nullptr);

    std::function<void(const std::string &id)> onCommand;
    // Once, after the window was first painted.
    std::function<void()> onFirstPaint;
    // Asked before the window closes; false keeps it open (the owner may close it later).
    std::function<bool()> onCloseRequested;
    // After the panes changed their width (the sidebar's shown width depends on it).
    std::function<void()> onPanesResized;

    void showProgress();
    void showFailure(const std::string &message, const std::string &suggestion);
    // The panes come into view complete: what their views wait to render is rendered first, and
    // the first time, a view still filling what it shows holds them back for a while.
    void showPanes();
    // How long what the panes' first frame shows may hold them back, at most: a slow git or
    // file then shows a frame later.
    static constexpr int panesFillWaitMilliseconds = 1000;
    // What the panes' first frame shows and is still being read (the editor's restored file, git's
    // answer for the front folder) holds them on the page before while `filling` answers true;
    // `panesFilled()` is called, or the window rendered again, whenever that may have changed.
    void holdPanesWhile(std::function<bool()> filling);
    void panesFilled();
    // A window opened once start-up is over goes straight to its panes, as they are: nothing
    // holds them back.
    void setOpenedAfterStart();
    bool openedAfterStart() const { return openedAfterStart_; }

    // What was typed while the window could take no keys (its progress page was in view), and,
    // while some of it is still kept, what is typed to the window itself after it: kept for the
    // view it was meant for.
    HeldKeys &heldKeys() { return heldKeys_; }

    void applyMenus(const MenuBarContext &context);
    void applyToolbar(const ToolbarState &state);
    // The title bar's whole text (title, subtitle and the count of waiting sessions).
    void setTitleText(const std::string &text);
    // Shown or hidden, the session list eases in or out; at once while the panes are not shown
    // yet, so that their first frame stands still.
    void setSidebarVisible(bool visible);
    // The width the model gives the sidebar.
    void setSidebarWidth(int width);
    int sidebarWidth() const;
    // The width of the panes beside each other, which the sidebar's width is clamped against.
    int contentWidth() const;
    SidebarResizer *sidebarResizer() const { return resizer_; }
    // The session list of the window goes here; the window takes it over.
    void setSidebar(QWidget *sidebar);
    // A notice bar over the workspace; the window takes it over.
    void addNoticeBar(QWidget *bar);

    MenuBarController &menus() { return *menus_; }
    QAction *toolbarAction(const std::string &id) const;
    WorkspaceView *workspace() const { return workspace_; }
    StatusBarView *statusView() const { return status_; }
    EmptyStateView *failureView() const { return failure_; }
    QWidget *currentPage() const;
    QWidget *progressPage() const { return progress_; }
    QWidget *panesPage() const { return panes_; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildToolbar();
    void showPage(QWidget *page);
    // Whether a view holds the panes back now; starts the wait's limit the first time.
    bool panesHeld();
    void drawToolbar(const ToolbarState &state);
    void command(const std::string &id);
    void placeResizer();
    // Whether a key press reaching `receiver` is kept for later.
    bool holdsKeyFor(const QObject *receiver) const;
    double sidebarShare() const { return sidebarShare_; }
    void setSidebarShare(double share);

    MenuBarController *menus_;
    QToolBar *toolbar_ = nullptr;
    std::map<std::string, QAction *> toolbarActions_;
    QStackedWidget *pages_;
    QWidget *progress_;
    EmptyStateView *failure_;
    QWidget *panes_;
    QWidget *sidebarSlot_;
    QFrame *divider_ = nullptr;
    SidebarResizer *resizer_ = nullptr;
    bool sidebarVisible_ = true;
    double sidebarShare_ = 1;
    int sidebarWidth_ = sidebarDefaultWidth;
    QPointer<QPropertyAnimation> sidebarMotion_;
    QVBoxLayout *noticeBars_;
    WorkspaceView *workspace_;
    StatusBarView *status_;
    bool painted_ = false;
    // The toolbar of the panes, drawn once they are in view.
    ToolbarState toolbarState_;
    std::vector<std::function<bool()>> panesFilling_;
    // The panes were asked for and are held back; once shown, or the wait over, nothing holds them.
    bool panesAsked_ = false;
    bool panesWaited_ = false;
    bool openedAfterStart_ = false;
    QTimer *panesFillWait_;
    HeldKeys heldKeys_;
};

} // namespace corvane::ui
