#pragma once

#include "model/RawValueEnum.h"

#include <string_view>

namespace corvane {

// The kind of coding agent. Wherever something is done once per kind, it goes in this order.
enum class ProviderID { claudeCode, codex };

template <> struct RawValues<ProviderID> {
    static constexpr std::string_view typeName = "ProviderID";
    static constexpr std::array table{
        std::pair{ProviderID::claudeCode, "claude"},
        std::pair{ProviderID::codex, "codex"},
    };
};

// "Claude Code" or "Codex": every text that names an agent uses these.
std::string_view displayName(ProviderID provider);

inline constexpr std::array<ProviderID, 2> allProviderIDs{ProviderID::claudeCode,
                                                          ProviderID::codex};

} // namespace corvane
