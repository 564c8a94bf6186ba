#pragma once

#include "CorvaneCore/Remote/Connection/RemoteRunning.h"
#include "TestText.h"
#include "model/Bytes.h"
#include "model/WallClock.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace corvane::core::testing {

using corvane::testing::fileText;

// A clock whose sleeps end at once and are remembered, so that a test reads the waits a loop
// asked for without waiting them.
class InstantClock final : public Clock {
public:
    Date now() const override { return date::fromSecondsSince1970(1'700'000'000); }
    bool sleep(std::chrono::nanoseconds duration, std::stop_token stop) override {
        {
            std::lock_guard guard(lock_);
            slept_.push_back(duration);
        }
        changed_.notify_all();
        return !stop.stop_requested();
    }
    // Waits until `count` sleeps have begun: a loop that sleeps after each step has finished
    // the steps before. A bounded wait that fails the test after 20 s.
    void waitForSleeps(std::size_t count) {
        std::unique_lock guard(lock_);
        if (!changed_.wait_for(guard, std::chrono::seconds(20),
                               [&] { return slept_.size() >= count; })) {
            ADD_FAILURE() << "only " << slept_.size() << " of " << count << " sleeps began";
        }
    }
    std::vector<std::chrono::nanoseconds> slept() const {
        std::lock_guard guard(lock_);
        return slept_;
    }

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::chrono::nanoseconds> slept_;
};

// A machine that is this computer: scripts run with the local /bin/sh in a work folder. It can
// be told to answer the next runs with exit status 1 (a write that failed) without running
// them.
class ScriptMachine final : public RemoteRunning {
public:
    explicit ScriptMachine(std::filesystem::path work, std::shared_ptr<InstantClock> clock = {})
        : work_(std::move(work)), clock_(std::move(clock)) {
        std::filesystem::create_directories(work_);
    }

    RemoteRunResult run(const RemoteScript &script, std::chrono::nanoseconds, std::int64_t,
                        std::stop_token) override {
        RemoteRunResult result;
        bool refuse = false;
        {
            std::lock_guard guard(lock_);
            refuse = refusals_ > 0;
            refusals_ -= refuse ? 1 : 0;
            sleptBeforeRun_.push_back(clock_ ? clock_->slept().size() : 0);
        }
        if (refuse) {
            result.exitStatus = 1;
        } else {
            result = runHere(script);
        }
        std::lock_guard guard(lock_);
        scripts_.push_back(script.body);
        changed_.notify_all();
        return result;
    }

    std::unique_ptr<RemoteChannel> open(const RemoteScript &) override { return nullptr; }

    RemoteRunResult runHere(const RemoteScript &script) const {
        const std::string file = (work_ / "script.sh").string();
        const std::string output = (work_ / "script.out").string();
        std::ofstream(file, std::ios::binary) << script.text();
        const std::string command = "/bin/sh '" + file + "' > '" + output + "' 2>/dev/null";
        const int status = std::system(command.c_str());
        std::ifstream read(output, std::ios::binary);
        const Bytes all((std::istreambuf_iterator<char>(read)), std::istreambuf_iterator<char>());
        RemoteRunResult result;
        result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.output = RemoteScript::output(all, script.startMark).value_or(Bytes{});
        return result;
    }

    void refuseNext(int count) {
        std::lock_guard guard(lock_);
        refusals_ = count;
    }

    // Waits until `count` runs have ended; a bounded wait that fails the test after 20 s.
    void waitForRuns(std::size_t count) {
        std::unique_lock guard(lock_);
        if (!changed_.wait_for(guard, std::chrono::seconds(20),
                               [&] { return scripts_.size() >= count; })) {
            ADD_FAILURE() << "only " << scripts_.size() << " of " << count << " runs came";
        }
    }
    std::size_t runs() const {
        std::lock_guard guard(lock_);
        return scripts_.size();
    }
    std::string script(std::size_t index) const {
        std::lock_guard guard(lock_);
        return index < scripts_.size() ? scripts_[index] : std::string();
    }
    // How many sleeps the clock had seen when each run began.
    std::vector<std::size_t> sleptBeforeRun() const {
        std::lock_guard guard(lock_);
        return sleptBeforeRun_;
    }

private:
    std::filesystem::path work_;
    std::shared_ptr<InstantClock> clock_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> scripts_;
    std::vector<std::size_t> sleptBeforeRun_;
    int refusals_ = 0;
};

} // namespace corvane::core::testing
