#pragma once

#include "model/ProviderContext.h"
#include "model/ProviderID.h"
#include "model/SessionProvider.h"

#include <filesystem>
#include <map>
#include <memory>
#include <vector>

namespace corvane::providers::InstalledProviders {

// The context one kind of agent is made over: a copy of the shared context whose program choice
// is that kind's own entry of `executableOverrides`, or none without an entry (a choice the
// shared context carried never passes to an agent it was not made for). Copies share the ports.
ProviderContext context(ProviderID id, const ProviderContext &shared,
                        const std::map<ProviderID, std::filesystem::path> &executableOverrides);

// The provider of one kind of agent over the given context, each with caches of its own. Keeps no
// state, so any thread may call it; the core makes remote computers' providers with it.
std::shared_ptr<SessionProvider> make(ProviderID id, const ProviderContext &context);

// One provider per kind of agent, in the order of the kinds, whether or not the agent is
// installed; each over its own context (see `context`).
std::vector<std::shared_ptr<SessionProvider>>
all(const ProviderContext &context,
    const std::map<ProviderID, std::filesystem::path> &executableOverrides);

} // namespace corvane::providers::InstalledProviders
