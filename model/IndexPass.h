#pragma once

#include "model/Uuid.h"

#include <any>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvane {

// A cache that lives for one discovery run of one provider instance, so that an expensive
// listing is made once per run however many of its steps ask for it. Holders share one object
// (by reference or shared pointer); the next run starts with a fresh, empty pass.
//
// A run may be told to stop (the indexer's stop, at a quit): a provider that lists or reads many
// files asks between them and throws `Stopped`, which ends the run without an answer; nothing of
// it is written, and the next run reads from where the last write ended.
class IndexPass {
public:
    struct Stopped : std::runtime_error {
        Stopped() : std::runtime_error("the index run was stopped") {}
    };

    explicit IndexPass(std::stop_token stop = {}) : id_(Uuid::random()), stop_(std::move(stop)) {}
    // A run that follows file changes: `changedPaths` holds every path reported changed since
    // the run before, so that a provider may look at those alone instead of its whole storage.
    explicit IndexPass(std::vector<std::filesystem::path> changedPaths, std::stop_token stop = {})
        : IndexPass(std::move(stop)) {
        changedPaths_ = std::move(changedPaths);
    }
    IndexPass(const IndexPass &) = delete;
    IndexPass &operator=(const IndexPass &) = delete;

    const Uuid &id() const { return id_; }

    // The value cached under the key, computed on the first request. The computation runs
    // under the pass's lock, so concurrent callers get one computation and the same value; it
    // must therefore never ask this pass for a value itself. A computation that throws leaves
    // the pass unchanged. An entry of another type under the key is computed again and replaced.
    template <typename Compute, typename T = std::decay_t<std::invoke_result_t<Compute &>>>
    T value(std::string_view key, Compute &&compute) {
        static_assert(std::is_copy_constructible_v<T>, "cached values are copied out");
        std::lock_guard lock(mutex_);
        auto found = values_.find(key);
        if (found != values_.end()) {
            if (const T *cached = std::any_cast<T>(&found->second))
                return *cached;
        }
        T result = std::invoke(compute);
        values_.insert_or_assign(std::string(key), std::any(result));
        return result;
    }

    // The paths changed since the run before; absent when unknown, and then anything may have
    // changed.
    const std::optional<std::vector<std::filesystem::path>> &changedPaths() const {
        return changedPaths_;
    }

    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return values_.size();
    }

    const std::stop_token &stopToken() const { return stop_; }
    void throwIfStopped() const {
        if (stop_.stop_requested())
            throw Stopped();
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::any, std::less<>> values_;
    const Uuid id_;
    std::stop_token stop_;
    std::optional<std::vector<std::filesystem::path>> changedPaths_;
};

} // namespace corvane
