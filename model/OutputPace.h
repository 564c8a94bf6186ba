#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace corvane {

// A monotonic clock that keeps counting while the computer sleeps. Output paces and the
// runners that honour them take their instants from it.
struct ContinuousClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ContinuousClock>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept;
};

// How fast one or more commands may read their standard output (or write their standard
// input), shared by reference between the caller and the runners. The caller may change the
// rate while the commands run and reads back afterwards how fast the output arrived before any
// pacing began. Its identity is its equality: compare and hash the pointers that share it.
class OutputPace {
public:
    struct UnpacedHead {
        std::int64_t bytes = 0;
        double seconds = 0;
        bool operator==(const UnpacedHead &) const = default;
    };

    // A rate in bytes per second, or none for no pacing; a negative allowance counts as 0.
    OutputPace(std::optional<double> rate, std::int64_t allowance);

    OutputPace(const OutputPace &) = delete;
    OutputPace &operator=(const OutputPace &) = delete;

    std::optional<double> rate() const;
    // Setting a rate marks the pace as having paced for good; clearing it does not undo that.
    void setRate(std::optional<double> rate);

    // Bytes that pass at full speed before the rate applies.
    std::int64_t allowance() const { return allowance_; }

    bool hasPaced() const;

    // A runner reports output that passed unpaced. Only what passes while the pace has never
    // had a rate counts, so the head measures the link before any throttling.
    void noteUnpaced(std::int64_t bytes, ContinuousClock::time_point at);

    // The bytes of the unpaced head and the seconds from its first to its latest report;
    // absent until some bytes were reported.
    std::optional<UnpacedHead> unpacedHead() const;

private:
    mutable std::mutex lock_;
    std::optional<double> current_;
    bool everPaced_ = false;
    const std::int64_t allowance_;
    std::int64_t headBytes_ = 0;
    std::optional<ContinuousClock::time_point> headFirst_;
    std::optional<ContinuousClock::time_point> headLast_;
};

} // namespace corvane
