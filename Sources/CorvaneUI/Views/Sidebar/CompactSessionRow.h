#pragma once

#include "CorvaneUI/Views/Common/LiveScope.h"
#include "CorvaneUI/Views/Common/SessionTexts.h"
#include "CorvaneUI/Views/Projects/ProjectsSectionView.h"
#include "CorvaneUI/Views/Sidebar/CompactSessionRowPresentation.h"
#include "CorvaneUI/Views/Sidebar/SessionActionsMenu.h"
#include "CorvaneUI/Views/Sidebar/ThirdClickGuard.h"

#include "model/SessionSummary.h"
#include "model/UserProject.h"

#include <QPoint>
#include <QWidget>

#include <optional>

class QLabel;

namespace corvane::ui {

class LiveDotView;
class TabNavigation;
class TabOpening;
class WindowTabs;

// One session in a user project's block: its state dot, agent, title, folder and marks on one
// line. A click reveals it, a double click opens and resumes it, the context menu offers its
// actions (with taking it out of the project), and it is dragged like a session tab.
class CompactSessionRow : public QWidget {
public:
    // The window's parts the row reads and hands its clicks to, and the menu it opens.
    struct Facets {
        SessionTexts::Sources texts;
        WindowTabs &tabs;
        TabOpening &opening;
        const TabNavigation &navigation;
        SessionActionsMenu::ForWindow menu;
    };
    // The rows of a window's project blocks, as the Projects section asks for them.
    static ProjectsSectionView::SessionRow maker(Facets facets);

    CompactSessionRow(const Facets &facets, SessionSummary session,
                      std::optional<UserProject> project, std::optional<std::string> folder,
                      SessionActionsMenu::Options menuOptions, QWidget *parent = nullptr);

    const CompactSessionRowPresentation &presentation() const { return shown_; }
    // The row's menu, as it would open now.
    std::vector<SessionMenuEntry> menuEntries() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    CompactSessionRowInputs inputs() const;
    void render();
    void elideTitle();

    Facets facets_;
    SessionSummary session_;
    std::optional<std::string> folder_;
    SessionActionsMenu::Options menuOptions_;
    std::optional<QPoint> pressedAt_;
    ThirdClickGuard thirdClick_;
    bool isThirdClick_ = false;
    CompactSessionRowPresentation shown_;
    std::optional<InFrontHighlight> highlight_;
    LiveScope live_;
    LiveDotView *dot_;
    QLabel *agent_;
    QLabel *title_;
    QLabel *folderLabel_;
    QLabel *attention_;
    QLabel *machine_;
    QLabel *elsewhere_;
};

} // namespace corvane::ui
