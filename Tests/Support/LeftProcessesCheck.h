#pragma once

#include "Support/LeftProcesses.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace corvane::testing {

// Ends what each test left running once it is over, its fixture gone, pass or fail, and names
// each process it ended on the error output. A test that runs past the time ctest gives it
// (CORVANE_TEST_TIMEOUT, in seconds) would be killed with everything it started left running:
// shortly before that, what it started is ended and the test fails saying so.
class LeftProcessesCheck : public ::testing::EmptyTestEventListener {
public:
    LeftProcessesCheck() {
        if (const char *seconds = std::getenv("CORVANE_TEST_TIMEOUT"))
            if (const int given = std::atoi(seconds); given > margin)
                allowed_ = std::chrono::seconds(given - margin);
        if (allowed_)
            watchdog_ = std::jthread([this](std::stop_token stop) { watch(stop); });
    }
    ~LeftProcessesCheck() override {
        if (watchdog_.joinable()) {
            watchdog_.request_stop();
            wake_.notify_all();
        }
    }

    void OnTestStart(const ::testing::TestInfo &test) override {
        std::lock_guard guard(lock_);
        running_ = std::string(test.test_suite_name()) + "." + test.name();
        deadline_ = std::chrono::steady_clock::now() + allowed_.value_or(std::chrono::seconds(0));
        wake_.notify_all();
    }
    void OnTestEnd(const ::testing::TestInfo &test) override {
        {
            std::lock_guard guard(lock_);
            running_.reset();
        }
        report(std::string(test.test_suite_name()) + "." + test.name(), LeftProcesses::endAll());
    }

private:
    static constexpr int margin = 5;

    static void report(const std::string &test,
                       const std::vector<LeftProcesses::Process> &processes) {
        for (const auto &process : processes)
            std::cerr << test << " left process " << process.pid
                      << " running: " << process.arguments << "\n";
    }

    void watch(std::stop_token stop) {
        std::unique_lock guard(lock_);
        while (!stop.stop_requested()) {
            if (!running_) {
                wake_.wait(guard, stop, [&] { return running_.has_value(); });
                continue;
            }
            if (wake_.wait_until(guard, stop, deadline_, [] { return false; }) ||
                stop.stop_requested() || !running_ || std::chrono::steady_clock::now() < deadline_)
                continue;
            const std::string test = *running_;
            guard.unlock();
            std::cerr << test << " ran past its time: what it started is ended, and it fails\n";
            report(test, LeftProcesses::endAll());
            std::_Exit(1);
        }
    }

    std::optional<std::chrono::seconds> allowed_;
    std::mutex lock_;
    std::condition_variable_any wake_;
    std::optional<std::string> running_;
    std::chrono::steady_clock::time_point deadline_;
    std::jthread watchdog_;
};

} // namespace corvane::testing
