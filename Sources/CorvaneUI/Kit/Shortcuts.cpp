/*
 * Finds actions by key press and key sequences by action, all from one static table. windowAction
 * reduces a press to the modifiers that count, searches with the reported key, then with the US
 * key at the same physical place. sequence goes the other way, and matches, displayText and
 * labelled build on it. Lookups are linear and return the first entry that fits, so a window
 * sequence, and a pair of action and context, must each occur only once in the table.
 */
#include "CorvaneUI/Kit/Shortcuts.h"

#include "CorvaneUI/Kit/QtText.h"

#include <QKeyEvent>

namespace corvane::ui {

namespace {

// One combination makes a sequence whose count() is 1, which windowActionFor and matches both
// require.
QKeySequence keys(QKeyCombination combination) {
    return QKeySequence(combination);
}

// Only these modifiers make a shortcut; the keypad flag and AltGr's group switch do not.
constexpr Qt::KeyboardModifiers shortcutModifiers =
    Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;

// Entries of other contexts are passed over: Ctrl+Shift+W gives closeSessionView here, although
// closeFile holds the same keys for the editor. The count is checked before the first element is
// compared, since a single key press cannot complete a sequence of several.
std::optional<std::string_view> windowActionFor(QKeyCombination combination) {
    for (const Shortcuts::Shortcut &shortcut : Shortcuts::table())
        if (shortcut.context == Shortcuts::Context::window && shortcut.sequence.count() == 1 &&
            shortcut.sequence[0] == combination)
            return shortcut.action;
    return std::nullopt;
}

} // namespace

const std::vector<Shortcuts::Shortcut> &Shortcuts::table() {
    using Qt::Key;
    // Built on the first call and shared from then on. The actions are views of string literals,
    // so a view handed out by a lookup stays valid for as long as the program runs.
    static const std::vector<Shortcut> shortcuts{
        {"closeSessionView", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_W), Context::window},
        {"closeFile", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_W), Context::editor},
        {"settings", keys(Qt::CTRL | Qt::Key_Comma), Context::window},
        {"quit", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Q), Context::window},
        {"findNext", keys(QKeyCombination(Qt::Key_F3)), Context::window},
        {"findPrevious", keys(Qt::SHIFT | Qt::Key_F3), Context::window},
        {"undo", keys(Qt::CTRL | Qt::Key_Z), Context::editor},
        {"redo", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), Context::editor},
        {"save", keys(Qt::CTRL | Qt::Key_S), Context::editor},
        {"find", keys(Qt::CTRL | Qt::Key_F), Context::editor},
        // The menu bar. A command shortcut that would land on a sequence another one already
        // holds moves to Ctrl+Shift+Alt; where that is taken too, it gets a nearby letter. The
        // symbol keys (\, ], [, .) are matched by key, as the digits are: with Shift a US
        // keyboard reports "|", "}", "{" and ">".
        {"newSession", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_N), Context::window},
        {"newFile", keys(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_N), Context::window},
        {"openFile", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_P), Context::window},
        {"saveFile", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_S), Context::window},
        {"findInFile", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_F), Context::window},
        {"findAndReplace", keys(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_F), Context::window},
        {"useSelectionForFind", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_E), Context::window},
        {"goToLine", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_L), Context::window},
        {"toggleOverview", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Backslash), Context::window},
        {"toggleSidebar", keys(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_B), Context::window},
        {"toggleFilePanel", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_B), Context::window},
        {"toggleHiddenFiles", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Period), Context::window},
        {"togglePreview", keys(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_V), Context::window},
        {"switchEditorAndTerminal", keys(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_E),
         Context::window},
        {"revealInFilePanel", keys(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_J), Context::window},
        {"toggleShells", keys(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_T), Context::window},
        {"newShell", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_T), Context::window},
        // By key: Shift makes "+" of "=" on many layouts, and the key is what the user presses.
        {"biggerText", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Equal), Context::window},
        {"smallerText", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Minus), Context::window},
        {"defaultTextSize", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_0), Context::window},
        {"sessionSwitcher", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_K), Context::window},
        {"recent1", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_1), Context::window},
        {"recent2", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_2), Context::window},
        {"recent3", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_3), Context::window},
        {"recent4", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_4), Context::window},
        {"recent5", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_5), Context::window},
        {"recent6", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_6), Context::window},
        {"recent7", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_7), Context::window},
        {"recent8", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_8), Context::window},
        {"recent9", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_9), Context::window},
        {"switcherOpen", keys(QKeyCombination(Qt::Key_Return)), Context::panel},
        {"switcherAlternate", keys(Qt::ALT | Qt::Key_Return), Context::panel},
        {"switcherComplete", keys(QKeyCombination(Qt::Key_Tab)), Context::panel},
        {"switcherAllFolders", keys(QKeyCombination(Qt::Key_Backspace)), Context::panel},
        {"switcherClose", keys(QKeyCombination(Qt::Key_Escape)), Context::panel},
        // The file tree's Move to Trash (Delete… on another computer), on its menu and its key.
        {"removeFile", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Backspace), Context::fileTree},
        {"closeWindow", keys(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_W), Context::window},
        {"clearScrollback", keys(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_K), Context::window},
        {"nextSession", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketRight), Context::window},
        {"previousSession", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketLeft), Context::window},
        {"nextWaitingSession", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_J), Context::window},
        {"openInNewWindow", keys(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_O), Context::window},
        {"togglePin", keys(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_P), Context::window},
        {"arrangeInGrid", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_G), Context::window},
        // The Edit menu's clipboard items act on the terminal or the field that has the
        // keyboard; fields keep their own Ctrl+X, Ctrl+C, Ctrl+V and Ctrl+A besides.
        {"cut", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_X), Context::window},
        {"copy", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_C), Context::window},
        {"paste", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_V), Context::window},
        {"selectAll", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_A), Context::window},
    };
    return shortcuts;
}

