// The Go to Line field: when it shows, where the keyboard goes when it closes, and the line
// request it leaves for the front editor.
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"

namespace corvane::ui {

void WorkspaceFiles::showGoToLine() {
    const Editor *front = frontEditor();
    if (!front || !front->buffer())
        return;
    showSource(front->id);
    if (isGoToLineVisible()) {
        requestGoToLineFocus();
        return;
    }
    goToLineReturnsToEditor = editorHoldsKeyboard();
    setGoToLineVisible(true);
}

void WorkspaceFiles::cancelGoToLine() {
    if (!isGoToLineVisible())
        return;
    setGoToLineVisible(false);
    if (!goToLineReturnsToEditor) {
        if (onFocusTerminal)
            onFocusTerminal();
    } else {
        setWantsEditorFocus(true);
    }
}

void WorkspaceFiles::dismissGoToLine() {
    setGoToLineVisible(false);
}

void WorkspaceFiles::goTo(const core::TextLocation &location) {
    setGoToLineVisible(false);
    const Editor *front = frontEditor();
    if (!front || !front->buffer())
        return;
    requestLine(front->id, location);
    setWantsEditorFocus(true);
}

void WorkspaceFiles::lineShown(int serial) {
    if (lineRequest_ && lineRequest_->serial == serial)
        dropLineRequest();
}

} // namespace corvane::ui
