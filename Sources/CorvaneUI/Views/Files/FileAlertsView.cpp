/*
 * Shows the workspace's current alert as one window-modal dialog and carries the clicked button's
 * answer back to the workspace. render compares the alert's id with shownId_ to open, replace or
 * close the box; a click goes through carryOut to answerSave or answerEntries, and closed clears
 * the alert once the dialog finishes. Apart from discarding, an answer that changes something goes
 * through later, which drops the action if the workspace or this view has gone. Such actions copy
 * what they need, because the dialog and its question may be gone when they run.
 */
#include "CorvaneUI/Views/Files/FileAlertsView.h"

#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Platform/Widgets/AlertTextWidth.h"
#include "CorvaneUI/WindowModel/WindowMachines.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane::ui {

FileAlertsView::FileAlertsView(WorkspaceFiles &files, const WindowMachines &machines,
                               QWidget *window)
    : QObject(window), files_(files), machines_(machines), window_(window) {
    // The binding is what calls render, so alerts are put up, swapped and taken down there and not
    // by the answers themselves.
    LiveUpdate::bind(this, [this] { render(); });
}

QMessageBox *FileAlertsView::shown() const {
    return qobject_cast<QMessageBox *>(box_.data());
}

QDialog *FileAlertsView::shownDialog() const {
    return box_.data();
}

void FileAlertsView::render() {
    WorkspaceFiles &files = files_;
    const std::optional<WorkspaceFiles::Alert> &alert = files.alert();
    if (!alert) {
        // shownId_ is cleared before the close, so when finished leads to closed, neither the
        // empty alert nor the id matches and nothing more is changed.
        if (box_) {
            shownId_.reset();
            box_->close();
        }
        return;
    }
    const std::string id = alert->id();
    // Another call for the same question leaves the open box alone, which keeps a half-typed name.
    // The id is not enough by itself: box_ empties when the dialog is deleted, whatever shownId_
    // still holds.
    if (box_ && shownId_ == id)
        return;
    if (box_) {
        // Replaced by a newer question: the old box goes without answering.
        shownId_.reset();
        // Cuts the finished connection, so closed does not run for the old id. The buttons keep
        // their own connections, but closing the box clicks none of them.
        box_->disconnect(this);
        box_->close();
    }
    const WindowMachines *machines = &machines_;
    // A machine without a badge gives nullopt instead of a name, and the presentation words that
    // case.
    const auto presentation = FileAlertsPresentation::present(
        *alert,
        [machines](const MachineID &machine) -> std::optional<std::string> {
            auto badge = machines->machineBadge(std::optional(machine));
            return badge ? std::optional(badge->name) : std::nullopt;
        },
        files.root().url(), files.root().location());
    QDialog *box = presentation.namePrompt ? namePrompt(presentation) : alertBox(presentation);
    // Null for a message box, which has no child of this name; answerEntries tests for that before
    // reading the text.
    nameField_ = box->findChild<QLineEdit *>(QStringLiteral("newEntryName"));
    // A copy, since `alert` refers to the workspace's own value, which can be cleared or replaced
    // before the click has been handled. The answer must apply to the question the user saw.
    const WorkspaceFiles::Alert held = *alert;
    for (QPushButton *push : box->findChildren<QPushButton *>()) {
        // Buttons are paired with their answers by title, so the titles within one question must
        // differ: with two alike, both buttons would get the first one's answer. A button without
        // a match is left unconnected.
        const auto button =
            std::find_if(presentation.buttons.begin(), presentation.buttons.end(),
                         [push](const auto &b) { return push->text().toStdString() == b.title; });
        if (button == presentation.buttons.end())
            continue;
        const auto answer = button->answer;
        // The result code does not choose what happens: closed runs alike for accepted and
        // rejected, and the answer itself travels through carryOut.
        const bool accepts = button->role != FileAlertsPresentation::Role::cancel;
        connect(push, &QAbstractButton::clicked, this, [this, held, answer, box, accepts] {
            carryOut(held, answer);
            // A message box closes itself on any button; the name prompt closes here.
            if (!qobject_cast<QMessageBox *>(box))
                box->done(accepts ? QDialog::Accepted : QDialog::Rejected);
        });
    }
    // finished also follows Escape or the window's close button, so a question dismissed without a
    // click is cleared from the workspace too.
    connect(box, &QDialog::finished, this, [this, id] { closed(id); });
    // Recorded before open, so a render during the showing finds the same id and returns. open
    // does not wait for the user; the answer comes through the connections above.
    box_ = box;
    shownId_ = id;
    box->open();
}

