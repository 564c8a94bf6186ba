/*
 * Copies the visible part of a screen into a frame and works out where the cursor falls in it.
 */
#include "CorvaneUI/Views/Terminal/TerminalFrame.h"

#include "CorvaneUI/Terminal/TerminalSelection.h"

namespace corvane::ui {

void TerminalFrame::capture(const VtScreen &screen, std::size_t top) {
    rows.clear();
    for (int r = 0; r < screen.rows(); ++r) {
        const std::size_t index = top + static_cast<std::size_t>(r);
        // Near the end of the lines the frame may hold fewer rows than the screen.
        if (index >= screen.lineCount())
            break;
        rows.push_back(screen.line(index));
    }
    firstLine = TerminalSelection::absoluteLine(screen, top);
    columns = screen.columns();
    palette = screen.palette();
    reversed = screen.reverseVideo();
    cursor = screen.cursor();
    const std::size_t cursorIndex =
        screen.scrollback().size() + static_cast<std::size_t>(cursor.row);
    cursorRow = cursor.visible && cursorIndex >= top && cursorIndex < top + rows.size()
                    ? static_cast<int>(cursorIndex - top)
                    : -1;
}

} // namespace corvane::ui
