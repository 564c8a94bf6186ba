/*
 * Hashes launch options and the two path pairs they may carry, over the same fields their equality
 * compares.
 */
#include "model/LaunchOptions.h"

#include "model/Hashing.h"

using corvane::hashCombine;
using corvane::hashValues;
using std::filesystem::hash_value;

std::size_t
std::hash<corvane::HookDelivery>::operator()(const corvane::HookDelivery &hooks) const noexcept {
    // The filesystem library's own hash agrees with path equality: "a//b" and "a/b" compare equal
    // and hash alike.
    return hashValues(hash_value(hooks.helper), hash_value(hooks.socket));
}

std::size_t std::hash<corvane::StatusLineRelay>::operator()(
    const corvane::StatusLineRelay &relay) const noexcept {
    return hashValues(hash_value(relay.helper), hash_value(relay.report));
}

std::size_t std::hash<corvane::LaunchOptions>::operator()(
    const corvane::LaunchOptions &options) const noexcept {
    std::size_t seed = hashValues(options.execution(), options.hooks(),
                                  options.requestedSessionID(), options.remoteControl());
    // The count precedes the arguments, so the input shows where this variable-length list ends
    // and the status line begins.
    hashCombine(seed, options.extraArguments().size());
    for (const auto &argument : options.extraArguments())
        hashCombine(seed, argument);
    hashCombine(seed, options.statusLine());
    hashCombine(seed, options.embeddedSession());
    return seed;
}
