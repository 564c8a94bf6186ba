#pragma once

#include "model/Date.h"
#include "model/ProviderSessionID.h"
#include "model/RawValueEnum.h"
#include "model/ReportedActivity.h"
#include "model/Url.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// One entry of an agent's own register of running sessions: one agent process.
struct LiveSessionRecord {
    // What the agent says the process is doing.
    enum class Status { busy, idle, waiting, shell };

    std::int32_t pid = 0;
    // With `pid`, tells whether a pid still names the same process. The only field a holder
    // may fill in after the record is made.
    std::optional<Date> processStartedAt;
    // Clock ticks since the reporting computer booted, where its system gives them: another way
    // to tell whether a pid still names the same process.
    std::optional<std::uint64_t> processStartTicks;
    // The process-id namespace in which `pid` is valid, when the reporter names one.
    std::optional<std::string> pidDomain;
    std::optional<Date> sessionStartedAt;
    std::optional<ProviderSessionID> sessionID;
    std::optional<std::filesystem::path> workingDirectory;
    std::optional<std::string> name;
    bool isNameUserChosen = false;
    bool isNameSetByHook = false;
    // The agent's bare conversation id, without prefix; the remote-control link is built from it.
    std::optional<std::string> conversationID;
    std::optional<Status> status;
    // The reported status text when it is none of the known ones.
    std::optional<std::string> unrecognizedStatus;
    // Free text from the agent on what it waits for.
    std::optional<std::string> waitingFor;
    std::optional<Date> updatedAt;
    std::optional<std::string> tmuxTarget;
    std::optional<std::string> cliVersion;
    // Activity read from the transcript; consulted only when the register gives no status.
    std::optional<ReportedActivity> transcriptActivity;

    LiveSessionRecord(std::int32_t pid, std::optional<Date> processStartedAt,
                      std::optional<Date> sessionStartedAt,
                      std::optional<ProviderSessionID> sessionID,
                      std::optional<std::filesystem::path> workingDirectory,
                      std::optional<std::string> name, bool isNameUserChosen, bool isNameSetByHook,
                      std::optional<std::string> conversationID, std::optional<Status> status,
                      std::optional<std::string> unrecognizedStatus,
                      std::optional<std::string> waitingFor, std::optional<Date> updatedAt,
                      std::optional<std::string> tmuxTarget, std::optional<std::string> cliVersion,
                      std::optional<ReportedActivity> transcriptActivity,
                      std::optional<std::uint64_t> processStartTicks,
                      std::optional<std::string> pidDomain);

    // What the record says the session is doing; a shell reports nothing, and without a status
    // the transcript's activity stands.
    std::optional<ReportedActivity> reportedActivity() const;
    // The agent's remote-control web page of the session; absent without a conversation id.
    std::optional<Url> remoteControlURL() const;

    bool operator==(const LiveSessionRecord &other) const;
};

template <> struct RawValues<LiveSessionRecord::Status> {
    static constexpr std::string_view typeName = "Status";
    static constexpr std::array table{
        std::pair{LiveSessionRecord::Status::busy, "busy"},
        std::pair{LiveSessionRecord::Status::idle, "idle"},
        std::pair{LiveSessionRecord::Status::waiting, "waiting"},
        std::pair{LiveSessionRecord::Status::shell, "shell"},
    };
};

// The running sessions an agent reports on one computer.
struct LiveSessionSurvey {
    // How much of the register could be read.
    class Coverage {
    public:
        enum class Kind { complete, unavailable, partial };

        static Coverage complete() { return Coverage(Kind::complete, {}, 0, 0); }
        // The register could not be read at all; the reason says why, in words.
        static Coverage unavailable(std::string reason) {
            return Coverage(Kind::unavailable, std::move(reason), 0, 0);
        }
        // `unreadable` of the register's `total` entries failed to read.
        static Coverage partial(std::int64_t unreadable, std::int64_t total) {
            return Coverage(Kind::partial, {}, unreadable, total);
        }

        Kind kind() const { return kind_; }
        // The reason of an `unavailable` coverage; empty otherwise.
        const std::string &reason() const { return reason_; }
        // The counts of a `partial` coverage; 0 otherwise.
        std::int64_t unreadable() const { return unreadable_; }
        std::int64_t total() const { return total_; }

        // Only a complete read rules anything out.
        bool isConclusive() const { return kind_ == Kind::complete; }
        // What was missed, in words: the reason, or "<n> of <m> entries could not be read";
        // absent when nothing was.
        std::optional<std::string> shortfall() const;

        bool operator==(const Coverage &other) const;

    private:
        Coverage(Kind kind, std::string reason, std::int64_t unreadable, std::int64_t total)
            : kind_(kind), reason_(std::move(reason)), unreadable_(unreadable), total_(total) {}

        Kind kind_;
        std::string reason_;
        std::int64_t unreadable_;
        std::int64_t total_;
    };

    // In the order the provider reports them.
    std::vector<LiveSessionRecord> records;
    Coverage coverage = Coverage::complete();

    // No records, and the reason the register could not be read.
    static LiveSessionSurvey unavailable(std::string reason) {
        return {{}, Coverage::unavailable(std::move(reason))};
    }

    bool operator==(const LiveSessionSurvey &) const = default;
};

// The agent's web page through which a person drives a session remotely.
struct RemoteControlLink {
    RemoteControlLink() = delete;

    // "https://<the agent's web host>/code/session_<id>", the id appended as it is; absent for
    // an empty id, or one holding a character that a path segment does not hold as itself
    // ("/", "?", "#", "%", a space, ...).
    static std::optional<Url> url(std::string_view bareID);
};

} // namespace corvane

template <> struct std::hash<corvane::LiveSessionRecord> {
    std::size_t operator()(const corvane::LiveSessionRecord &record) const noexcept;
};

template <> struct std::hash<corvane::LiveSessionSurvey::Coverage> {
    std::size_t operator()(const corvane::LiveSessionSurvey::Coverage &coverage) const noexcept;
};

template <> struct std::hash<corvane::LiveSessionSurvey> {
    std::size_t operator()(const corvane::LiveSessionSurvey &survey) const noexcept;
};
