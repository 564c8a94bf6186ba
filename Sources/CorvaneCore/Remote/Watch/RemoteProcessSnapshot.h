#pragma once

#include "CorvaneCore/Remote/Watch/RemoteWatchState.h"
#include "model/ProcessInspecting.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <variant>

namespace corvane::core {

// A machine's agent processes as the watch channel's last complete tick showed them. It answers
// only while that picture is fresh, by the watch state's rule: fewer than four tick intervals and
// four incomplete ticks old.
class RemoteProcessSnapshot final : public ProcessInspecting {
public:
    struct Ticks {
        std::int64_t bootTime = 0;
        std::int64_t perSecond = 0;
        bool operator==(const Ticks &) const = default;
    };
    struct WallClockStart {
        bool operator==(const WallClockStart &) const = default;
    };
    using StartClock = std::variant<std::monostate, Ticks, WallClockStart>;
    using Now = std::function<SteadyInstant()>;

    explicit RemoteProcessSnapshot(Now now = [] { return std::chrono::steady_clock::now(); });

    void setStartClock(StartClock clock);
    void record(RemoteWatchTables tables, SteadyInstant at, std::chrono::nanoseconds interval);
    void noteIncompleteTick();
    void clearReading();

    std::vector<RunningProcess> processes(const std::set<std::string> &names) override;
    std::vector<std::filesystem::path> openFiles(std::int32_t pid,
                                                 bool includingDescendants) override;
    std::vector<std::int32_t> descendants(std::int32_t pid) override;
    std::vector<std::int32_t> descendantsOfAny(const std::set<std::int32_t> &pids) override;
    std::optional<Date> startTime(std::int32_t pid) override;
    std::optional<std::int32_t> parent(std::int32_t pid) override;
    std::optional<std::uint64_t> startTicks(std::int32_t pid) override;
    std::optional<std::vector<std::string>> arguments(std::int32_t pid) override;
    bool isAnswering() const override;
    // The agent's working folder while the picture is fresh; absent for an unknown process.
    std::optional<std::string> workingFolder(std::int32_t pid) const;

    static std::optional<std::string> executablePath(const RemoteAgent &agent);
    static std::optional<std::vector<std::string>> argumentWords(const RemoteAgent &agent);
    static std::vector<std::int32_t> descendants(const std::vector<std::int32_t> &roots,
                                                 const RemoteWatchTables &tables);

private:
    struct Reading {
        RemoteWatchTables tables;
        SteadyInstant at;
        std::chrono::nanoseconds interval{};
        std::int64_t incompleteSince = 0;
    };
    std::optional<RemoteWatchTables> currentLocked() const;
    // The answerable tables, or RemoteError::unreachable.
    RemoteWatchTables required() const;
    std::optional<RemoteAgent> agent(std::int32_t pid) const;
    static std::optional<Date> startOf(const RemoteAgent &agent, const StartClock &clock);

    const Now now_;
    mutable std::mutex lock_;
    std::optional<Reading> reading_;
    StartClock startClock_;
};

} // namespace corvane::core