QDialog *FileAlertsView::alertBox(const FileAlertsPresentation::Presentation &presentation) {
    auto *box = new QMessageBox(window_);
    // Deletion on close is also what empties box_, a QPointer; no code here deletes the dialog by
    // hand.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setText(QString::fromStdString(presentation.title));
    box->setInformativeText(QString::fromStdString(presentation.message));
    // Buttons of one role stand in the order they are added, whatever the desktop's layout of
    // roles; Escape and Return are given their buttons here.
    const std::size_t preferred = FileAlertsPresentation::defaultButton(presentation.buttons);
    for (std::size_t index = 0; index < presentation.buttons.size(); ++index) {
        const auto &button = presentation.buttons[index];
        QPushButton *push =
            box->addButton(QString::fromStdString(button.title), QMessageBox::ActionRole);
        if (button.role == FileAlertsPresentation::Role::cancel)
            box->setEscapeButton(push);
        if (index == preferred)
            box->setDefaultButton(push);
    }
    AlertTextWidth::fit(*box);
    return box;
}

// A plain text prompt titled for what it makes ("New File"), its field wide enough for a path
// with folders on the way.
QDialog *FileAlertsView::namePrompt(const FileAlertsPresentation::Presentation &presentation) {
    auto *dialog = new QDialog(window_);
    dialog->setObjectName(QStringLiteral("newEntryPrompt"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(QString::fromStdString(presentation.title));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(10);
    auto *message = new QLabel(QString::fromStdString(presentation.message), dialog);
    message->setWordWrap(true);
    column->addWidget(message);
    auto *field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("newEntryName"));
    field->setPlaceholderText(QString::fromStdString(presentation.namePrompt.value_or("")));
    field->setMinimumWidth(nameFieldWidth);
    column->addWidget(field);
    auto *buttons = new QDialogButtonBox(dialog);
    const std::size_t preferred = FileAlertsPresentation::defaultButton(presentation.buttons);
    for (std::size_t index = 0; index < presentation.buttons.size(); ++index) {
        const auto &button = presentation.buttons[index];
        // The roles only place the buttons. The button box's accepted and rejected signals are not
        // connected; the click handler added in render closes the prompt.
        QPushButton *push = buttons->addButton(QString::fromStdString(button.title),
                                               button.role == FileAlertsPresentation::Role::cancel
                                                   ? QDialogButtonBox::RejectRole
                                                   : QDialogButtonBox::AcceptRole);
        // Qt makes push buttons in a dialog auto-default, so one that gains focus would become the
        // default. Turning that off for the others keeps Return in the name field on the preferred
        // button.
        push->setDefault(index == preferred);
        push->setAutoDefault(index == preferred);
    }
    column->addWidget(buttons);
    // Runs once control is back in the event loop, after render has opened the dialog. With the
    // field as context, the call is dropped if the field is deleted first.
    QTimer::singleShot(0, field, [field] { field->setFocus(); });
    return dialog;
}

// Goes through a real click, so it takes the same path as the user's. An unknown title does
// nothing.
void FileAlertsView::answer(const std::string &title) {
    if (!box_)
        return;
    for (QPushButton *button : box_->findChildren<QPushButton *>())
        if (button->text().toStdString() == title) {
            button->click();
            // Stops at the first match, as the click may already have closed the box.
            return;
        }
}

void FileAlertsView::closed(const std::string &id) {
    WorkspaceFiles &files = files_;
    // With question A on screen and B raised before A's box finishes, the ids differ and B stays.
    // Without the comparison, closing A would wipe B unseen.
    if (files.alert() && files.alert()->id() == id)
        files.setAlert(std::nullopt);
    // Forgetting the id lets the same question be asked again, even while the old box still waits
    // for its deletion.
    if (shownId_ == id)
        shownId_.reset();
}

void FileAlertsView::later(std::function<void(WorkspaceFiles &)> action) {
    // The timer dies with this view, its context, but the workspace may go sooner, so it is held
    // by a QPointer and not through the files_ reference.
    QPointer<WorkspaceFiles> files(&files_);
    QTimer::singleShot(laterMilliseconds, this, [files, action] {
        if (files)
            action(*files);
    });
}

void FileAlertsView::saveLater(std::shared_ptr<EditorBuffer> buffer, SaveAnswers answers,
                               bool thenClose) {
    later([buffer, answers, thenClose](WorkspaceFiles &workspace) {
        // The coroutine takes its values as parameters, not captures: parameters are kept in the
        // coroutine's frame, while captures would die with the temporary lambda at the first
        // suspension that outlasts this statement.
        detach(
            [](QPointer<WorkspaceFiles> self, std::shared_ptr<EditorBuffer> buffer,
               SaveAnswers answers, bool thenClose) -> QCoro::Task<> {
                if (self)
                    co_await self->editorTabs().save(std::move(buffer), answers, thenClose);
            }(QPointer<WorkspaceFiles>(&workspace), buffer, answers, thenClose),
            "saving from a question");
    });
}

void FileAlertsView::carryOut(const WorkspaceFiles::Alert &alert,
                              FileAlertsPresentation::Answer answer) {
    using Answer = FileAlertsPresentation::Answer;
    // There is no default, so a compiler that warns about enum switches points out an answer added
    // without a route.
    switch (answer) {
    case Answer::nothing:
        return;
    case Answer::saveThenClose:
    case Answer::discardAndClose:
    case Answer::saveOverwriting:
    case Answer::saveSplittingHardLink:
    case Answer::saveDroppingAccessList:
        answerSave(alert, answer);
        return;
    case Answer::createFile:
    case Answer::createFolder:
    case Answer::remove:
    case Answer::replaceOnDrop:
    case Answer::keepBothOnDrop:
        answerEntries(alert, answer);
        return;
    }
}

// The answers about an unsaved buffer: save it (with what the question allowed), or close it.
void FileAlertsView::answerSave(const WorkspaceFiles::Alert &alert,
                                FileAlertsPresentation::Answer answer) {
    using Answer = FileAlertsPresentation::Answer;
    using Alert = WorkspaceFiles::Alert;
    switch (answer) {
    case Answer::saveThenClose:
        // The answer and the alert's kind must agree; get_if gives null for another kind and the
        // answer then does nothing. The same holds for the cases below.
        if (const auto *close = std::get_if<Alert::CloseUnsaved>(&alert.value))
            later([buffer = close->buffer](WorkspaceFiles &workspace) {
                workspace.editorTabs().closeEditorSaving(buffer);
            });
        return;
    case Answer::discardAndClose:
        // Closes within the click itself, without the delay of later.
        if (const auto *close = std::get_if<Alert::CloseUnsaved>(&alert.value))
            files_.editorTabs().closeEditorDiscarding(*close->buffer);
        return;
    case Answer::saveOverwriting:
        if (const auto *overwrite = std::get_if<Alert::Overwrite>(&alert.value)) {
            // Starts from the permissions the question already carried and adds one. If
            // splittingHardLink was set before, the next save goes out with both flags.
            auto answers = overwrite->answers;
            answers.overwriting = true;
            saveLater(overwrite->buffer, answers, overwrite->thenClose);
        }
        return;
    case Answer::saveSplittingHardLink:
        if (const auto *split = std::get_if<Alert::SplitHardLink>(&alert.value)) {
            auto answers = split->answers;
            answers.splittingHardLink = true;
            saveLater(split->buffer, answers, split->thenClose);
        }
        return;
    case Answer::saveDroppingAccessList:
        if (const auto *acl = std::get_if<Alert::DropAccessList>(&alert.value)) {
            auto answers = acl->answers;
            answers.droppingAccessList = true;
            saveLater(acl->buffer, answers, acl->thenClose);
        }
        return;
    default:
        return;
    }
}

// The answers that make, remove or drop entries.
void FileAlertsView::answerEntries(const WorkspaceFiles::Alert &alert,
                                   FileAlertsPresentation::Answer answer) {
    using Answer = FileAlertsPresentation::Answer;
    using Alert = WorkspaceFiles::Alert;
    switch (answer) {
    case Answer::createFile:
    case Answer::createFolder: {
        // Read now, not in the delayed action, because the field is deleted with the prompt.
        const std::string name = nameField_ ? nameField_->text().toStdString() : std::string();
        const bool isFile = answer == Answer::createFile;
        std::optional<FileLocation> folder;
        if (const auto *ask = std::get_if<Alert::NewFile>(&alert.value))
            folder = ask->folder;
        if (const auto *ask = std::get_if<Alert::NewFolder>(&alert.value))
            folder = ask->folder;
        if (!folder)
            return;
        later([name, isFile, folder](WorkspaceFiles &workspace) {
            detach(isFile ? workspace.operations().createFile(name, *folder)
                          : workspace.operations().createFolder(name, *folder),
                   "making an entry from a question");
        });
        return;
    }
    case Answer::remove:
        if (const auto *remove = std::get_if<Alert::Remove>(&alert.value)) {
            auto entries = remove->removal.entries;
            later([entries](WorkspaceFiles &workspace) {
                detach(workspace.operations().remove(entries), "removing from a question");
            });
        }
        return;
    case Answer::replaceOnDrop:
    case Answer::keepBothOnDrop:
        if (const auto *drop = std::get_if<Alert::ReplaceOnDrop>(&alert.value)) {
            const auto clash = drop->clash;
            // Only two answers reach this case, so anything but replaceOnDrop means keeping both.
            const auto choice =
                answer == Answer::replaceOnDrop ? DropChoice::replace : DropChoice::keepBoth;
            later([clash, choice](WorkspaceFiles &workspace) {
                detach(
                    [](QPointer<WorkspaceFiles> self, DropClash clash,
                       DropChoice choice) -> QCoro::Task<> {
                        if (!self)
                            co_return;
                        // The workspace can go during the wait, so self is tested again
                        // afterwards. With no path or several, nothing is revealed.
                        const auto paths =
                            co_await self->operations().answerDrop(std::move(clash), choice);
                        // One arrived item is selected once the tree shows it.
                        if (self && paths.size() == 1)
                            self->revealFolder(paths.front());
                    }(QPointer<WorkspaceFiles>(&workspace), clash, choice),
                    "dropping from a question");
            });
        }
        return;
    default:
        return;
    }
}

} // namespace corvane::ui
