#include "CorvaneProviders/InstalledProviders.h"

namespace corvane::providers::InstalledProviders {

ProviderContext context(ProviderID id, const ProviderContext &shared,
                        const std::map<ProviderID, std::filesystem::path> &executableOverrides) {
    ProviderContext copy = shared;
    auto entry = executableOverrides.find(id);
    if (entry == executableOverrides.end())
        copy.executableOverride.reset();
    else
        copy.executableOverride = entry->second;
    return copy;
}

} // namespace corvane::providers::InstalledProviders
