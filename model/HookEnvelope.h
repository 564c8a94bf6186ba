#pragma once

#include "model/Bytes.h"
#include "model/Date.h"
#include "model/ExecutionID.h"
#include "model/JsonFwd.h"
#include "model/ProviderID.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>

// One agent hook event as the hook helper sends it to the application's hook socket: a compact
// JSON header, one line feed, then the hook's input exactly as received. Unlike console frames,
// a hook frame has no size limit and its payload need not be text.

namespace corvane {

// Why a hook frame could not be read.
class HookWireError : public std::exception {
public:
    enum class Kind {
        headerMissing,
        headerUnreadable,
        unsupportedVersion,
        unknownProvider,
        truncated
    };

    static HookWireError headerMissing();
    static HookWireError headerUnreadable(std::string reason);
    static HookWireError unsupportedVersion(std::int64_t version);
    static HookWireError unknownProvider(std::string provider);
    static HookWireError truncated(std::int64_t expected, std::int64_t received);

    Kind kind() const { return kind_; }
    // The payload of headerUnreadable and of unknownProvider.
    const std::string &text() const { return text_; }
    // The payload of unsupportedVersion.
    std::int64_t version() const { return first_; }
    // The payloads of truncated.
    std::int64_t expected() const { return first_; }
    std::int64_t received() const { return second_; }

    const std::string &description() const { return description_; }
    const char *what() const noexcept override { return description_.c_str(); }

    bool operator==(const HookWireError &other) const;

private:
    HookWireError(Kind kind, std::string text, std::int64_t first, std::int64_t second);

    Kind kind_;
    std::string text_;
    std::int64_t first_;
    std::int64_t second_;
    std::string description_;
};

struct HookEnvelope {
    // The only header version written and accepted.
    static constexpr std::int64_t version = 1;

    ProviderID provider;
    // The execution the hook ran in, when the helper knew it.
    std::optional<ExecutionID> execution;
    // When the hook helper received the event.
    Date at;
    // The hook's input exactly as received.
    Bytes payload;

    HookEnvelope(ProviderID provider, std::optional<ExecutionID> execution, Date at, Bytes payload)
        : provider(provider), execution(execution), at(at), payload(std::move(payload)) {}

    // The header as it travels: "provider" stays text until the version has been checked, and
    // "execution" is any text, read as an execution only when it is a UUID.
    struct Header {
        std::int64_t v = version;
        std::string provider;
        std::optional<std::string> execution;
        // Seconds since 1970, with fraction.
        double at = 0;
        std::int64_t bytes = 0;

        Json toJson() const;
        // Throws DecodingError.
        static Header fromJson(const Json &value);
    };

    // The frame. Our time points are always a finite number of seconds, so the header is always
    // writable and this never fails.
    Bytes encoded() const;
    // Throws HookWireError.
    static HookEnvelope decoded(std::span<const std::uint8_t> frame);

    bool operator==(const HookEnvelope &) const = default;
};

} // namespace corvane

template <> struct std::hash<corvane::HookWireError> {
    std::size_t operator()(const corvane::HookWireError &error) const noexcept;
};

template <> struct std::hash<corvane::HookEnvelope> {
    std::size_t operator()(const corvane::HookEnvelope &envelope) const noexcept;
};
