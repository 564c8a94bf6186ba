#pragma once

#include "model/ProviderID.h"
#include "model/ProviderSessionID.h"

namespace corvane::providers {

// Throws CorvaneError::launchFailed when the session id, passed to the agent as a word of its
// command line, would be read as an option: it is empty or begins with "-". Ids come from the
// file names and contents the agent wrote, which anyone who can write there may craft.
void refuseOptionLikeSessionID(ProviderID provider, const ProviderSessionID &session);

} // namespace corvane::providers
