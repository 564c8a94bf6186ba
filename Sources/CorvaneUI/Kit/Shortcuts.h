#pragma once

#include <QKeySequence>

class QKeyEvent;

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::ui::Shortcuts {

// Where a shortcut applies: anywhere in a window, only while an editor or text field holds
// the keyboard (where it wins over the window's), only inside a panel's search field (the
// switcher's), whose keys are named here so that its hints read as the keys do, or only while
// the file panel's tree holds the keyboard. Panel and tree keys never leave their view: a
// terminal still gets Return, Tab and Backspace, Ctrl+Shift+Backspace too.
enum class Context { window, editor, panel, fileTree };

struct Shortcut {
    std::string_view action;
    QKeySequence sequence;
    Context context;
};

// Every shortcut of the application, the one place a key is given to an action.
const std::vector<Shortcut> &table();

// The window shortcut a key press stands for: by the key Qt reports, and for the number row and
// the symbol keys also by the key's place on the keyboard (X11 key code), since the character
// Shift makes of them differs by layout (Ctrl+Shift+= reports "+" on a US keyboard). Absent for a
// key outside the table: only such keys belong to the program in a terminal.
std::optional<std::string_view> windowAction(Qt::KeyboardModifiers modifiers, int key,
                                             quint32 nativeScanCode);
// The unshifted key at an X11 key code of the number row or the symbol keys; none elsewhere.
std::optional<Qt::Key> keyAtPosition(quint32 nativeScanCode);

std::optional<QKeySequence> sequence(std::string_view action, Context context = Context::window);
// Whether a key press is the action's shortcut in that context.
bool matches(const QKeyEvent &event, std::string_view action, Context context);
// The shortcut as the user reads it ("Ctrl+Shift+W"); empty for an action without one.
std::string displayText(std::string_view action, Context context = Context::window);
// "Close Session View (Ctrl+Shift+W)"; the label alone for an action without a shortcut.
std::string labelled(std::string_view label, std::string_view action,
                     Context context = Context::window);

} // namespace corvane::ui::Shortcuts
