/*
 * Gives tests a git service without running git: observe opens a new stream and keeps its sending
 * end, and publish later sends on the newest one. One lock guards the recorded calls and the
 * feeds, so the code under test may call from another thread than the test.
 */
#pragma once

#include "CorvaneCore/Git/GitObserving.h"

#include <mutex>
#include <string>
#include <vector>

namespace corvane::ui::testing {

// A git service whose streams the test feeds; it remembers what it was asked.
class FakeGit final : public core::GitObserving {
public:
    Stream<GitObservation> observe(const std::filesystem::path &folder) override {
        auto [stream, continuation] = Stream<GitObservation>::make();
        std::lock_guard guard(lock_);
        observed_.push_back(folder.string());
        feeds_.push_back(continuation);
        // A structured binding is not moved implicitly on return, so the move has to be written
        // out.
        return std::move(stream);
    }
    void nudge(const std::filesystem::path &folder) override {
        std::lock_guard guard(lock_);
        nudged_.push_back(folder.string());
    }

    // Returns a copy made under the lock, so the caller can read it while further calls come in.
    std::vector<std::string> observed() {
        std::lock_guard guard(lock_);
        return observed_;
    }
    std::vector<std::string> nudged() {
        std::lock_guard guard(lock_);
        return nudged_;
    }
    // Publishes on the newest stream; false once its reader stopped reading.
    bool publish(GitObservation observation) {
        std::lock_guard guard(lock_);
        // Also false when nothing has been observed yet, as back() needs at least one feed.
        return !feeds_.empty() && feeds_.back().yield(std::move(observation));
    }
    bool isCancelled(std::size_t stream) {
        std::lock_guard guard(lock_);
        // Streams are numbered from 0 in the order they were observed; at() throws for a number
        // not reached yet.
        return feeds_.at(stream).isCancelled();
    }

private:
    std::mutex lock_;
    std::vector<std::string> observed_;
    std::vector<std::string> nudged_;
    std::vector<StreamContinuation<GitObservation>> feeds_;
};

} // namespace corvane::ui::testing
