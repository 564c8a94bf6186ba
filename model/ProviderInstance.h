#pragma once

#include "model/JsonFwd.h"
#include "model/MachineID.h"
#include "model/ProviderID.h"

#include <array>
#include <optional>
#include <string>

namespace corvane {

// One agent kind on this computer (machine absent) or on one remote computer.
struct ProviderInstance {
    std::optional<MachineID> machine;
    ProviderID provider = ProviderID::claudeCode;

    static ProviderInstance local(ProviderID provider) { return {std::nullopt, provider}; }
    // The Claude Code instance on this computer, then the Codex one.
    static std::array<ProviderInstance, 2> allLocal();
    // The parse of `description`; absent for any other text.
    static std::optional<ProviderInstance> fromText(std::string_view text);

    bool isLocal() const { return !machine.has_value(); }
    // "claude", "codex", or "claude@ba7816bf8f01" for a machine's instance.
    std::string description() const;

    bool operator==(const ProviderInstance &) const = default;

    Json toJson() const;
    static ProviderInstance fromJson(const Json &value);
};

} // namespace corvane

template <> struct std::hash<corvane::ProviderInstance> {
    std::size_t operator()(const corvane::ProviderInstance &instance) const noexcept;
};
