#pragma once

#include "model/Bytes.h"
#include "model/LaunchOptions.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::providers {

// The per-launch settings files the application hands the agent with "--settings": its hooks,
// its status-line relay and the phone console's relay hook.
struct ClaudeLaunchSettings {
    ClaudeLaunchSettings() = delete;

    // Settings objects sort their keys at every level, as the written file does.
    using Object = nlohmann::json;

    // The phone console's fixed instruction to its model: copy the added context, nothing else.
    static const std::string consoleSystemPrompt;

    // The hooks of the five events the application follows, all running the hook helper with
    // the socket and the agent's name.
    static Object hookSettings(const HookDelivery &hooks);
    // The status-line object that runs the hook helper's relay in front of the user's own
    // status-line command, keeping the user's display keys.
    static Object relayedStatusLine(const StatusLineRelay &relay,
                                    const std::optional<Object> &personal);
    // The phone console's settings: thinking off and one prompt hook, the console relay.
    static Object consoleSettings(const std::filesystem::path &helper,
                                  const std::filesystem::path &socket);

    // Compact, keys sorted, each "/" inside a text written as "\/".
    static Bytes encoded(const Object &settings);
};

} // namespace corvane::providers
