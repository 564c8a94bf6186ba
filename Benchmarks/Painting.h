#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <benchmark/benchmark.h>

namespace corvane::benchmarks {

// Counts the paint events a widget (a view's viewport) receives.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// How long a benchmark waits for an expose or a paint before it fails: far beyond any figure.
inline constexpr int paintWaitMs = 10000;

// Runs the event loop, sleeping while it has nothing to do, until `done` holds; false when
// `paintWaitMs` passed first. (QTest's waits sleep 10 ms between their looks, more than the
// figures measured.)
template <class Done> bool runEventsUntil(Done done) {
    QElapsedTimer waited;
    waited.start();
    // Wakes the loop now and then to look at the clock.
    QTimer heartbeat;
    heartbeat.start(50);
    while (!done()) {
        if (waited.elapsed() > paintWaitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Shows the window and waits until the platform has exposed it: before that, repaint() and
// update() paint nothing. Fails the benchmark (false) when no expose came.
inline bool showExposed(benchmark::State &state, QWidget &window) {
    window.show();
    if (runEventsUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }))
        return true;
    state.SkipWithError("the window was never exposed, so nothing would paint");
    return false;
}

// Runs the event loop until the counter has seen more than `before` paints. Fails the
// benchmark (false) when none came.
inline bool untilPainted(benchmark::State &state, const PaintCounter &counter, int before) {
    if (runEventsUntil([&] { return counter.paints > before; }))
        return true;
    state.SkipWithError("no paint event came");
    return false;
}

// Runs `paint`, which must paint the counted widget before it returns (a repaint(), a
// grab()); fails the benchmark (false) when no paint event came.
template <class Paint>
bool paintedBy(benchmark::State &state, const PaintCounter &counter, Paint paint) {
    const int before = counter.paints;
    paint();
    if (counter.paints > before)
        return true;
    state.SkipWithError("the repaint painted nothing");
    return false;
}

// A paint that must happen now (repaint()); fails the benchmark when no paint event came.
inline bool paintedNow(benchmark::State &state, QWidget &widget, const PaintCounter &counter) {
    return paintedBy(state, counter, [&] { widget.repaint(); });
}

} // namespace corvane::benchmarks
