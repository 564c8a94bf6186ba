#pragma once

#include "Support/LeftProcesses.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace corvane::testing {

// Ends what each test left running once it is over, its fixture gone, pass or fail, and names
// each process it ended on the error output. A folder of the test's own still there then (a
// program it ran wrote into it after the test removed it) is removed, and the test fails: the
// same for a folder its suite made. A test that runs past the time ctest gives it
// (CORVANE_TEST_TIMEOUT, in seconds) would be killed with everything it started left running:
// shortly before that, what it started is ended, the program's folders are removed, and the
// test fails saying so.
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

    void OnTestSuiteStart(const ::testing::TestSuite &) override {
        suiteFolders_ = LeftProcesses::notedFolderCount();
    }
    void OnTestSuiteEnd(const ::testing::TestSuite &suite) override {
        failForLeftFolders(suite.name(), suiteFolders_);
    }
    void OnTestStart(const ::testing::TestInfo &test) override {
        testFolders_ = LeftProcesses::notedFolderCount();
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
        const std::string name = std::string(test.test_suite_name()) + "." + test.name();
        report(name, LeftProcesses::endAll());
        failForLeftFolders(name, testFolders_);
    }

private:
    static constexpr int margin = 5;

    static void report(const std::string &test,
                       const std::vector<LeftProcesses::Process> &processes) {
        for (const auto &process : processes)
            std::cerr << test << " left process " << process.pid
                      << " running: " << process.arguments << "\n";
    }

    // Still inside the test (or the suite), so the failure is its own.
    static void failForLeftFolders(const std::string &owner, std::size_t since) {
        for (const auto &folder : LeftProcesses::removeLeftFolders(since)) {
            std::string holding;
            for (const auto &file : folder.holding)
                holding += "\n  " + file;
            ADD_FAILURE() << owner << " left its folder " << folder.path.string() << " behind, "
                          << (holding.empty() ? std::string("empty") : "holding" + holding);
        }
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
            // No destructor runs past this point: the program's folders go here.
            for (const auto &folder : LeftProcesses::removeLeftFolders(0))
                std::cerr << test << " had its folder " << folder.path.string() << " removed\n";
            std::_Exit(1);
        }
    }

    std::size_t suiteFolders_ = 0;
    std::size_t testFolders_ = 0;
    std::optional<std::chrono::seconds> allowed_;
    std::mutex lock_;
    std::condition_variable_any wake_;
    std::optional<std::string> running_;
    std::chrono::steady_clock::time_point deadline_;
    std::jthread watchdog_;
};

} // namespace corvane::testing
