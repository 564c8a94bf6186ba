#pragma once

#include "CorvaneUI/Views/Overview/OverviewCardView.h"
#include "CorvaneUI/WindowModel/OverviewCardSize.h"
#include "CorvaneUI/WindowModel/WindowOverviewCards.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

namespace corvane {
class WallClock;
} // namespace corvane

namespace corvane::ui {

class OpenSessions;
class OverviewGridView;
class WindowLayout;
class WindowOverview;

// Keeps a window's overview grid drawn from its model's cards and card size, hands chosen cards
// and size changes to the model, and has the overview reader read for the window while the grid
// is on screen. Once the window's facets are gone it does nothing.
class OverviewBinding : public QObject {
public:
    // The window's parts the grid reads and hands gestures to: the card size, and the overview
    // it leaves.
    struct Facets {
        WindowLayout &layout;
        WindowOverview &overview;
    };
    // What the grid reads besides the facets: the clock its cards' times are told by, and the
    // open sessions a chosen card is found among. Both outlive every window.
    struct Services {
        const WallClock *clock = nullptr;
        const OpenSessions *openSessions = nullptr;
    };
    // What the grid asks of the window as a whole: its cards (read from the runner, the reader
    // and the tabs), the choice of one (a plain click on the session's tab), and the reader's
    // reading for the window, started and stopped once each.
    struct WindowActions {
        std::function<std::vector<OverviewCard>()> cards;
        std::function<void(const SessionSummary &)> open;
        std::function<void(bool reading)> read;
    };

    OverviewBinding(const Facets &facets, const Services &services, WindowActions window,
                    OverviewGridView &view);
    ~OverviewBinding() override;
    // The window's overview grid, drawn from its facets for as long as the grid lives.
    static OverviewGridView *makeView(const Facets &facets, const Services &services,
                                      WindowActions window);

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
    // Whether the window's facets still live; they go with its model.
    bool facetsLive() const;

    Services services_;
    QPointer<WindowLayout> layout_;
    QPointer<WindowOverview> overview_;
    WindowActions window_;
    OverviewGridView &view_;
    bool reading_ = false;
    // Whether the grid went out of sight and stopped following the window until it shows.
    bool isIdle_ = false;
};

} // namespace corvane::ui
