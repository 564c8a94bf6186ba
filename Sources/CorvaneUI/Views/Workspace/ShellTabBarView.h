#pragma once

#include "CorvaneUI/Views/Common/SessionTexts.h"

#include "model/ExecutionID.h"
#include "model/SessionKey.h"

#include <QWidget>

#include <optional>
#include <vector>

class QHBoxLayout;
class QScrollArea;
class QToolButton;

namespace corvane::ui {

class ShellActions;
class ShellTabView;
class WindowLayout;

// The bar over the shell pane: one tab per shell beside the session and the new-terminal button
// after them, scrolling sideways in the room they have, then the placement toggle and the hide
// button at the far end. The row scrolls by the wheel, and to show the front tab whole when the
// front shell changes and when the row is given another width.
class ShellTabBarView : public QWidget {
public:
    static constexpr int height = 26;

    // The tabs' help is worded from `texts`; `layout` tells where the pane stands, and the
    // buttons go to `actions`.
    ShellTabBarView(SessionTexts::Sources texts, ShellActions &actions, const WindowLayout &layout,
                    QWidget *parent = nullptr);

    // Shows the shells filed under `owner`, painted in `theme`.
    void setOwner(const SessionKey &owner);

    std::vector<ShellTabView *> tabs() const { return tabs_; }
    QToolButton *newButton() const { return new_; }
    QToolButton *placementButton() const { return placement_; }
    QToolButton *hideButton() const { return hide_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void render();
    void revealFront();

    SessionTexts::Sources texts_;
    ShellActions &actions_;
    const WindowLayout &layout_;
    std::optional<SessionKey> owner_;
    QScrollArea *scroll_;
    QHBoxLayout *tabRow_;
    std::vector<ShellTabView *> tabs_;
    QToolButton *new_;
    QToolButton *placement_;
    QToolButton *hide_;
    QObject *live_ = nullptr;
    // The front shell last brought into view.
    std::optional<ExecutionID> revealed_;
};

} // namespace corvane::ui
