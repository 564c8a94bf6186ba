#include "CorvaneUI/App/FirstStop.h"
#include "CorvaneUI/App/IndexStatus.h"
#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Runner/RunSurvey.h"
#include "CorvaneUI/Runner/RunnerPorts.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/Settings/WelcomeState.h"
#include "CorvaneUI/Terminal/ShellPorts.h"
#include "CorvaneUI/Terminal/TerminalAppearance.h"
#include "CorvaneUI/Views/Sidebar/SessionListBinding.h"
#include "CorvaneUI/Views/Sidebar/SessionListView.h"
#include "CorvaneUI/Views/Window/SidebarScenes.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/EarlierFolds.h"
#include "CorvaneUI/WindowModel/ListTiers.h"
#include "CorvaneUI/WindowModel/TabNavigation.h"
#include "CorvaneUI/WindowModel/WindowFlags.h"
#include "CorvaneUI/WindowModel/WindowPeers.h"
#include "CorvaneUI/WindowModel/WindowSaving.h"
#include "Support/ManualSleeper.h"

#include "CorvaneCore/Database/CorvaneDatabase.h"
#include "CorvaneCore/Store/SQLiteSessionStore.h"

#include "Support/ManualClock.h"
#include "model/Execution.h"
#include "model/Uuid.h"

#include "BenchmarkApplication.h"
#include "BenchmarkSessions.h"
#include "FramePercentile.h"
#include "Painting.h"
#include "model/Json.h"

#include <QApplication>
#include <QFont>
#include <QScrollBar>
#include <QThreadPool>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

using namespace corvane;
using namespace corvane::ui;
using corvane::benchmarks::application;
using corvane::benchmarks::PaintCounter;
using corvane::benchmarks::paintedNow;
using corvane::benchmarks::percentile;
using corvane::benchmarks::sessions;
using corvane::benchmarks::showExposed;
using corvane::benchmarks::untilPainted;

