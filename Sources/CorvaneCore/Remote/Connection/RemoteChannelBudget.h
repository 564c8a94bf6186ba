#pragma once

#include "model/RawValueEnum.h"
#include "model/WallClock.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace corvane::core {

// The kinds of ssh channel a machine's budget counts.
enum class RemoteChannelKind { terminal, watch, probe, script, fetch, file };

} // namespace corvane::core

template <> struct corvane::RawValues<corvane::core::RemoteChannelKind> {
    static constexpr std::string_view typeName = "RemoteChannelKind";
    static constexpr std::array table{
        std::pair{corvane::core::RemoteChannelKind::terminal, "terminal"},
        std::pair{corvane::core::RemoteChannelKind::watch, "watch"},
        std::pair{corvane::core::RemoteChannelKind::probe, "probe"},
        std::pair{corvane::core::RemoteChannelKind::script, "script"},
        std::pair{corvane::core::RemoteChannelKind::fetch, "fetch"},
        std::pair{corvane::core::RemoteChannelKind::file, "file"},
    };
};

namespace corvane::core {

class RemoteChannelBudget;

// The proof that one channel of a kind is held. Dropping it does not give the channel back:
// its holder calls release() on every path.
class RemoteChannelLease {
public:
    RemoteChannelLease(std::shared_ptr<RemoteChannelBudget> budget, RemoteChannelKind kind);
    RemoteChannelKind kind() const { return kind_; }
    // Gives the channel back, once; later calls do nothing. A channel whose command was
    // abandoned at its time-out stays counted for a while.
    void release(bool timedOut);

private:
    RemoteChannelKind kind_;
    std::shared_ptr<RemoteChannelBudget> budget_;
    std::mutex lock_;
    bool released_ = false;
};

// One machine's count of the ssh channels its sshd allows over one connection (MaxSessions).
// Terminals, watch channels and probes never wait; scripts need one free channel, fetches and
// file operations two; waiting scripts are served before fetches and file operations. Safe to
// use from any thread; its deadlines run on the injected clock.
class RemoteChannelBudget : public std::enable_shared_from_this<RemoteChannelBudget> {
public:
    static constexpr int defaultLimit = 10;
    static constexpr std::chrono::seconds linger{30};

    struct Usage {
        int limit = 0;
        int terminals = 0;
        std::map<RemoteChannelKind, int> held;
        int lingering = 0;
        int waiting = 0;

        int inUse() const;
        // What the limit leaves, never below 0.
        int free() const;
        bool operator==(const Usage &) const = default;
    };

    static std::shared_ptr<RemoteChannelBudget> make(int limit, std::chrono::nanoseconds lingerFor,
                                                     std::shared_ptr<Clock> clock);
    ~RemoteChannelBudget();

    // Returns at once when the kind may take a channel now, else waits in the queue at most
    // `wait`. Throws RemoteError::refused or, for a file channel, ProjectFileError's
    // too-many-channels when none came in time (or a file channel cannot fit at all), and
    // RemoteCancelled when `stop` is requested while waiting.
    std::shared_ptr<RemoteChannelLease> lease(RemoteChannelKind kind, std::chrono::nanoseconds wait,
                                              std::stop_token stop = {});
    void release(RemoteChannelKind kind, bool timedOut);
    // The machine refused a channel the budget had free: one more counts for a while.
    void noteRefused();
    // The machine's MaxSessions; absent restores the default; never below 2.
    void setLimit(std::optional<int> limit);
    void setTerminals(int count);
    // A new master started: lingering channels and terminals are forgotten.
    void newMaster();
    Usage usage();

private:
    struct Waiter {
        std::uint64_t id;
        RemoteChannelKind kind;
        Date deadline;
    };
    struct Outcome {
        bool granted = false;
        std::exception_ptr error;
    };

    RemoteChannelBudget(int limit, std::chrono::nanoseconds lingerFor,
                        std::shared_ptr<Clock> clock);

    int used() const;
    bool allows(RemoteChannelKind kind, const std::vector<Waiter> &ahead) const;
    bool take(RemoteChannelKind kind);
    void pruneLingering();
    void grant();
    void giveUpExpired();
    void addLingering();
    void wakeTimer();
    void runTimer(std::stop_token stop);

    std::shared_ptr<Clock> clock_;
    std::chrono::nanoseconds lingerFor_;
    std::mutex lock_;
    std::condition_variable_any changed_;
    std::condition_variable_any timerWoken_;
    int limit_;
    int terminals_ = 0;
    std::map<RemoteChannelKind, int> held_;
    std::vector<Date> lingering_;
    std::vector<Waiter> waiters_;
    std::map<std::uint64_t, Outcome> outcomes_;
    std::uint64_t nextID_ = 1;
    std::stop_source timerWake_;
    bool timerDue_ = false;
    std::jthread timer_;
};

} // namespace corvane::core
