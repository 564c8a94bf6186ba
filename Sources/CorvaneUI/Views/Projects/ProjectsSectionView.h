#pragma once

#include "CorvaneUI/Kit/UndoManager.h"
#include "CorvaneUI/Projects/ProjectSection.h"
#include "CorvaneUI/Views/Projects/ProjectMenus.h"

#include "model/SessionKey.h"
#include "model/SessionSummary.h"
#include "model/UserProject.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QFrame;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace corvane::ui {

class ProjectOperations;
class ProjectSections;
class UserProjects;

// One project's own row: chevron, stack mark and name; a click folds its block, sessions
// dropped on it join the project.
class ProjectRowWidget : public QWidget {
public:
    ProjectRowWidget(const ProjectSection &section, bool expanded, QWidget *parent = nullptr);

    const ProjectSection &section() const { return section_; }

    std::function<void()> onClick;
    std::function<void(const QPoint &global)> onMenu;
    // Answers whether the drop was taken.
    std::function<bool(const std::vector<SessionKey> &)> onDrop;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    ProjectSection section_;
    bool expanded_;
    bool isDropTarget_ = false;
};

// The Projects section at the top of the sidebar: its header, the note about favourites that
// became projects, and one block per project with its sessions, the archived projects under a
// fold of their own. Drawn from the window model whenever what it read changes.
class ProjectsSectionView : public QWidget {
public:
    // Makes the row of a session in a project's block: the session, its project, the folder
    // the row names when the block spans several, and the window's undo manager. The sidebar
    // owns the session rows, so it makes them.
    using SessionRow = std::function<QWidget *(const SessionSummary &, const UserProject &,
                                               std::optional<std::string> folder, UndoManager *)>;
    // The window's parts the section reads and hands gestures to: its projects, their sections
    // and operations, the maker of its session rows, and the menu of a project's row, whose
    // choices reach across the window.
    struct Facets {
        ProjectSections &projects;
        ProjectOperations &operations;
        SessionRow sessionRow;
        std::function<std::vector<ProjectMenuEntry>(const UserProject &, UndoManager *)>
            projectMenu;
    };
    // What the section reads besides the facets: the user projects (their note about favourites
    // is dismissed there), and whether sessions can start in the window.
    struct Services {
        UserProjects *projects = nullptr;
        bool startsSessions = false;
    };

    ProjectsSectionView(const Facets &facets, const Services &services, UndoManager *undo,
                        QWidget *parent = nullptr);

    QToolButton *header() const { return header_; }
    QScrollArea *rowsArea() const { return scroll_; }
    // The rows as drawn now, top to bottom.
    std::vector<QWidget *> rows() const;

private:
    void render();
    void renderRows();
    void addBlock(QVBoxLayout *rows, const ProjectSection &section);
    void addSession(QVBoxLayout *rows, const ProjectSection &section, const SessionSummary &s);
    QWidget *emptyRow(const ProjectSection &section);
    QWidget *earlierRow(const ProjectSection &section, int count, bool open);

    Facets facets_;
    Services services_;
    QPointer<UndoManager> undo_;
    QToolButton *header_;
    QFrame *note_;
    QLabel *noteTitle_;
    QWidget *body_;
    QScrollArea *scroll_;
};

} // namespace corvane::ui
