/*
 * Opens the dialogs a window's model asks for and hands the answers back to it. follow() compares
 * three properties of the operations with what is already up: sheet_ stands for the project sheet,
 * and a flag for each of the two alerts. It can therefore run again at any time, and a run with
 * nothing new opens nothing. An alert's answer goes to the operations and then clears its
 * property, which ends the question.
 */
#include "CorvaneUI/Views/Projects/ProjectDialogs.h"

#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/UndoManager.h"
#include "CorvaneUI/Platform/Widgets/ModalAlert.h"
#include "CorvaneUI/Views/Projects/ProjectSheetDialog.h"
#include "CorvaneUI/Views/Projects/ProjectsPresentation.h"
#include "CorvaneUI/WindowModel/ProjectOperations.h"

#include <QWidget>

namespace corvane::ui {

ProjectDialogs::ProjectDialogs(const UserProjects *projects, ProjectOperations &operations,
                               UndoManager *undo, QWidget *host)
    : QObject(host), projects_(projects), operations_(operations), undo_(undo), host_(host) {
    LiveUpdate::bind(this, [this] { follow(); });
}

// The order of the buttons is a contract with answerDeletion(), which takes index 0 as the
// deletion.
AlertSpec ProjectDialogs::deletionAlert(const std::optional<UserProject> &project) {
    return {ProjectsPresentation::deletionTitle(project),
            ProjectsPresentation::deletionMessage,
            {"Delete Project", "Cancel"},
            {0}};
}

AlertSpec ProjectDialogs::unarchiveAlert(const std::optional<ProjectUnarchive> &question) {
    return {question ? ProjectsPresentation::unarchiveTitle(question->count, question->name)
                     : std::string(),
            ProjectsPresentation::unarchiveMessage,
            {"Add Them", "Don't Add", "Cancel"}};
}

void ProjectDialogs::answerDeletion(ProjectOperations &operations, std::optional<int> button,
                                    UndoManager *undo) {
    const std::optional<UserProject> project = operations.projectDeletion();
    // A dismissed alert gives no button, which compares unequal to 0, so like Cancel it only
    // clears the question.
    if (button == 0 && project)
        operations.deleteProject(project->id(), undo);
    operations.setProjectDeletion(std::nullopt);
}

void ProjectDialogs::answerUnarchive(ProjectOperations &operations, std::optional<int> button,
                                     UndoManager *undo) {
    const std::optional<ProjectUnarchive> question = operations.projectUnarchive();
    // Buttons 0 and 1 both unarchive the project, and only 0 passes true. Cancel (2) and a
    // dismissal just clear the question.
    if (question && (button == 0 || button == 1))
        operations.unarchiveProject(question->project, button == 0, undo);
    operations.setProjectUnarchive(std::nullopt);
}

void ProjectDialogs::follow() {
    ProjectOperations &operations = operations_;
    const std::optional<ProjectSheet> &sheet = operations.projectSheet();
    const std::string wanted = sheet ? sheet->id() : std::string();
    if (sheet_ && (!sheet || wanted != sheetID_)) {
        // A different case replaces the sheet; a cleared property closes it.
        ProjectSheetDialog *old = sheet_;
        // With sheet_ cleared and the connection gone before close(), the finished handler can't
        // clear the property, which may already hold the next sheet.
        sheet_ = nullptr;
        old->disconnect(this);
        old->close();
        old->deleteLater();
    }
    if (sheet && !sheet_) {
        sheetID_ = wanted;
        sheet_ = new ProjectSheetDialog(projects_, operations_, *sheet, undo_.data(), host_);
        ProjectSheetDialog *shown = sheet_;
        connect(shown, &QDialog::finished, this, [this, shown] {
            // Closing the current sheet has to clear the property, or the next follow() would open
            // it again.
            if (sheet_ == shown) {
                sheet_ = nullptr;
                operations_.setProjectSheet(std::nullopt);
            }
            shown->deleteLater();
        });
        shown->open();
        shown->startCount();
    }
    if (operations.projectDeletion() && !askingDeletion_) {
        // Set before the alert starts and held until it is answered, so that a further follow() in
        // between does not ask a second time.
        askingDeletion_ = true;
        detach(askDeletion(QPointer<ProjectDialogs>(this)), "asking before a project deletion");
    }
    if (operations.projectUnarchive() && !askingUnarchive_) {
        askingUnarchive_ = true;
        detach(askUnarchive(QPointer<ProjectDialogs>(this)), "asking before an unarchive");
    }
}

// A static coroutine with its own QPointer, because the ProjectDialogs object can be destroyed
// while the alert waits. `this` would dangle then; the pointer turns null instead, and the answer
// is dropped.
QCoro::Task<> ProjectDialogs::askDeletion(QPointer<ProjectDialogs> self) {
    AlertSpec spec = deletionAlert(self->operations_.projectDeletion());
    auto asking = ModalAlert::ask(std::move(spec), self->host_.data());
    const std::optional<int> button = co_await std::move(asking);
    if (!self)
        co_return;
    self->askingDeletion_ = false;
    answerDeletion(self->operations_, button, self->undo_.data());
}

QCoro::Task<> ProjectDialogs::askUnarchive(QPointer<ProjectDialogs> self) {
    AlertSpec spec = unarchiveAlert(self->operations_.projectUnarchive());
    auto asking = ModalAlert::ask(std::move(spec), self->host_.data());
    const std::optional<int> button = co_await std::move(asking);
    if (!self)
        co_return;
    self->askingUnarchive_ = false;
    answerUnarchive(self->operations_, button, self->undo_.data());
}

} // namespace corvane::ui
