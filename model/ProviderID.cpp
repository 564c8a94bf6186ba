/*
 * Maps each agent kind to its fixed display name.
 */
#include "model/ProviderID.h"

namespace corvane {

std::string_view displayName(ProviderID provider) {
    switch (provider) {
    case ProviderID::claudeCode:
        return "Claude Code";
    case ProviderID::codex:
        return "Codex";
    }
    // Reached only by a value that is none of the enumerators.
    return "";
}

} // namespace corvane
