#pragma once

#include "CorvaneUI/Views/Common/MenuBarPresentation.h"

#include <QObject>

#include <functional>
#include <map>
#include <string>

class QAction;
class QMenu;
class QMenuBar;

namespace corvane::ui {

// Builds a window's menus once from the presentation and re-applies titles, enabled states and
// shortcuts on every change. A chosen item hands its command id to `onCommand`, which reads the
// window's model again at that moment.
class MenuBarController : public QObject {
public:
    MenuBarController(QMenuBar *bar, QObject *parent = nullptr);

    std::function<void(const std::string &id)> onCommand;
    // Adds what the window model does not hold (its undo manager's offer, its theme library)
    // to the context of every apply.
    std::function<void(MenuBarContext &)> complete;
    // Fills a dynamic submenu (by its id) each time it is about to open.
    std::function<void(const std::string &id, QMenu &)> fillSubmenu;

    void apply(const MenuBarContext &context);
    // The action of a command, for tests and for the window's own shortcut handling.
    QAction *action(const std::string &id) const;
    // The action that holds a window shortcut of the table now (by the shortcut's name).
    QAction *actionWithShortcut(std::string_view shortcut) const;

private:
    void build(const std::vector<MenuSpec> &menus);
    void addItems(QMenu *menu, const std::vector<MenuItemSpec> &items);
    void update(const std::vector<MenuItemSpec> &items);

    QMenuBar *bar_;
    std::map<std::string, QAction *> actions_;
    std::map<std::string, QMenu *> submenus_;
    bool built_ = false;
};

} // namespace corvane::ui
