#pragma once

#include "CorvaneUI/Views/Projects/ProjectsSectionView.h"

class QWidget;

namespace corvane::ui {

class AppModel;
class UndoManager;
class UserProjects;

namespace ProjectsSidebar {

// The window's undo manager: one per window model, made on first use and owned by it.
UndoManager *undoManager(AppModel &app);

// Puts the Projects section (and its divider) at the top of the sidebar column, the project
// notice bar at its bottom, the project sheet and questions over the window, and the folder
// panel the model asks for. The column must be laid out in a QVBoxLayout; `sessionRow` makes
// the rows of the sessions in the projects' blocks, and the projects' menus read `menus`.
void attach(AppModel &app, QWidget *column, ProjectsSectionView::SessionRow sessionRow,
            UserProjects *projects, ProjectMenus::Services menus);

} // namespace ProjectsSidebar
} // namespace corvane::ui
