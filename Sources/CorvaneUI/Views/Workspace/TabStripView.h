#pragma once

#include "CorvaneUI/Views/Sidebar/OpenSessionTab.h"
#include "CorvaneUI/Views/Sidebar/SessionActionsMenu.h"

#include "model/SessionKey.h"

#include <QScrollArea>

#include <optional>
#include <unordered_map>

class QHBoxLayout;
class QPropertyAnimation;

namespace corvane::ui {

class SessionTabView;

// The row of tabs above the session in front: every open session of the application, in the
// shared open list's order, scrolling sideways without scroll bars and keeping the window's own
// session in sight.
class TabStripView : public QScrollArea {
public:
    static constexpr int height = 28;

    // The tabs are built from `facets` and open `menu`.
    TabStripView(const OpenSessionTab::Facets &facets, OpenSessionTab::Menu menu,
                 QWidget *parent = nullptr);

    // Handed to every tab for its context menu.
    void setMenuOptions(SessionActionsMenu::Options options);

    SessionTabView *tab(const SessionKey &key) const;
    // Where the last reveal scrolls the row to (it gets there in a short ease-out).
    int scrollTarget() const { return target_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render();
    // Scrolls only as far as needed for the key's tab to show; nothing for none or no tab.
    void reveal(const std::optional<SessionKey> &key);

    OpenSessionTab::Facets facets_;
    OpenSessionTab::Menu menu_;
    QWidget *row_;
    QHBoxLayout *layout_;
    std::unordered_map<SessionKey, SessionTabView *> tabs_;
    std::optional<SessionKey> revealed_;
    QPropertyAnimation *scrolling_;
    int target_ = 0;
    SessionActionsMenu::Options menuOptions_;
};

} // namespace corvane::ui
