#pragma once

#include "model/InstallationUpdate.h"
#include "model/ProviderContext.h"

namespace corvane::providers {

// Updating Codex: only a global npm installation of it, and only when the `codex` the system
// would run is exactly the one that the `npm` on the login shell's PATH installed. Anything else
// is refused with a sentence for the user; nothing that changes the installation runs here,
// only two read-only questions to npm.
struct CodexInstallation {
    CodexInstallation() = delete;

    // Never throws: the command to run, or the refusal.
    static InstallationUpdate update(const ProviderContext &context);
};

} // namespace corvane::providers
