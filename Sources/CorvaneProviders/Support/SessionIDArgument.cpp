/*
 * Looks at nothing but emptiness and the first character of a session id: "a-b" passes, "-a"
 * throws.
 */
#include "CorvaneProviders/Support/SessionIDArgument.h"

#include "model/CorvaneError.h"

namespace corvane::providers {

void refuseOptionLikeSessionID(ProviderID provider, const ProviderSessionID &session) {
    if (session.rawValue.empty() || session.rawValue.front() == '-')
        throw CorvaneError::launchFailed(provider, "the session id would be read as an option");
}

} // namespace corvane::providers
