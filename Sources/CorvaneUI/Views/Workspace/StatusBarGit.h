#pragma once

#include <QObject>

namespace corvane {
class WallClock;
} // namespace corvane

namespace corvane::ui {

class FrontGit;
class StatusBarView;
class WindowMachines;
class WindowTabs;

// Keeps the status bar's git item on the window model's git state of the front session, and
// asks for a fresh look whenever the window becomes the key window. Lives as long as the bar.
class StatusBarGit : public QObject {
public:
    // The window's parts the item reads: the open session, its git state, the badge of its
    // computer, and the clock that ages a kept reading.
    struct Facets {
        const WallClock &clock;
        const WindowTabs &tabs;
        FrontGit &frontGit;
        const WindowMachines &machines;
    };
    static StatusBarGit *attach(StatusBarView &bar, const Facets &facets);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    StatusBarGit(StatusBarView &bar, const Facets &facets);
    void render();

    StatusBarView &bar_;
    Facets facets_;
};

} // namespace corvane::ui
