#include "CorvaneUI/Browser/ProjectGroup.h"
#include "CorvaneUI/Browser/SessionBrowserModel.h"

#include "CorvaneCore/Database/CorvaneDatabase.h"
#include "CorvaneCore/Store/SQLiteSessionStore.h"

#include "Support/ManualClock.h"

#include "BenchmarkSessions.h"
#include "model/Json.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace corvane;
using namespace corvane::ui;
using corvane::benchmarks::sessions;

namespace {

// The model only needs a store to be made; it is never started here.
struct IdleStore {
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("corvane-browser-bench-" + std::to_string(::getpid()));
    core::CorvaneDatabase database = [this] {
        std::filesystem::create_directories(folder);
        return core::CorvaneDatabase::open(folder / "corvane.sqlite");
    }();
    core::SQLiteSessionStore store{database, std::make_shared<ManualClock>()};
    ~IdleStore() { std::filesystem::remove_all(folder); }
};

SessionFilter everything() {
    return SessionFilter({}, std::nullopt, std::nullopt, false, false, false, false, false,
                         SessionFilter::Sort::lastActivity, true, std::nullopt);
}

} // namespace

// Rows in, groups out, off the main thread: what the observation's thread does with every list
// the store delivers. An unchanged list is only compared; a changed one is grouped as well.
static void prepareListOffMainThread(benchmark::State &state) {
    const auto shownRows = sessions(static_cast<std::size_t>(state.range(0)));
    auto changed = shownRows;
    // One session became active: it moves to the top of the list.
    std::rotate(changed.begin(), changed.begin() + 10, changed.begin() + 11);
    const GroupedSessionList shown =
        GroupedSessionList::next(GroupedSessionList::empty(), shownRows);
    const bool isChanged = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto delivered = isChanged ? changed : shownRows;
        state.ResumeTiming();
        benchmark::DoNotOptimize(GroupedSessionList::next(shown, std::move(delivered)));
    }
    state.counters["groups"] = static_cast<double>(shown.groups->size());
}
BENCHMARK(prepareListOffMainThread)
    ->ArgNames({"rows", "changed"})
    ->Args({2'000, 1})
    ->Args({20'000, 0})
    ->Args({20'000, 1})
    ->Unit(benchmark::kMillisecond);

// The main thread's share of one store change: the prepared list replaces the shown one.
static void applyListOnMainThread(benchmark::State &state) {
    IdleStore idle;
    SessionBrowserModel model(idle.store, everything(), false);
    const auto rows = sessions(static_cast<std::size_t>(state.range(0)));
    auto changedRows = rows;
    std::rotate(changedRows.begin(), changedRows.begin() + 10, changedRows.begin() + 11);
    const auto shown = GroupedSessionList::next(GroupedSessionList::empty(), rows);
    const auto changed = GroupedSessionList::next(shown, changedRows);
    const bool isChanged = state.range(1) != 0;
    model.apply(shown);
    for (auto _ : state) {
        model.apply(isChanged ? changed : shown);
        if (isChanged) {
            state.PauseTiming();
            model.apply(shown);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(applyListOnMainThread)
    ->ArgNames({"rows", "changed"})
    ->Args({20'000, 0})
    ->Args({20'000, 1})
    ->Unit(benchmark::kMicrosecond);