namespace {

struct NoPeers : WindowPeers {
    bool isTerminating() const override { return false; }
    AppModel *modelShowing(const SessionKey &) const override { return nullptr; }
    std::vector<AppModel *> modelsInOrder() const override { return {}; }
};

// The runner only asks which shell program shells run while nothing is started.
struct NoShells : ShellProcesses {
    Execution launchShell(const std::filesystem::path &, const SessionKey &, ProviderID,
                          const ExecutionID &) override {
        throw std::logic_error("no shells here");
    }
    std::shared_ptr<core::ExecutionIO> io(const ExecutionID &) override { return nullptr; }
    void discard(const ExecutionID &) override {}
    void moveShell(const ExecutionID &, const SessionKey &) override {}
    void stop(const ExecutionID &, core::StopMode) override {}
    std::optional<std::filesystem::path> shellProgram(const MachineID &) override {
        return std::nullopt;
    }
    std::filesystem::path localShellProgram() const override { return "/bin/sh"; }
    std::optional<std::filesystem::path> workingDirectory(const Execution &) override {
        return std::nullopt;
    }
    std::optional<std::string> foregroundProgram(const Execution &) override {
        return std::nullopt;
    }
    std::vector<Execution> liveShells() const override { return {}; }
    std::optional<std::string> remoteForegroundProgram(const Execution &) override {
        return std::nullopt;
    }
};

// No terminal is shown; the window's menus ask only for the text size.
struct NoTerminals : RunnerTerminals {
    QObject *view(const ExecutionID &, std::shared_ptr<core::ExecutionIO>,
                  const std::optional<TerminalTheme> &, bool) override {
        return nullptr;
    }
    QObject *existingView(const ExecutionID &) const override { return nullptr; }
    void discard(const ExecutionID &) override {}
    void apply(const TerminalTheme &, const ExecutionID &) override {}
    TerminalTheme defaultTheme() const override { return TerminalTheme::corvaneDark(); }
    void setDefaultTheme(const TerminalTheme &) override {}
    TerminalAppearance terminalAppearance(const std::optional<ExecutionID> &,
                                          const TerminalTheme &theme) const override {
        return {theme.background, theme.foreground, QFont()};
    }
    void clearScrollback(const ExecutionID &) override {}
    double fontSize() const override { return 13; }
    void setFontSize(double) override {}
    double defaultFontSize() const override { return 13; }
    bool paste(const std::string &, const ExecutionID &) override { return false; }
};

// Prompts on every session's last activity: the list spans some two weeks of working days,
// so that about half of it is earlier and folds away.
ListActivity activityOf(const std::vector<SessionSummary> &rows) {
    ListActivity activity;
    for (const SessionSummary &row : rows)
        activity.promptTimes.push_back(row.lastActivityAt());
    return activity;
}

// One window's model over an idle store and a runner that runs nothing, with its sidebar
// column: lists reach the model as the store's observation hands them over.
struct Window {
    core::CorvaneDatabase database = core::CorvaneDatabase::inMemory();
    std::shared_ptr<ManualClock> clock =
        std::make_shared<ManualClock>(Date(std::chrono::seconds(2'000'000'000)));
    core::SQLiteSessionStore store{database, clock};
    std::shared_ptr<ManualSleeper> sleeper = std::make_shared<ManualSleeper>(*clock);
    Background background{2};
    IndexStatus indexStatus{true};
    WelcomeState welcome{nullptr};
    FirstStop firstStop{nullptr};
    OpenSessions openSessions;
    NoPeers peers;
    std::unique_ptr<SessionRunner> runner;
    std::unique_ptr<AppModel> app;
    std::unique_ptr<SessionListView> view;

    Window() {
        SessionRunnerServices services;
        services.clock = clock;
        services.sleeper = sleeper;
        services.background = &background;
        services.shellProcesses = std::make_shared<NoShells>();
        services.terminals = std::make_shared<NoTerminals>();
        runner = std::make_unique<SessionRunner>(services);
        WindowContext context;
        context.store = &store;
        context.clock = clock.get();
        context.sleeper = sleeper.get();
        context.background = &background;
        context.indexStatus = &indexStatus;
        context.welcome = &welcome;
        context.firstStop = &firstStop;
        context.openSessions = &openSessions;
        context.runner = runner.get();
        app = std::make_unique<AppModel>(WindowID::primary(), context);
        app->setWindows(&peers);
        view.reset(SidebarScenes::makeView(*app));
    }

    // One session runs, as some usually do while the window is open.
    void run(const SessionKey &key) {
        const ExecutionID id(*Uuid::parse("00000000-0000-0000-0000-000000000001"));
        runner->record(
            SessionRunner::Running{
                key, Execution(id, ProviderID::claudeCode, "/home/user/code/project-1",
                               clock->now(), ExecutionOrigin::corvane, ProcessRef::local(4000),
                               std::nullopt, ExecutionHost::tmux("/tmp/s", "cv-x"),
                               ExecutionRole::agent, std::nullopt, std::nullopt, false)},
            key);
    }
    // Shows the list with its tiers and every folder open (and every Earlier fold with
    // `everyEarlierOpen`). The unfolding finishes over several turns of the event loop and the
    // pool: let it, so that the first timed frame is the change measured, not the set-up.
    void unfoldAndSettle(const std::vector<SessionSummary> &rows, bool everyEarlierOpen) {
        app->flags().setSessionListExpanded(true);
        app->tiers().applyTiers(activityOf(rows));
        if (everyEarlierOpen)
            app->folds().setEveryEarlierOpen(true);
        for (const ProjectGroup &group : app->browser().groups())
            app->navigation().setExpanded(true, group);
        const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (std::chrono::steady_clock::now() < settled) {
            background.pool().waitForDone();
            QApplication::processEvents();
        }
    }
    ~Window() {
        view.reset();
        app.reset();
        background.pool().waitForDone();
    }
};

} // namespace

// One store change at full size as a window meets it: the grouped list arrives prepared from
// the observation's thread, and the main thread applies it, splits it into its Earlier tiers,
// presents the sidebar's rows, hands them to the shown list and draws. A session deep in the
// list became active and moved to the top of its folder; every other frame puts it back.
// One session runs. Every folder and its Earlier fold are open, so every row is listed. With
// `clock_moves` the clock moves a second per change, as it does in the application, so every row's
// moment is new. Run as the other sidebar benchmarks (offscreen or under a virtual X server):
//   build-release/Benchmarks/CorvaneUIBenchmarks --benchmark_filter=deliverOneChange
static void deliverOneChangeToAWindowsSidebar(benchmark::State &state) {
    application();
    const auto rows = sessions(static_cast<std::size_t>(state.range(0)));
    // The store decodes every row afresh for each list it delivers.
    auto changedRows = sessions(rows.size());
    const auto middle = changedRows.begin() + static_cast<std::ptrdiff_t>(rows.size() / 2);
    std::rotate(changedRows.begin(), middle, middle + 1);
    const auto shown = GroupedSessionList::next(GroupedSessionList::empty(), rows);
    const auto changed = GroupedSessionList::next(shown, changedRows);
    const std::vector<GroupedSessionList> lists{shown, changed};

    Window window;
    // Restored, as the primary window is: its rows are then also reconciled with its tabs.
    QCoro::waitFor(window.app->saving().restore());
    window.view->resize(300, 900);
    PaintCounter paints(window.view->list()->viewport());
    if (!showExposed(state, *window.view))
        return;
    window.run(rows[1].key());
    window.app->browser().apply(shown);
    // After the first list: the pinned sessions it holds are open tabs by now.
    window.unfoldAndSettle(rows, true);
    if (!paintedNow(state, *window.view->list()->viewport(), paints))
        return;

    std::vector<double> frames;
    std::size_t frame = 0;
    const bool clockMoves = state.range(1) != 0;
    for (auto _ : state) {
        if (clockMoves)
            window.clock->advance(std::chrono::seconds(1));
        const auto start = std::chrono::steady_clock::now();
        window.app->browser().apply(lists[++frame % 2]);
        QApplication::processEvents();
        if (!paintedNow(state, *window.view->list()->viewport(), paints))
            break;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        frames.push_back(took.count() * 1000);
    }
    state.counters["rows"] = static_cast<double>(window.view->list()->model()->rowCount());
    state.counters["restored"] = window.app->saving().hasRestored() ? 1 : 0;
    state.counters["frame_p50_ms"] = percentile(frames, 0.5);
    state.counters["frame_p95_ms"] = percentile(frames, 0.95);
    state.counters["frame_max_ms"] = percentile(frames, 1.0);
}
BENCHMARK(deliverOneChangeToAWindowsSidebar)
    ->ArgNames({"sessions", "clock_moves"})
    ->Args({20'000, 0})
    ->Args({20'000, 1})
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The window's sidebar while the index fills: the sessions arrive in twenty growing lists, one
// every tenth frame, each prepared as the observation's thread hands it over; every frame
// scrolls the list by a wheel notch and draws it. A delivery frame applies the list, reconciles
// it with the restored window's tabs, splits it into tiers, presents the rows and hands them
// to the shown list, all on the main thread as in the application.
static void fillAWindowsSidebar(benchmark::State &state) {
    application();
    const auto total = static_cast<std::size_t>(state.range(0));
    const auto all = sessions(total);
    constexpr std::size_t deliveries = 20;
    std::vector<GroupedSessionList> lists;
    GroupedSessionList before = GroupedSessionList::empty();
    for (std::size_t d = 1; d <= deliveries; ++d) {
        // The store decodes every row afresh for each list it delivers. The index finds
        // sessions in no order of time, so each list adds rows all through the one before;
        // a session stays in its folder from list to list.
        auto every = sessions(total);
        std::vector<SessionSummary> rows;
        for (std::size_t i = 0; i < every.size(); ++i)
            if (i % deliveries < d)
                rows.push_back(std::move(every[i]));
        before = GroupedSessionList::next(before, std::move(rows));
        lists.push_back(before);
    }

    Window window;
    QCoro::waitFor(window.app->saving().restore());
    window.view->resize(300, 900);
    PaintCounter paints(window.view->list()->viewport());
    if (!showExposed(state, *window.view))
        return;
    window.run(all[1].key());
    // The first list is shown already; every folder, and every fold, is open as it arrives.
    window.app->browser().apply(lists.front());
    window.app->flags().setSessionListExpanded(true);
    window.app->tiers().applyTiers(activityOf(all));
    window.app->folds().setEveryEarlierOpen(true);
    for (const ProjectGroup &group : *lists.back().groups)
        window.app->navigation().setExpanded(true, group);
    QApplication::processEvents();
    QScrollBar *bar = window.view->list()->verticalScrollBar();
    const int notch = 60;

    std::vector<double> scrollFrames;
    std::vector<double> deliveryFrames;
    std::size_t frame = 0;
    std::size_t next = 1;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool delivers = frame % 10 == 0 && next < lists.size();
        if (delivers)
            window.app->browser().apply(lists[next++]);
        QApplication::processEvents();
        bar->setValue(bar->value() + notch >= bar->maximum() ? 0 : bar->value() + notch);
        if (!paintedNow(state, *window.view->list()->viewport(), paints))
            break;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        (delivers ? deliveryFrames : scrollFrames).push_back(took.count() * 1000);
        ++frame;
    }
    state.counters["rows"] = static_cast<double>(window.view->list()->model()->rowCount());
    state.counters["scroll_p50_ms"] = percentile(scrollFrames, 0.5);
    state.counters["scroll_max_ms"] = percentile(scrollFrames, 1.0);
    state.counters["delivery_p50_ms"] = percentile(deliveryFrames, 0.5);
    state.counters["delivery_max_ms"] = percentile(deliveryFrames, 1.0);
}
BENCHMARK(fillAWindowsSidebar)
    ->ArgNames({"sessions"})
    ->Arg(20'000)
    ->Iterations(400)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The first list at start-up: the store's list of every session reaches the sidebar of a
// freshly made, restored window that shows nothing yet, which lays it out and draws it once.
// No tiers are settled yet and every folder stands as a new window has it, as in the
// application's first moments.
static void deliverTheFirstListToAWindowsSidebar(benchmark::State &state) {
    application();
    const auto list = GroupedSessionList::next(GroupedSessionList::empty(),
                                               sessions(static_cast<std::size_t>(state.range(0))));
    std::vector<double> frames;
    int rows = 0;
    for (auto _ : state) {
        Window window;
        QCoro::waitFor(window.app->saving().restore());
        window.view->resize(300, 900);
        PaintCounter paints(window.view->list()->viewport());
        if (!showExposed(state, *window.view))
            break;
        QApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        window.app->browser().apply(list);
        // The list shows although the sessions pinned in this index are open.
        window.app->flags().setSessionListExpanded(true);
        QApplication::processEvents();
        if (!paintedNow(state, *window.view->list()->viewport(), paints))
            break;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        frames.push_back(took.count() * 1000);
        rows = window.view->list()->model()->rowCount();
    }
    state.counters["rows"] = rows;
    state.counters["frame_p50_ms"] = percentile(frames, 0.5);
    state.counters["frame_max_ms"] = percentile(frames, 1.0);
}
BENCHMARK(deliverTheFirstListToAWindowsSidebar)
    ->ArgNames({"sessions"})
    ->Arg(20'000)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Fifty sessions run, and every one of them reports a new activity every 100 ms (running,
// waiting for the person, running again), as their hooks report them; the main thread files
// each report and redraws what shows it. The window is the restored primary one with its
// sidebar over 2,000 sessions, the fifty among them and open as tabs. One iteration is one
// second of such reports; its time is the main thread's CPU time, and `core_percent` that
// time as a share of one core.
static void fiftySessionsReportActivityEvery100ms(benchmark::State &state) {
    application();
    const auto rows = sessions(2'000);
    constexpr int running = 50;
    const auto list = GroupedSessionList::next(GroupedSessionList::empty(), rows);

    Window window;
    QCoro::waitFor(window.app->saving().restore());
    window.view->resize(300, 900);
    PaintCounter paints(window.view->list()->viewport());
    if (!showExposed(state, *window.view))
        return;
    std::vector<ExecutionID> runs;
    for (int i = 0; i < running; ++i) {
        const ExecutionID id;
        runs.push_back(id);
        const SessionKey key = rows[static_cast<std::size_t>(i)].key();
        window.runner->record(
            SessionRunner::Running{
                key, Execution(id, ProviderID::claudeCode, "/home/user/code/project-1",
                               window.clock->now(), ExecutionOrigin::corvane,
                               ProcessRef::local(4000 + i), std::nullopt,
                               ExecutionHost::tmux("/tmp/s", "cv-" + std::to_string(i)),
                               ExecutionRole::agent, std::nullopt, std::nullopt, false)},
            key);
        window.openSessions.add(rows[static_cast<std::size_t>(i)]);
    }
    window.app->browser().apply(list);
    window.unfoldAndSettle(rows, false);

    const std::vector<ReportedActivity> cycle{
        ReportedActivity(SessionState::running(), std::nullopt),
        ReportedActivity(SessionState::waitingForInput(), std::nullopt),
        ReportedActivity(SessionState::running(), std::nullopt),
        ReportedActivity(SessionState::waitingForPermission(),
                         AttentionReason::permissionRequested()),
    };
    auto threadTime = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    };
    std::size_t tick = 0;
    std::vector<double> seconds;
    for (auto _ : state) {
        const double start = threadTime();
        for (int step = 0; step < 10; ++step, ++tick) {
            std::unordered_map<ExecutionID, ReportedActivity> reported;
            for (std::size_t i = 0; i < runs.size(); ++i)
                reported.emplace(runs[i], cycle[(tick + i) % cycle.size()]);
            const int before = paints.paints;
            window.runner->survey().fileActivities(reported, {});
            // The reports are 100 ms apart, time enough to draw each before the next.
            if (!untilPainted(state, paints, before))
                return;
        }
        const double took = threadTime() - start;
        state.SetIterationTime(took);
        seconds.push_back(took);
    }
    state.counters["paints"] =
        benchmark::Counter(paints.paints, benchmark::Counter::kAvgIterations);
    state.counters["core_percent"] = percentile(seconds, 0.5) * 100;
    state.counters["core_percent_max"] = percentile(seconds, 1.0) * 100;
}
BENCHMARK(fiftySessionsReportActivityEvery100ms)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
