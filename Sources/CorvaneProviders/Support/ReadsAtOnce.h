#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvane::providers {

// The files of one discovery batch read side by side: a batch of older transcripts is a dozen
// files of megabytes each, read and parsed one after another on the indexer's thread otherwise.
//
// `read(i)` runs once for every i below `count`, on up to `readersAtOnce()` threads, the calling
// one among them; it must be safe to run for different files at once (the readers are const and
// the file system port is safe for concurrent calls). The outcomes come back in the order of i,
// each the value or the exception its read threw, so that the caller goes through them exactly
// as it would have through the reads one by one. Returns once every read has ended.
namespace readsAtOnce {

template <typename Value>
struct Outcome {
    std::optional<Value> value;
    std::exception_ptr failure;
};

// Half the machine's cores, at most four: a cold index beside a window that is starting up
// leaves the rest to it.
inline std::size_t readersAtOnce() {
    const std::size_t cores = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(cores / 2, 1, 4);
}

template <typename Read>
auto each(std::size_t count, Read &&read)
    -> std::vector<Outcome<std::invoke_result_t<Read &, std::size_t>>> {
    using Value = std::invoke_result_t<Read &, std::size_t>;
    std::vector<Outcome<Value>> outcomes(count);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            try {
                outcomes[i].value.emplace(read(i));
            } catch (...) {
                outcomes[i].failure = std::current_exception();
            }
        }
    };
    {
        std::vector<std::jthread> helpers;
        const std::size_t threads = std::min(count, readersAtOnce());
        for (std::size_t helper = 1; helper < threads; ++helper) {
            // A machine out of threads reads with those it has, at least this one.
            try {
                helpers.emplace_back(work);
            } catch (const std::system_error &) {
                break;
            }
        }
        work();
    }
    return outcomes;
}

} // namespace readsAtOnce

} // namespace corvane::providers
