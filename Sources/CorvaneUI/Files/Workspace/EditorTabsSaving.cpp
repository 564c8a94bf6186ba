// Saving, reverting and comparing: a save's result becomes the next question, a failure alert,
// the tab's closing, or nothing.
#include "CorvaneUI/Files/Workspace/EditorTabs.h"

#include "CorvaneUI/Files/FileServices.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Presentation/MachineWording.h"

namespace corvane::ui {

QCoro::Task<bool> EditorTabs::save(bool overwriting, bool splittingHardLink) {
    const Editor *front = frontEditor();
    if (!front || !front->buffer())
        co_return false;
    // The shared pointer keeps the buffer alive while the save is suspended, even if its tab
    // closes meanwhile.
    std::shared_ptr<EditorBuffer> buffer = front->buffer()->shared_from_this();
    const SaveAnswers answers{overwriting, splittingHardLink, false};
    const bool saved = co_await save(std::move(buffer), answers, false);
    co_return saved;
}

// The buffer must not be null. It is taken by value so that the coroutine owns it across both
// waits, while the tabs themselves are only watched through a QPointer.
QCoro::Task<bool> EditorTabs::save(std::shared_ptr<EditorBuffer> buffer, SaveAnswers answers,
                                   bool thenClose) {
    QPointer<EditorTabs> self(this);
    co_await buffer->saveSettled();
    const EditorBuffer::SaveResult result = co_await buffer->save(answers);
    // The tabs may be destroyed during the save. The outcome is still reported, but no member may
    // be touched from here on.
    if (!self)
        co_return result.kind == EditorBuffer::SaveResult::Kind::saved;
    using Kind = EditorBuffer::SaveResult::Kind;
    switch (result.kind) {
    case Kind::saved:
        // The tab is looked up by its buffer only now, because it may have closed or changed
        // groups during the wait. Finding none still counts as saved.
        if (thenClose)
            if (auto found = tab(*buffer))
                removeTab(found->second, found->first, false);
        co_return true;
    // Each question carries the buffer, the wish to close and the answers given so far, so a
    // repeated save can add one answer without losing the others. This call itself ends with
    // false.
    case Kind::needsOverwriteConfirmation:
        ask(Alert{Alert::Overwrite{buffer, thenClose, answers}});
        break;
    case Kind::needsHardLinkConfirmation:
        ask(Alert{Alert::SplitHardLink{buffer, result.linkCount, thenClose, answers}});
        break;
    case Kind::needsACLConfirmation:
        ask(Alert{Alert::DropAccessList{buffer, thenClose, answers}});
        break;
    case Kind::failed:
        if (buffer->machine())
            ask(Alert{
                Alert::FailedOnMachine{*result.error, MachineWording::saveRefusedRecovery()}});
        else
            ask(Alert{Alert::Failed{*result.error}});
        break;
    // These outcomes raise no alert; the caller only learns that nothing was saved.
    case Kind::unreachable:
    case Kind::notEditable:
    case Kind::unknown:
        break;
    }
    co_return false;
}

void EditorTabs::closeEditorSaving(std::shared_ptr<EditorBuffer> buffer) {
    // The result can be dropped because save itself closes the tab or raises the alert.
    ui::detach(discardResult(save(std::move(buffer), SaveAnswers{}, true)), "saving then closing");
}

QCoro::Task<> EditorTabs::discardResult(QCoro::Task<bool> task) {
    co_await std::move(task);
}

QCoro::Task<> EditorTabs::revertToSaved() {
    const Editor *front = frontEditor();
    if (!front || !front->buffer())
        co_return;
    std::shared_ptr<EditorBuffer> buffer = front->buffer()->shared_from_this();
    co_await buffer->reloadFromDisk();
}

void EditorTabs::compare(std::shared_ptr<EditorBuffer> buffer) {
    // The conflict is a reference into the buffer, so it is checked before the pointer is moved
    // on. A deleted file leaves no disk version to compare with.
    const auto &conflict = buffer->conflict();
    if (conflict && !conflict->isDeleted())
        setComparing(std::move(buffer));
}

void EditorTabs::setComparing(std::shared_ptr<EditorBuffer> buffer) {
    assignAlways(comparing_, std::move(buffer), &EditorTabs::comparingChanged);
}

} // namespace corvane::ui
