#pragma once

#include "model/ExecutionID.h"
#include "model/ProviderSessionID.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// Where the agent's hooks send their events: the helper they run and the socket it delivers to.
struct HookDelivery {
    std::filesystem::path helper;
    std::filesystem::path socket;

    bool operator==(const HookDelivery &) const = default;
};

// The helper the agent runs as its status-line command and the report file it writes.
struct StatusLineRelay {
    std::filesystem::path helper;
    std::filesystem::path report;

    bool operator==(const StatusLineRelay &) const = default;
};

// What the session launcher asks of a provider for one launch.
class LaunchOptions {
public:
    LaunchOptions(ExecutionID execution, std::optional<HookDelivery> hooks,
                  std::optional<ProviderSessionID> requestedSessionID, bool remoteControl,
                  std::vector<std::string> extraArguments,
                  std::optional<StatusLineRelay> statusLine, bool embeddedSession)
        : execution_(execution), hooks_(std::move(hooks)),
          requestedSessionID_(std::move(requestedSessionID)), remoteControl_(remoteControl),
          extraArguments_(std::move(extraArguments)), statusLine_(std::move(statusLine)),
          embeddedSession_(embeddedSession) {}

    // The execution this launch becomes; the launcher makes it before asking the provider.
    const ExecutionID &execution() const { return execution_; }
    // Hooks to install for this one launch; absent when none are.
    const std::optional<HookDelivery> &hooks() const { return hooks_; }
    // The conversation id a new session must take; absent when the agent picks its own.
    const std::optional<ProviderSessionID> &requestedSessionID() const {
        return requestedSessionID_;
    }
    bool remoteControl() const { return remoteControl_; }
    // The user's own arguments for this agent, in order.
    const std::vector<std::string> &extraArguments() const { return extraArguments_; }
    const std::optional<StatusLineRelay> &statusLine() const { return statusLine_; }
    // Whether the installed agent program can run a session embedded, without its background
    // service; the provider decides from this and the extra arguments.
    bool embeddedSession() const { return embeddedSession_; }

    bool operator==(const LaunchOptions &) const = default;

private:
    ExecutionID execution_;
    std::optional<HookDelivery> hooks_;
    std::optional<ProviderSessionID> requestedSessionID_;
    bool remoteControl_;
    std::vector<std::string> extraArguments_;
    std::optional<StatusLineRelay> statusLine_;
    bool embeddedSession_;
};

} // namespace corvane

template <> struct std::hash<corvane::HookDelivery> {
    std::size_t operator()(const corvane::HookDelivery &hooks) const noexcept;
};

template <> struct std::hash<corvane::StatusLineRelay> {
    std::size_t operator()(const corvane::StatusLineRelay &relay) const noexcept;
};

template <> struct std::hash<corvane::LaunchOptions> {
    std::size_t operator()(const corvane::LaunchOptions &options) const noexcept;
};
