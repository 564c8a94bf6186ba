#pragma once

#include "CorvaneCore/Execution/ExternalStopScript.h"
#include "CorvaneCore/ProviderRegistry.h"

#include "model/Date.h"
#include "model/ExecutionID.h"
#include "model/ExternalSession.h"
#include "model/LiveSession.h"
#include "model/MachineID.h"
#include "model/ProcessInspecting.h"
#include "model/ProcessRef.h"
#include "model/ProviderInstance.h"
#include "model/ProviderSessionID.h"
#include "model/ReportedActivity.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"
#include "model/WallClock.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvane::core {

// One conversation seen live in an agent's register of running processes.
struct LiveConversation {
    ProviderInstance instance;
    std::optional<ProviderSessionID> sessionID;
    std::optional<std::string> conversationID;

    // The key of the conversation's session; absent without a session id.
    std::optional<SessionKey> sessionKey() const;
    // The same instance, and the same session or the same thread.
    bool matches(const SessionSummary &summary) const;
    // The same instance and this very session; another part of the thread does not count.
    bool isWriting(const SessionSummary &summary) const;

    bool operator==(const LiveConversation &) const = default;
};

// A conversation id an agent process reported, kept for naming Remote Control sessions.
struct RemoteControlEntry {
    // Absent for this computer.
    std::optional<MachineID> machine;
    std::string bridge;

    bool operator==(const RemoteControlEntry &) const = default;
};

} // namespace corvane::core

template <> struct std::hash<corvane::core::LiveConversation> {
    std::size_t operator()(const corvane::core::LiveConversation &conversation) const noexcept;
};

template <> struct std::hash<corvane::core::RemoteControlEntry> {
    std::size_t operator()(const corvane::core::RemoteControlEntry &entry) const noexcept;
};

namespace corvane::core {

// The health of one instance's register as one survey saw it. Only records of the
// application's own executions count towards the collections.
struct RegisterReading {
    LiveSessionSurvey::Coverage coverage = LiveSessionSurvey::Coverage::complete();
    std::unordered_map<ExecutionID, std::string> unrecognizedStatuses;
    std::unordered_map<ExecutionID, std::string> versions;
    std::unordered_set<ExecutionID> unidentified;
    std::unordered_set<ExecutionID> unstated;

    bool operator==(const RegisterReading &) const = default;
};

// The conversations live outside the application.
struct RunningElsewhere {
    std::unordered_set<LiveConversation> identities;
    // Last seen on instances that do not answer now: whether they still run cannot be told.
    std::unordered_set<LiveConversation> unknown;

    bool contains(const SessionSummary &summary) const;
    bool isUnknown(const SessionSummary &summary) const;
    // Called on the new value: conversations of instances that stopped answering stay unknown
    // while they stay silent; once everything answers, nothing is unknown.
    RunningElsewhere carrying(const RunningElsewhere &previous,
                              const std::unordered_set<ProviderInstance> &unanswered) const;

    bool operator==(const RunningElsewhere &) const = default;
};

// What one survey of every instance's register found.
struct LiveSurvey {
    RunningElsewhere elsewhere;
    std::unordered_map<ExecutionID, std::unordered_set<LiveConversation>> own;
    std::unordered_map<ExecutionID, ReportedActivity> activity;
    std::unordered_map<ProviderInstance, RegisterReading> registers;
    // Remote instances whose register could not be read or whose computer stopped answering.
    std::unordered_set<ProviderInstance> unanswered;
    std::unordered_map<ExecutionID, std::unordered_set<std::string>> registerBridges;
    std::unordered_set<RemoteControlEntry> entries;
    std::unordered_map<RemoteControlEntry, std::string> chosenNames;
    // The own executions whose process was running once the registers were read (one on
    // another computer counts while known). Only these can be missing from a register: one
    // launched since, or whose process ended before its end was recorded, has no entry by rights.
    std::unordered_set<ExecutionID> running;

    bool operator==(const LiveSurvey &) const = default;
};

// Looks for agent processes the application did not start, so that a launch does not put a
// second agent into a conversation, and stops one on another computer when asked. A value:
// copies share the registry. Safe to use from any thread; it keeps no state between calls.
class LaunchGuard {
public:
    using ThreadLookup = std::function<std::optional<std::string>(const SessionKey &)>;
    using Owner = std::function<std::optional<ExecutionID>(const ProcessRef &)>;
    using IsOwn = std::function<bool(const ProcessRef &)>;

    // One instance's register as one survey read it.
    struct RegisterRows {
        struct Row {
            LiveSessionRecord record;
            LiveConversation conversation;
            // Absent for a process the application did not start, and for Codex's service.
            std::optional<ExecutionID> execution;
        };
        ProviderInstance instance;
        LiveSessionSurvey::Coverage coverage = LiveSessionSurvey::Coverage::complete();
        std::shared_ptr<ProcessInspecting> inspector;
        std::vector<Row> rows;
    };

    // `waits` measures and paces the watch after a stop on another computer: the monotonic
    // clock when none is given, so that a stepped system clock does not move its deadline.
    LaunchGuard(std::shared_ptr<ProviderRegistry> registry, std::shared_ptr<const WallClock> clock,
                std::chrono::nanoseconds stopGrace, ThreadLookup threadOf,
                std::shared_ptr<Clock> waits = nullptr);

    // Every instance's register, on this computer and on every remote one.
    LiveSurvey survey(const Owner &owner) const;
    // The outside processes that hold the session or another part of its thread.
    ExternalSessionSurvey check(const SessionSummary &summary, const IsOwn &isOwn) const;
    // Hangs up a process on another computer, only when the process that has the pid there
    // still has the recorded start; true once it is seen gone. Never signals this computer.
    bool stop(const ProcessRef &process, Date startedAt,
              std::optional<std::uint64_t> startTicks) const;

    const Clock &waits() const { return *waits_; }

    static std::optional<ExternalSession::Match>
    match(const std::optional<ProviderSessionID> &sessionID,
          const std::optional<std::string> &conversationID, const SessionSummary &summary);
    // Why a computer could not be read, in words.
    static std::string reason(const std::exception &error);
    // Own processes started by another registered process of the same execution.
    static std::unordered_set<ProcessRef> ranBySessions(const std::vector<RegisterRows> &list);
    static std::set<std::int32_t> codexServices(const LiveSessionSurvey &survey,
                                                const ProviderInstance &instance,
                                                ProcessInspecting &inspector);

private:
    // The record's conversation id, or the thread the index holds for its session.
    std::optional<std::string> conversationOf(const LiveSessionRecord &record,
                                              const ProviderInstance &instance) const;
    // Watches a hung-up process until it goes or the grace ends.
    bool watchGoing(RemoteRunning &remote, std::int32_t pid,
                    const ExternalStopScript::Proof &proof) const;

    std::shared_ptr<ProviderRegistry> registry_;
    std::shared_ptr<const WallClock> clock_;
    ThreadLookup threadOf_;
    std::chrono::nanoseconds machineStopGrace_;
    std::shared_ptr<Clock> waits_;
};

} // namespace corvane::core
