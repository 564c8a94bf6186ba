#include "CorvaneUI/Browser/ProjectGroup.h"
#include "CorvaneUI/Views/Sidebar/SessionListPresentation.h"
#include "CorvaneUI/Views/Sidebar/SessionListView.h"

#include "BenchmarkApplication.h"
#include "BenchmarkSessions.h"
#include "FramePercentile.h"
#include "Painting.h"
#include "model/Json.h"

#include <QApplication>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace corvane;
using namespace corvane::ui;
using corvane::benchmarks::application;
using corvane::benchmarks::PaintCounter;
using corvane::benchmarks::paintedNow;
using corvane::benchmarks::percentile;
using corvane::benchmarks::sessions;
using corvane::benchmarks::showExposed;

namespace {

// The list as the window draws it once the store delivered the first `count` sessions: every
// folder open, so that every row is there to scroll through.
SessionListState listOf(const std::vector<ProjectGroup> &groups) {
    SessionListPresentation::ListInputs inputs;
    inputs.groups = groups;
    inputs.isCollapsed = [](const ProjectKey &) { return false; };
    // Inputs of rows of the list, as the window makes them.
    inputs.rowInputs = [](const SessionSummary &session) {
        auto row = std::make_shared<SessionRowInputs>(session);
        row->isListRow = true;
        return std::shared_ptr<const SessionRowInputs>(std::move(row));
    };
    SessionListState state;
    state.now = Date(std::chrono::seconds(2'000'000'000));
    state.items = SessionListPresentation::items(inputs);
    return state;
}

} // namespace

// Frame times of the sidebar while the index fills: the sessions arrive in twenty deliveries,
// one every tenth frame, and every frame scrolls the list by one wheel notch and draws it. A
// delivery frame also rebuilds the rows and hands them to the list, as the window does on the
// main thread; grouping happens off the main thread in the application and is left out.
// Every frame's repaint must paint, so the list is shown and exposed first. Measure real drawing
// under a virtual X server (one command):
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1000x24"
//     build/Benchmarks/CorvaneUIBenchmarks --benchmark_filter='scrollSidebar|presentOneChange'
static void scrollSidebarWhileIndexFills(benchmark::State &state) {
    application();
    const auto total = static_cast<std::size_t>(state.range(0));
    const auto all = sessions(total);
    constexpr std::size_t deliveries = 20;
    std::vector<std::vector<ProjectGroup>> delivered;
    for (std::size_t d = 1; d <= deliveries; ++d) {
        const std::vector<SessionSummary> first(
            all.begin(), all.begin() + static_cast<std::ptrdiff_t>(total * d / deliveries));
        delivered.push_back(ProjectGroup::group(first));
    }

    SessionListView view;
    view.resize(300, 900);
    PaintCounter paints(view.list()->viewport());
    if (!showExposed(state, view))
        return;
    QApplication::processEvents();
    QScrollBar *bar = view.list()->verticalScrollBar();
    const int notch = 3 * std::max(view.list()->sizeHintForRow(0), 20);

    std::vector<double> scrollFrames;
    std::vector<double> deliveryFrames;
    std::size_t frame = 0;
    std::size_t next = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool delivers = frame % 10 == 0 && next < delivered.size();
        if (delivers)
            view.present(listOf(delivered[next++]));
        bar->setValue(bar->value() + notch >= bar->maximum() ? 0 : bar->value() + notch);
        if (!paintedNow(state, *view.list()->viewport(), paints))
            break;
        QApplication::processEvents();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        (delivers ? deliveryFrames : scrollFrames).push_back(took.count() * 1000);
        ++frame;
    }
    state.counters["rows"] = static_cast<double>(view.list()->model()->rowCount());
    state.counters["scroll_p50_ms"] = percentile(scrollFrames, 0.5);
    state.counters["scroll_p95_ms"] = percentile(scrollFrames, 0.95);
    state.counters["scroll_max_ms"] = percentile(scrollFrames, 1.0);
    state.counters["delivery_p50_ms"] = percentile(deliveryFrames, 0.5);
    state.counters["delivery_max_ms"] = percentile(deliveryFrames, 1.0);
}
BENCHMARK(scrollSidebarWhileIndexFills)
    ->ArgNames({"sessions"})
    ->Arg(20'000)
    ->Iterations(400)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One store change at full size, as the window meets it once the index has filled: a session
// deep in the list became active and moved to the top of its folder, and the whole list is
// presented again and handed to the shown list, which draws. Every other frame puts the list
// back, so each frame is a change. Run under a virtual X server as above.
static void presentOneChangeToAFullSidebar(benchmark::State &state) {
    application();
    const auto all = sessions(static_cast<std::size_t>(state.range(0)));
    auto changed = all;
    const auto middle = changed.begin() + static_cast<std::ptrdiff_t>(all.size() / 2);
    std::rotate(changed.begin(), middle, middle + 1);
    const std::vector<std::vector<ProjectGroup>> lists{ProjectGroup::group(all),
                                                       ProjectGroup::group(changed)};

    SessionListView view;
    view.resize(300, 900);
    PaintCounter paints(view.list()->viewport());
    if (!showExposed(state, view))
        return;
    view.present(listOf(lists[0]));
    QApplication::processEvents();

    std::vector<double> frames;
    std::size_t frame = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        view.present(listOf(lists[++frame % 2]));
        if (!paintedNow(state, *view.list()->viewport(), paints))
            break;
        QApplication::processEvents();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        frames.push_back(took.count() * 1000);
    }
    state.counters["rows"] = static_cast<double>(view.list()->model()->rowCount());
    state.counters["frame_p50_ms"] = percentile(frames, 0.5);
    state.counters["frame_max_ms"] = percentile(frames, 1.0);
}
BENCHMARK(presentOneChangeToAFullSidebar)
    ->ArgNames({"sessions"})
    ->Arg(20'000)
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
