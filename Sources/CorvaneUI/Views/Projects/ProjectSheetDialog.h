#pragma once

#include "CorvaneUI/Kit/UndoManager.h"
#include "CorvaneUI/WindowModel/ProjectSheetForm.h"

#include <QDialog>
#include <QPointer>

#include <QCoro/QCoroTask>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane::ui {

class ProjectOperations;
class UserProjects;

// The small sheet that names a new project, makes one from a folder, renames one, or adds a
// folder to one. It hands its change to the window model and closes; it never waits for the
// store.
class ProjectSheetDialog : public QDialog {
public:
    // The sheet reads `projects` and hands its change to `operations`.
    ProjectSheetDialog(const UserProjects *projects, ProjectOperations &operations,
                       ProjectSheet sheet, UndoManager *undo, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return name_; }

    // Counts the folder's earlier sessions for the toggle's wording.
    void startCount();

private:
    void refresh();
    void commit();
    static QCoro::Task<> count(QPointer<ProjectSheetDialog> self);

    ProjectOperations &operations_;
    QPointer<UndoManager> undo_;
    ProjectSheetForm form_;
    QLabel *explanation_;
    QLineEdit *name_;
    QLabel *taken_;
    QPushButton *addToTaken_;
    QCheckBox *include_;
    QPushButton *commit_;
};

} // namespace corvane::ui
