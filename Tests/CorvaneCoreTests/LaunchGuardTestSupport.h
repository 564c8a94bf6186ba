/*
 * Replaces the guard's surroundings with objects whose public fields are the script. A test fills
 * the maps, queues and flags first, hands the object to the code under test, and reads counters or
 * recorded calls afterwards. A process id missing from a map yields nullopt, which stands for a
 * value that cannot be read. liveRecord() and summaryOf() build the two sides that a launch check
 * compares: a live process and a stored session.
 */
#pragma once

// Fakes for the launch guard's tests: a computer's process inspector whose answers the test
// sets, a remote runner that answers scripted outputs, a clock whose pauses pass at once, and
// makers of register records and stored sessions.

#include "CorvaneCore/Execution/LaunchGuard.h"
#include "CorvaneCore/Remote/Connection/RemoteRunning.h"
#include "CorvaneCore/Remote/Scripts/RemoteError.h"

#include "model/LiveSession.h"
#include "model/SessionSummary.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>

namespace corvane::core::testing {

class FakeInspector final : public ProcessInspecting {
public:
    // Mutable because the const isAnswering() stores each later answer here, so the last one taken
    // repeats once the queue is empty.
    mutable std::atomic<bool> answering{true};
    // Answers for the reads after the first: lets a computer fall silent mid-read.
    mutable std::deque<bool> laterAnswers;
    std::map<std::int32_t, std::int32_t> parents;
    std::map<std::int32_t, std::vector<std::string>> argumentLists;
    std::map<std::int32_t, std::uint64_t> ticks;
    std::map<std::int32_t, Date> starts;
    std::vector<RunningProcess> listed;
    bool listingFails = false;
    // Counts parent() calls that find nothing too, so zero proves that no question was asked.
    mutable std::atomic<int> parentQuestions{0};

    // Ignores the requested names and returns the whole list, so a test must list only what the
    // caller should see.
    std::vector<RunningProcess> processes(const std::set<std::string> &) override {
        if (listingFails)
            throw std::runtime_error("no listing");
        return listed;
    }
    std::vector<std::filesystem::path> openFiles(std::int32_t, bool) override { return {}; }
    std::vector<std::int32_t> descendants(std::int32_t) override { return {}; }
    std::vector<std::int32_t> descendantsOfAny(const std::set<std::int32_t> &) override {
        return {};
    }
    std::optional<Date> startTime(std::int32_t pid) override {
        auto found = starts.find(pid);
        return found == starts.end() ? std::nullopt : std::optional<Date>(found->second);
    }
    std::optional<std::int32_t> parent(std::int32_t pid) override {
        ++parentQuestions;
        auto found = parents.find(pid);
        return found == parents.end() ? std::nullopt : std::optional<std::int32_t>(found->second);
    }
    std::optional<std::uint64_t> startTicks(std::int32_t pid) override {
        auto found = ticks.find(pid);
        return found == ticks.end() ? std::nullopt : std::optional<std::uint64_t>(found->second);
    }
    std::optional<std::vector<std::string>> arguments(std::int32_t pid) override {
        auto found = argumentLists.find(pid);
        return found == argumentLists.end()
                   ? std::nullopt
                   : std::optional<std::vector<std::string>>(found->second);
    }
    // With answering true and laterAnswers {false}, the first call returns true and the following
    // ones false. The lock guards the queue and counter between calls, not against a test writing
    // laterAnswers directly, so fill the queue before sharing the object.
    bool isAnswering() const override {
        std::lock_guard guard(lock_);
        // The increment runs only while the queue has entries, so calls made before it is filled
        // do not count as the first read.
        if (!laterAnswers.empty() && reads_++ > 0) {
            const bool next = laterAnswers.front();
            laterAnswers.pop_front();
            answering = next;
        }
        return answering;
    }

private:
    mutable std::mutex lock_;
    mutable int reads_ = 0;
};

// Answers each run with the next scripted output (the last one repeats), or throws it.
class FakeRemote final : public RemoteRunning {
public:
    struct Reply {
        std::string output;
        bool fails = false;
    };
    std::deque<Reply> replies;
    std::vector<RemoteScript> ran;

    RemoteRunResult run(const RemoteScript &script, std::chrono::nanoseconds, std::int64_t,
                        std::stop_token) override {
        // Recorded before anything can throw, so failed runs appear in ran too.
        ran.push_back(script);
        if (replies.empty())
            throw std::logic_error("no reply scripted");
        // A copy, because pop_front() would leave a reference dangling. A failing reply that is
        // last in the queue stays there and fails each later run.
        Reply reply = replies.front();
        if (replies.size() > 1)
            replies.pop_front();
        if (reply.fails)
            throw RemoteError::timedOut(std::chrono::seconds(10));
        RemoteRunResult result;
        result.output.assign(reply.output.begin(), reply.output.end());
        return result;
    }
    std::unique_ptr<RemoteChannel> open(const RemoteScript &) override {
        throw std::logic_error("not used");
    }
};

// Time moves only by the pauses taken on it, which pass at once.
class SteppingClock final : public Clock {
public:
    Date now() const override { return time_; }
    // Reports a full pause and ignores the stop token. The time has no lock, so only one thread at
    // a time may use the clock.
    bool sleep(std::chrono::nanoseconds duration, std::stop_token) override {
        time_ += std::chrono::duration_cast<Date::duration>(duration);
        return true;
    }

private:
    Date time_{};
};

// Gives an idle record with just the pid and the ids passed in; tests set other fields afterwards.
// The constructor takes values by position, so the order of the nullopts matters.
inline LiveSessionRecord liveRecord(std::int32_t pid,
                                    std::optional<std::string> sessionID = std::nullopt,
                                    std::optional<std::string> conversationID = std::nullopt) {
    std::optional<ProviderSessionID> id;
    if (sessionID)
        id = ProviderSessionID(*sessionID);
    return LiveSessionRecord(pid, std::nullopt, std::nullopt, id, std::nullopt, std::nullopt, false,
                             false, std::move(conversationID), LiveSessionRecord::Status::idle,
                             std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                             std::nullopt, std::nullopt, std::nullopt);
}

// The conversation is the thread that LaunchGuard::match compares. A key that names no provider
// falls back to claudeCode, because the summary needs one.
inline SessionSummary summaryOf(const SessionKey &key,
                                std::optional<std::string> conversation = std::nullopt) {
    return SessionSummary(key, key.provider().value_or(ProviderID::claudeCode), "a session",
                          SessionSummary::DisplayNameSource::firstQuery, std::nullopt, std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                          Date{}, std::nullopt, SessionOrigin::interactive, SessionAvailability::ok,
                          false, false, {}, std::move(conversation), 1, {}, {});
}

} // namespace corvane::core::testing
