/*
 * Reduces the conversations in `writing` to one session id: those without an id are skipped,
 * repeats count once, and none or several give nothing.
 */
#include "CorvaneUI/Runner/ConsoleLiveState.h"

#include <unordered_set>

namespace corvane::ui {

std::optional<ProviderSessionID> ConsoleLiveState::sessionID() const {
    std::unordered_set<ProviderSessionID> ids;
    for (const auto &conversation : writing)
        if (conversation.sessionID)
            ids.insert(*conversation.sessionID);
    if (ids.size() != 1)
        return std::nullopt;
    return *ids.begin();
}

} // namespace corvane::ui
