#pragma once

#include "CorvaneUI/Views/Overview/OverviewCardView.h"
#include "CorvaneUI/WindowModel/OverviewCardSize.h"
#include "CorvaneUI/WindowModel/WindowOverviewCards.h"

#include <QObject>

#include <functional>
#include <optional>

namespace corvane::ui {

class AppModel;
class OverviewGridView;

// Keeps a window's overview grid drawn from its model's cards and card size, hands chosen cards
// and size changes to the model, and has the overview reader read for the window while the grid
// is on screen.
class OverviewBinding : public QObject {
public:
    OverviewBinding(AppModel &app, OverviewGridView &view);
    ~OverviewBinding() override;
    // The window's overview grid, drawn from its model for as long as the grid lives.
    static OverviewGridView *makeView(AppModel &app);

    // A card as drawn at a size: `copyWords` gives the line shown while a remote computer's
    // transcript is still to be copied here.
    static OverviewCardPresentation
    presentation(const OverviewCard &card, OverviewCardSize size, Date now,
                 const std::function<std::string(const MachineID &)> &copyWords);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void wire();
    void setReading(bool reading);

    QPointer<AppModel> app_;
    OverviewGridView &view_;
    bool reading_ = false;
    // Whether the grid went out of sight and stopped following the window until it shows.
    bool isIdle_ = false;
};

} // namespace corvane::ui
