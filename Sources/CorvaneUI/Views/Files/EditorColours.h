#pragma once

#include "CorvaneUI/Files/Editor/EditorPalette.h"

#include <QPalette>

namespace corvane::ui::EditorColours {

// The Qt palette of the editor's surfaces (its text, the Markdown preview, the page shown while a
// file is read), made from the editor's colours over `from`: the ground and the text, the
// selection, and the shades a style draws a frame and a scroll bar with, so that none of the
// window's own colours shows inside the editor.
QPalette palette(const EditorPalette &colours, QPalette from);

} // namespace corvane::ui::EditorColours
