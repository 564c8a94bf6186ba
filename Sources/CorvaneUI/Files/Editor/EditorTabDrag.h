#pragma once

#include "CorvaneUI/Files/Editor/EditorTab.h"

class QMimeData;

namespace corvane::ui {

// What dragging an editor tab out of the tab bar carries: a file of this computer as its file
// URL, so that the file manager and other applications receive the file itself; a file of
// another computer as its path there, without a trailing "/", as plain text (its computer is
// not carried).
struct EditorTabDrag {
    EditorTabDrag() = delete;

    // The caller owns the data.
    static QMimeData *mimeData(const EditorTab &tab);
};

} // namespace corvane::ui
