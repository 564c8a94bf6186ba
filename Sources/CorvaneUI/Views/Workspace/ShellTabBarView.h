#pragma once

#include "model/SessionKey.h"

#include <QWidget>

#include <optional>
#include <vector>

class QHBoxLayout;
class QToolButton;

namespace corvane::ui {

class AppModel;
class ShellTabView;

// The bar over the shell pane: one tab per shell beside the session, the new-terminal button
// after them, then the placement toggle and the hide button at the far end.
class ShellTabBarView : public QWidget {
public:
    static constexpr int height = 26;

    explicit ShellTabBarView(AppModel &app, QWidget *parent = nullptr);

    // Shows the shells filed under `owner`, painted in `theme`.
    void setOwner(const SessionKey &owner);

    std::vector<ShellTabView *> tabs() const { return tabs_; }
    QToolButton *newButton() const { return new_; }
    QToolButton *placementButton() const { return placement_; }
    QToolButton *hideButton() const { return hide_; }

private:
    void render();

    AppModel &app_;
    std::optional<SessionKey> owner_;
    QHBoxLayout *tabRow_;
    std::vector<ShellTabView *> tabs_;
    QToolButton *new_;
    QToolButton *placement_;
    QToolButton *hide_;
    QObject *live_ = nullptr;
};

} // namespace corvane::ui
