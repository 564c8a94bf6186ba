#pragma once

#include "model/ExecutionID.h"
#include "model/JsonFwd.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

// The frames that cross the console socket: one request from the hook helper, one reply from
// the application. A frame is a compact JSON header, one line feed and a body of exactly the
// header's "bytes" UTF-8 bytes. Both ends use only these functions, so they can never disagree
// on the framing; all of them are pure and may run on any thread.

namespace corvane {

namespace ConsoleEnvelope {

// The only header version written and accepted.
inline constexpr std::int64_t version = 1;
// The largest body of a request or a reply, in UTF-8 bytes.
inline constexpr std::int64_t payloadLimit = 16384;
// The console session, and so the hook helper it starts, receives its token and its execution
// through these.
inline constexpr std::string_view tokenVariable = "CORVANE_CONSOLE_TOKEN";
inline constexpr std::string_view executionVariable = "CORVANE_EXECUTION_ID";
// How long the hook helper waits for the reply; also the listener's deadline per connection.
inline constexpr std::chrono::seconds helperWait{25};
// How long the application may take to find an answer before it sends the too-slow one.
inline constexpr std::chrono::seconds appBudget{20};
// The time-out the console session's settings give its prompt hook.
inline constexpr int hookTimeoutSeconds = 30;

} // namespace ConsoleEnvelope

// Why a console frame could not be written or read. Never sent over the socket; the listener
// logs the text, the hook helper shows it inside its fallback answer.
class ConsoleWireError : public std::exception {
public:
    enum class Kind {
        headerMissing,
        headerUnreadable,
        unsupportedVersion,
        truncated,
        tooLarge,
        notText
    };

    static ConsoleWireError headerMissing();
    static ConsoleWireError headerUnreadable(std::string reason);
    static ConsoleWireError unsupportedVersion(std::int64_t version);
    static ConsoleWireError truncated(std::int64_t expected, std::int64_t received);
    static ConsoleWireError tooLarge(std::int64_t byteCount);
    static ConsoleWireError notText();

    Kind kind() const { return kind_; }
    // The payload of headerUnreadable.
    const std::string &reason() const { return reason_; }
    // The payloads of truncated.
    std::int64_t expected() const { return first_; }
    std::int64_t received() const { return second_; }

    const std::string &description() const { return description_; }
    const char *what() const noexcept override { return description_.c_str(); }

    bool operator==(const ConsoleWireError &other) const;

private:
    ConsoleWireError(Kind kind, std::string reason, std::int64_t first, std::int64_t second);

    Kind kind_;
    std::string reason_;
    std::int64_t first_;
    std::int64_t second_;
    std::string description_;
};

// One prompt relayed from the console session.
struct ConsoleRequest {
    ExecutionID execution;
    std::string token;
    std::string prompt;

    ConsoleRequest(ExecutionID execution, std::string token, std::string prompt)
        : execution(execution), token(std::move(token)), prompt(std::move(prompt)) {}

    // The header as it travels; "execution" stays text until the frame's other checks passed.
    struct Header {
        std::int64_t v = ConsoleEnvelope::version;
        std::string execution;
        std::string token;
        std::int64_t bytes = 0;

        Json toJson() const;
        // Throws DecodingError.
        static Header fromJson(const Json &value);
    };

    // Shows the execution and the prompt's size, never the token or the prompt itself.
    std::string description() const;

    // Throws ConsoleWireError (tooLarge) for a prompt over the limit; nothing else fails.
    std::string encoded() const;
    // Throws ConsoleWireError.
    static ConsoleRequest decoded(std::string_view frame);

    bool operator==(const ConsoleRequest &other) const;
};

// The application's answer to one request.
struct ConsoleReply {
    std::string answer;

    explicit ConsoleReply(std::string answer) : answer(std::move(answer)) {}

    struct Header {
        std::int64_t v = ConsoleEnvelope::version;
        std::int64_t bytes = 0;

        Json toJson() const;
        // Throws DecodingError.
        static Header fromJson(const Json &value);
    };

    // Never fails: an answer over the limit is cut at a line and marked "…(cut short)".
    std::string encoded() const;
    // Throws ConsoleWireError.
    static ConsoleReply decoded(std::string_view frame);

    bool operator==(const ConsoleReply &other) const;
};

} // namespace corvane

template <> struct std::hash<corvane::ConsoleWireError> {
    std::size_t operator()(const corvane::ConsoleWireError &error) const noexcept;
};

template <> struct std::hash<corvane::ConsoleRequest> {
    std::size_t operator()(const corvane::ConsoleRequest &request) const noexcept;
};

template <> struct std::hash<corvane::ConsoleReply> {
    std::size_t operator()(const corvane::ConsoleReply &reply) const noexcept;
};
