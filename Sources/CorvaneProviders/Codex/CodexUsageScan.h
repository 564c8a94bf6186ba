#pragma once

#include "model/Date.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

namespace corvane::providers {

// What the last full walk of the sessions tree for plan usage chose, so that the walks that
// follow within a minute look only at those files and the newest one's folder. Shared by every
// copy of a provider; the lock is held only to copy the two fields out or to store them.
class CodexUsageScan {
public:
    struct Walk {
        // When the walk was made; absent before the first one.
        std::optional<Date> walkedAt;
        // The files it chose, in candidate order.
        std::vector<std::filesystem::path> newest;
    };

    Walk last() const {
        std::lock_guard guard(lock_);
        return walk_;
    }

    void store(Walk walk) {
        std::lock_guard guard(lock_);
        walk_ = std::move(walk);
    }

private:
    mutable std::mutex lock_;
    Walk walk_;
};

} // namespace corvane::providers
