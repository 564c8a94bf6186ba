#pragma once

#include <QDir>

namespace corvane::ui {

// Pictures of the editor's tab strip: the front tab, tabs with unsaved edits, tabs whose names
// clash, the pointer over a tab and files dragged over one. False when one could not be written.
bool editorTabShots(const QDir &folder);

} // namespace corvane::ui