// Takes no account of modifiers or of the active layout; windowAction uses the answer as a second
// guess at the key. Letter keys give nothing here, so they are matched by the reported key alone.
std::optional<Qt::Key> Shortcuts::keyAtPosition(quint32 nativeScanCode) {
    // The key codes of a PC keyboard's number row and symbol keys (evdev code + 8), the same on
    // every layout; the keys are those of the US layout, the one the table is written for.
    switch (nativeScanCode) {
    case 19:
        return Qt::Key_0;
    case 20:
        return Qt::Key_Minus;
    case 21:
        return Qt::Key_Equal;
    case 34:
        return Qt::Key_BracketLeft;
    case 35:
        return Qt::Key_BracketRight;
    case 47:
        return Qt::Key_Semicolon;
    case 48:
        return Qt::Key_Apostrophe;
    case 49:
        return Qt::Key_QuoteLeft;
    case 51:
        return Qt::Key_Backslash;
    case 59:
        return Qt::Key_Comma;
    case 60:
        return Qt::Key_Period;
    case 61:
        return Qt::Key_Slash;
    // Not yet a miss: the digits 1 to 9 are handled as a range below the switch.
    default:
        break;
    }
    // The digits 1 to 9 run in step with the key codes: 10 gives Key_1, and 12 gives Key_1 + 2,
    // which is Key_3. Code 19 needs its own case because 0 comes after 9 on the keyboard but
    // before 1 in Qt's key values. The lower bound also keeps the unsigned subtraction from
    // wrapping.
    if (nativeScanCode >= 10 && nativeScanCode <= 18)
        return static_cast<Qt::Key>(Qt::Key_1 + (nativeScanCode - 10));
    return std::nullopt;
}

std::optional<std::string_view> Shortcuts::windowAction(Qt::KeyboardModifiers modifiers, int key,
                                                        quint32 nativeScanCode) {
    // The search compares modifiers exactly, so flags that make no shortcut have to go first:
    // Ctrl+Shift+Minus from the keypad also carries KeypadModifier and still finds smallerText.
    const Qt::KeyboardModifiers used = modifiers & shortcutModifiers;
    // The reported key has precedence. The position is tried only when this finds nothing, so a
    // key that already stands for a shortcut on the user's layout is not taken for the US key in
    // its place.
    if (const auto byKey = windowActionFor(QKeyCombination(used, static_cast<Qt::Key>(key))))
        return byKey;
    // On a US keyboard Ctrl+Shift+= arrives as Key_Plus with code 21: the first search fails, code
    // 21 gives Key_Equal, and the second search returns biggerText.
    if (const auto placed = keyAtPosition(nativeScanCode))
        return windowActionFor(QKeyCombination(used, *placed));
    return std::nullopt;
}

// Action and context must both fit: closeFile asked for with the default window context gives
// nothing, because the table has it for the editor only.
std::optional<QKeySequence> Shortcuts::sequence(std::string_view action, Context context) {
    for (const Shortcut &shortcut : table())
        if (shortcut.action == action && shortcut.context == context)
            return shortcut.sequence;
    return std::nullopt;
}

// Compares the reported key alone, without windowAction's second search by position.
bool Shortcuts::matches(const QKeyEvent &event, std::string_view action, Context context) {
    const auto found = sequence(action, context);
    // An action missing from the context is simply no match, tested before the optional is read.
    // Modifiers must agree exactly once masked: Ctrl+Shift+S is not the editor's save, which is
    // Ctrl+S.
    return found && found->count() == 1 &&
           (*found)[0] == QKeyCombination(event.modifiers() & shortcutModifiers,
                                          static_cast<Qt::Key>(event.key()));
}

std::string Shortcuts::displayText(std::string_view action, Context context) {
    const auto found = sequence(action, context);
    // PortableText keeps the key names the same on every platform and in every language, where
    // NativeText would follow the system.
    return found ? toStdString(found->toString(QKeySequence::PortableText)) : std::string();
}

std::string Shortcuts::labelled(std::string_view label, std::string_view action, Context context) {
    const std::string keysText = displayText(action, context);
    // Empty when the action has no entry in this context; returning early keeps a bare pair of
    // brackets out of the label.
    if (keysText.empty())
        return std::string(label);
    return std::string(label) + " (" + keysText + ")";
}
} // namespace corvane::ui
