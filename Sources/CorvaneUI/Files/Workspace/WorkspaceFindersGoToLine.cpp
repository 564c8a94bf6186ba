// The Go to Line field: when it shows, where the keyboard goes when it closes, and the line
// request it leaves for the front editor.
#include "CorvaneUI/Files/Workspace/WorkspaceFinders.h"

#include "CorvaneUI/Files/Editor/EditorTab.h"

namespace corvane::ui {

void WorkspaceFinders::showGoToLine() {
    const EditorTab *front = workspace_.frontTab();
    if (!front || !front->buffer())
        return;
    // Runs before the visibility check, so asking again while the field is open also brings a
    // previewed tab back to its text.
    workspace_.showSource(front->id);
    if (isGoToLineVisible()) {
        requestGoToLineFocus();
        return;
    }
    // Read only when the field opens, before it shows. A repeated call returns above, so the
    // field's own hold on the keyboard cannot overwrite the answer that cancelGoToLine uses.
    goToLineReturnsToEditor_ = workspace_.editorHoldsKeyboard();
    setGoToLineVisible(true);
}

void WorkspaceFinders::cancelGoToLine() {
    if (!isGoToLineVisible())
        return;
    setGoToLineVisible(false);
    if (!goToLineReturnsToEditor_) {
        workspace_.focusTerminal();
    } else {
        workspace_.focusEditor();
    }
}

void WorkspaceFinders::dismissGoToLine() {
    setGoToLineVisible(false);
}

void WorkspaceFinders::goTo(const core::TextLocation &location) {
    // Hidden before the front tab is looked up, so the field closes even when no text tab can take
    // the location.
    setGoToLineVisible(false);
    const EditorTab *front = workspace_.frontTab();
    if (!front || !front->buffer())
        return;
    requestLine(front->id, location);
    workspace_.focusEditor();
}

void WorkspaceFinders::lineShown(int serial) {
    // If request 4 was replaced by 5, a late lineShown(4) matches nothing and 5 stays pending.
    if (lineRequest_ && lineRequest_->serial == serial)
        dropLineRequest();
}

void WorkspaceFinders::setGoToLineVisible(bool visible) {
    assign(goToLineVisible_, visible, &WorkspaceFinders::isGoToLineVisibleChanged);
}

void WorkspaceFinders::requestGoToLineFocus() {
    assign(goToLineFocusRequest_, goToLineFocusRequest_ + 1,
           &WorkspaceFinders::goToLineFocusRequestChanged);
}

void WorkspaceFinders::setLineRequest(std::optional<LineRequest> request) {
    assign(lineRequest_, std::move(request), &WorkspaceFinders::lineRequestChanged);
}

void WorkspaceFinders::requestLine(Uuid tab, const core::TextLocation &location) {
    workspace_.showSource(tab);
    // The serial makes two requests for the same line of the same tab unequal. Dropping a request
    // does not reset it, so serials are not reused.
    lineSerial_ += 1;
    setLineRequest(LineRequest{location, tab, lineSerial_});
}

void WorkspaceFinders::dropLineRequestFor(Uuid tab) {
    if (lineRequest_ && lineRequest_->editor == tab)
        dropLineRequest();
}

} // namespace corvane::ui
