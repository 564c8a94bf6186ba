#pragma once

#include "CorvaneUI/Kit/AlertSpec.h"
#include "CorvaneUI/Kit/UndoManager.h"
#include "CorvaneUI/Projects/ProjectSheet.h"
#include "CorvaneUI/Views/Projects/ProjectSheetDialog.h"

#include "model/UserProject.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>

class QWidget;

namespace corvane::ui {

class ProjectOperations;
class UserProjects;

// Presents a window's questions about user projects from its model: the project sheet, the
// confirmation before a deletion and the question before an archived project comes back. Each
// is up exactly while its property holds a value; its answer clears the property.
class ProjectDialogs : public QObject {
public:
    // The questions are those `operations` hold; the sheet reads `projects`.
    ProjectDialogs(const UserProjects *projects, ProjectOperations &operations, UndoManager *undo,
                   QWidget *host);

    static AlertSpec deletionAlert(const std::optional<UserProject> &project);
    static AlertSpec unarchiveAlert(const std::optional<ProjectUnarchive> &question);
    // The chosen button of each question (none: dismissed), as the model takes it.
    static void answerDeletion(ProjectOperations &operations, std::optional<int> button,
                               UndoManager *undo);
    static void answerUnarchive(ProjectOperations &operations, std::optional<int> button,
                                UndoManager *undo);

private:
    void follow();
    static QCoro::Task<> askDeletion(QPointer<ProjectDialogs> self);
    static QCoro::Task<> askUnarchive(QPointer<ProjectDialogs> self);

    const UserProjects *projects_;
    ProjectOperations &operations_;
    QPointer<UndoManager> undo_;
    QPointer<QWidget> host_;
    QPointer<ProjectSheetDialog> sheet_;
    std::string sheetID_;
    bool askingDeletion_ = false;
    bool askingUnarchive_ = false;
};

} // namespace corvane::ui
