#pragma once

#include "model/Hashing.h"
#include "model/ProviderCapabilities.h"
#include "model/ProviderSessionID.h"
#include "model/Unicode.h"

#include <filesystem>
#include <optional>
#include <string>

namespace corvane {

// What the console session's launch needs: the phone console fills it in, the Claude Code
// provider builds the launch from it. Never stored, so it has no JSON form.
struct ConsoleLaunchOptions {
    // The hook helper that the console session's prompt hook runs in its console mode.
    std::filesystem::path helper;
    // The console socket that hook helper connects to.
    std::filesystem::path socket;
    // The name under which the user finds the console session in the agent's phone app.
    std::string name;
    // The agent's own identifier of an earlier console conversation to continue; absent to
    // start a new one.
    std::optional<ProviderSessionID> resuming;
    // What the installed agent program can do, so that the launch uses only what it supports.
    ProviderCapabilities capabilities;

    ConsoleLaunchOptions(std::filesystem::path helper, std::filesystem::path socket,
                         std::string name, std::optional<ProviderSessionID> resuming,
                         ProviderCapabilities capabilities)
        : helper(std::move(helper)), socket(std::move(socket)), name(std::move(name)),
          resuming(std::move(resuming)), capabilities(capabilities) {}

    bool operator==(const ConsoleLaunchOptions &other) const {
        return helper == other.helper && socket == other.socket &&
               unicode::canonicallyEqual(name, other.name) && resuming == other.resuming &&
               capabilities == other.capabilities;
    }
};

} // namespace corvane

template <> struct std::hash<corvane::ConsoleLaunchOptions> {
    std::size_t operator()(const corvane::ConsoleLaunchOptions &options) const noexcept {
        return corvane::hashValues(std::filesystem::hash_value(options.helper),
                                   std::filesystem::hash_value(options.socket),
                                   corvane::unicode::canonicalHash(options.name), options.resuming,
                                   options.capabilities);
    }
};
