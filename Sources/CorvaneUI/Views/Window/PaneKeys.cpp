/*
 * Gives each listed action that has an editor key a QShortcut owned by the pane, which sends the
 * binding's command to whatever handler the window has when the key is pressed.
 */
#include "CorvaneUI/Views/Window/PaneKeys.h"

#include "CorvaneUI/Kit/Shortcuts.h"
#include "CorvaneUI/Views/Window/MainWindow.h"

#include <QShortcut>

namespace corvane::ui {

void PaneKeys::bind(QWidget &pane, MainWindow &window, const std::vector<Binding> &keys) {
    for (const Binding &key : keys) {
        const std::optional<QKeySequence> sequence =
            Shortcuts::sequence(key.action, Shortcuts::Context::editor);
        // An action without an editor key is skipped, and the remaining bindings are still made.
        if (!sequence)
            continue;
        auto *shortcut = new QShortcut(*sequence, &pane);
        // Active only while the pane or a widget inside it has the focus; Qt's default context
        // would claim the key across the whole window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, &pane, [&window, command = key.command] {
            if (window.onCommand)
                window.onCommand(command);
        });
    }
}

} // namespace corvane::ui
