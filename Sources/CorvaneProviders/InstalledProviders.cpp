/*
 * Builds the session providers, giving each kind of agent a context of its own. `all` walks the
 * kinds, derives the context of each and hands it to `make`.
 */
#include "CorvaneProviders/InstalledProviders.h"

#include "CorvaneProviders/ClaudeCode/ClaudeCodeProvider.h"
#include "CorvaneProviders/Codex/CodexProvider.h"

#include <stdexcept>

namespace corvane::providers::InstalledProviders {

ProviderContext context(ProviderID id, const ProviderContext &shared,
                        const std::map<ProviderID, std::filesystem::path> &executableOverrides) {
    ProviderContext copy = shared;
    auto entry = executableOverrides.find(id);
    // The copy may hold a program chosen for another agent, so a missing entry must clear it
    // rather than leave it alone.
    if (entry == executableOverrides.end())
        copy.executableOverride.reset();
    else
        copy.executableOverride = entry->second;
    return copy;
}

std::shared_ptr<SessionProvider> make(ProviderID id, const ProviderContext &context) {
    switch (id) {
    case ProviderID::claudeCode:
        return std::make_shared<ClaudeCodeProvider>(context);
    case ProviderID::codex:
        return std::make_shared<CodexProvider>(context);
    }
    // Reached only by a value outside the cases above, such as one cast from a number.
    throw std::invalid_argument("unknown kind of agent");
}

std::vector<std::shared_ptr<SessionProvider>>
all(const ProviderContext &context,
    const std::map<ProviderID, std::filesystem::path> &executableOverrides) {
    std::vector<std::shared_ptr<SessionProvider>> providers;
    // The function's name is qualified below because the parameter `context` hides it.
    for (ProviderID id : allCases<ProviderID>())
        providers.push_back(
            make(id, InstalledProviders::context(id, context, executableOverrides)));
    return providers;
}

} // namespace corvane::providers::InstalledProviders
