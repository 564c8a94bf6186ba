/*
 * Builds the menu bar once from the presented specs, then brings the same actions up to date on
 * every apply. Building records actions and submenus by item id, and updating finds them again
 * through those ids, so an id has to stay the same from one apply to the next. Triggered items
 * leave through onCommand with their id.
 */
#include "CorvaneUI/Views/Window/MenuBarController.h"

#include "CorvaneUI/Kit/QtText.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace corvane::ui {

MenuBarController::MenuBarController(QMenuBar *bar, QObject *parent) : QObject(parent), bar_(bar) {}

void MenuBarController::apply(const MenuBarContext &given) {
    // Completed on a copy, so the caller's context stays as it was given.
    MenuBarContext context = given;
    if (complete)
        complete(context);
    const auto menus = MenuBarPresentation::present(context);
    if (!built_) {
        build(menus);
        built_ = true;
    }
    // Needed after the first build too: building sets titles but no shortcuts, enabled states or
    // visibility.
    for (const auto &menu : menus)
        update(menu.items);
}

QAction *MenuBarController::action(const std::string &id) const {
    const auto found = actions_.find(id);
    return found == actions_.end() ? nullptr : found->second;
}

QAction *MenuBarController::actionWithShortcut(std::string_view shortcut) const {
    const auto keys = Shortcuts::sequence(shortcut);
    if (!keys)
        return nullptr;
    // The live shortcut, since the close key moves between two items with the keyboard.
    for (const auto &[id, action] : actions_)
        if (action->shortcut() == *keys)
            return action;
    return nullptr;
}

void MenuBarController::build(const std::vector<MenuSpec> &menus) {
    for (const auto &spec : menus) {
        QMenu *menu = bar_->addMenu(toQString(spec.title));
        addItems(menu, spec.items);
    }
}

void MenuBarController::addItems(QMenu *menu, const std::vector<MenuItemSpec> &items) {
    menu->setToolTipsVisible(true);
    for (const auto &item : items) {
        if (item.isDivider) {
            menu->addSeparator();
            continue;
        }
        if (item.isDynamicSubmenu) {
            QMenu *sub = menu->addMenu(toQString(item.title));
            submenus_[item.id] = sub;
            const std::string id = item.id;
            // Emptied and refilled at each opening, so the entries are those of that moment. The
            // id is captured by value because the specs are gone once apply returns.
            connect(sub, &QMenu::aboutToShow, this, [this, sub, id] {
                sub->clear();
                if (fillSubmenu)
                    fillSubmenu(id, *sub);
            });
            continue;
        }
        if (!item.submenu.empty()) {
            QMenu *sub = menu->addMenu(toQString(item.title));
            submenus_[item.id] = sub;
            addItems(sub, item.submenu);
            continue;
        }
        QAction *action = menu->addAction(toQString(item.title));
        // Window-wide, so that the key works wherever the keyboard is in the window; the
        // terminal lets every Ctrl+Shift key through to here.
        action->setShortcutContext(Qt::WindowShortcut);
        const std::string id = item.id;
        connect(action, &QAction::triggered, this, [this, id] {
            if (onCommand)
                onCommand(id);
        });
        actions_[id] = action;
    }
}

void MenuBarController::update(const std::vector<MenuItemSpec> &items) {
    for (const auto &item : items) {
        if (item.isDivider)
            continue;
        if (!item.submenu.empty() || item.isDynamicSubmenu) {
            // Indexing leaves a null entry for an id that was not built as a submenu, hence the
            // check.
            if (QMenu *sub = submenus_[item.id]) {
                sub->setEnabled(item.enabled);
                sub->menuAction()->setVisible(item.visible);
            }
            // Nested items are updated even under a disabled or hidden submenu, so their state is
            // current when it comes back.
            update(item.submenu);
            continue;
        }
        QAction *action = actions_[item.id];
        // An item first presented after the build has no action and is passed over.
        if (!action)
            continue;
        action->setText(toQString(item.title));
        action->setEnabled(item.enabled);
        action->setVisible(item.visible);
        action->setToolTip(toQString(item.help));
        const auto keys = item.shortcut.empty()
                              ? std::nullopt
                              : Shortcuts::sequence(item.shortcut, item.shortcutContext);
        // An empty sequence takes away the key set by an earlier apply, so a shortcut that moves
        // to another item does not stay on both.
        action->setShortcut(keys.value_or(QKeySequence()));
    }
}

} // namespace corvane::ui
