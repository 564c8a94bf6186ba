/*
 * Builds the project widgets into an existing sidebar column and connects them to the window's
 * model objects. attach() puts the section above the column's content and the notice bar below it,
 * each with a divider, and LiveUpdate bindings then show or hide them as the model changes. The
 * callbacks hold the model objects by reference, so those must outlive the widgets.
 */
#include "CorvaneUI/Views/Projects/ProjectsSidebar.h"

#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Kit/UndoManager.h"
#include "CorvaneUI/Views/Projects/ProjectDialogs.h"
#include "CorvaneUI/Views/Projects/ProjectNoticeBar.h"
#include "CorvaneUI/Views/Projects/ProjectsSectionView.h"
#include "CorvaneUI/WindowModel/ProjectChanges.h"
#include "CorvaneUI/WindowModel/ProjectOperations.h"
#include "CorvaneUI/WindowModel/ProjectSections.h"

#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QFrame>
#include <QVBoxLayout>

namespace corvane::ui::ProjectsSidebar {

namespace {

QFrame *divider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The folder panel, window-modal, without a nested event loop.
QCoro::Task<std::optional<std::filesystem::path>>
pickFolderOver(QPointer<QWidget> parent, ProjectOperations::FolderPanel panel) {
    QPointer<QFileDialog> dialog = new QFileDialog(parent.data());
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setLabelText(QFileDialog::Accept, toQString(panel.prompt));
    dialog->setWindowTitle(toQString(panel.message));
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    // The dialog is a child of the window and can be deleted while this coroutine is suspended;
    // that counts as choosing nothing.
    if (!dialog)
        co_return std::nullopt;
    std::optional<std::filesystem::path> chosen;
    if (dialog->result() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        chosen = std::filesystem::path(toStdString(dialog->selectedFiles().front()));
    // Released only after its result and files are read; otherwise each use would leave a dialog
    // behind until the parent goes.
    dialog->deleteLater();
    co_return chosen;
}

} // namespace

void attach(QWidget *column, Services services, QWidget *foot) {
    auto *layout = qobject_cast<QVBoxLayout *>(column->layout());
    // A column with no layout, or another kind, gets nothing at all, and pickFolder stays unset
    // too.
    if (!layout)
        return;
    UndoManager *undo = services.undo;
    ProjectSections &projects = services.section.projects;
    ProjectOperations &operations = services.section.operations;
    ProjectChanges &changes = services.changes;

    auto *section =
        new ProjectsSectionView(services.section, services.sectionServices, undo, column);
    QFrame *sectionLine = divider(column);
    layout->insertWidget(0, section);
    layout->insertWidget(1, sectionLine);

    QFrame *noticeLine = divider(column);
    auto *bar = new ProjectNoticeBar(column);
    // Looked up after the two inserts above, so the index counts them. With the foot at 5, the
    // line takes 5 and the bar 6, moving the foot to 7; at -1 both are appended in that order.
    const int footAt = foot ? layout->indexOf(foot) : -1;
    layout->insertWidget(footAt, noticeLine);
    layout->insertWidget(footAt < 0 ? -1 : footAt + 1, bar);
    QPointer<UndoManager> manager(undo);
    bar->onShow = [&changes](const ProjectNotice &notice) { changes.showProjectChange(notice); };
    bar->onUndo = [&changes, manager](const ProjectNotice &notice) {
        changes.undoProjectChange(notice, manager.data());
    };

    LiveUpdate::bind(section, [&projects, section, sectionLine] {
        const bool shows = projects.showsProjects();
        section->setVisible(shows);
        sectionLine->setVisible(shows);
    });
    LiveUpdate::bind(bar, [&changes, bar, noticeLine] {
        const std::optional<ProjectNotice> &notice = changes.projectNotice();
        if (notice)
            bar->present(*notice);
        bar->setVisible(notice.has_value());
        noticeLine->setVisible(notice.has_value());
    });

    new ProjectDialogs(services.sectionServices.projects, operations, undo, column);
    QPointer<QWidget> host(column);
    // The window is looked up on each call, and a column already gone gives a panel without a
    // parent.
    operations.pickFolder = [host](ProjectOperations::FolderPanel panel) {
        return pickFolderOver(host ? host->window() : nullptr, std::move(panel));
    };
}

} // namespace corvane::ui::ProjectsSidebar
