#pragma once

#include "model/ProviderContext.h"
#include "model/ProviderID.h"

#include <filesystem>
#include <map>

namespace corvane::providers::InstalledProviders {

// The context one kind of agent is made over: a copy of the shared context whose program choice
// is that kind's own entry of `executableOverrides`, or none without an entry (a choice the
// shared context carried never passes to an agent it was not made for). Copies share the ports.
ProviderContext context(ProviderID id, const ProviderContext &shared,
                        const std::map<ProviderID, std::filesystem::path> &executableOverrides);

} // namespace corvane::providers::InstalledProviders
