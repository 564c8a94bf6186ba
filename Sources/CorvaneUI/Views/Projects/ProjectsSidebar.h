#pragma once

#include "CorvaneUI/Views/Projects/ProjectsSectionView.h"

class QWidget;

namespace corvane::ui {

class ProjectChanges;
class UndoManager;

namespace ProjectsSidebar {

// What the window's projects in its sidebar are made with: the section's facets (its projects,
// their operations, the maker of its session rows and the projects' menus) and what it reads
// besides them (the user projects, which the sheet and questions act on too), the project
// changes whose notice the bar shows and undoes, and the window's undo manager.
struct Services {
    ProjectsSectionView::Facets section;
    ProjectsSectionView::Services sectionServices;
    ProjectChanges &changes;
    UndoManager *undo = nullptr;
};

// Puts the Projects section (and its divider) at the top of the sidebar column, the project
// notice bar (and its divider) below the list's content, just above `foot` (the first of what
// stands at the column's foot: the group-archive undo bar; the bar goes last without it), the
// project sheet and questions over the window, and the folder panel the operations ask for. The
// column must be laid out in a QVBoxLayout.
void attach(QWidget *column, Services services, QWidget *foot = nullptr);

} // namespace ProjectsSidebar
} // namespace corvane::ui
