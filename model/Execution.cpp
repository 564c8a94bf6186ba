/*
 * Builds execution records, derives changed copies of them, and decides whether an execution lends
 * its Remote Control name to a session. That decision runs through listedName, which asks rejoins
 * about the bridge entry. Equality and hash pass the two optional texts through sameText and
 * hashText, and the two must agree on which texts are the same for hashed containers to find equal
 * records.
 */
#include "model/Execution.h"

#include "model/CanonicalText.h"
#include "model/Hashing.h"
#include "model/Unicode.h"

namespace corvane {

namespace {

using canonicalText::sameText;
using canonicalText::hashText;

} // namespace

Execution::Execution(ExecutionID id, ProviderID provider, std::filesystem::path workingDirectory,
                     Date launchedAt, ExecutionOrigin origin, std::optional<ProcessRef> pid,
                     std::optional<ExitStatus> exit, ExecutionHost host, ExecutionRole role,
                     std::optional<std::string> remoteControlName,
                     std::optional<std::string> rejoinedEntry, bool isEntryKnown)
    : id_(id), provider_(provider), workingDirectory_(std::move(workingDirectory)),
      launchedAt_(launchedAt), origin_(origin), pid_(std::move(pid)), exit_(exit),
      host_(std::move(host)), role_(role), remoteControlName_(std::move(remoteControlName)),
      rejoinedEntry_(std::move(rejoinedEntry)), isEntryKnown_(isEntryKnown) {}

// Compares by Unicode canonical equivalence, not by bytes: a precomposed é matches an e followed
// by a combining accent. Without a rejoined entry the answer is false, whatever the bridge.
bool Execution::rejoins(const std::optional<std::string> &bridge) const {
    if (!rejoinedEntry_)
        return false;
    if (!bridge)
        return true;
    return unicode::canonicallyEqual(*rejoinedEntry_, *bridge);
}

// Take a known entry, the name "api" and the rejoined entry "a": bridge "a" or no bridge gives
// nothing, while bridge "b" gives "api". With no rejoined entry the name is given for any bridge.
std::optional<std::string> Execution::listedName(const std::optional<std::string> &bridge) const {
    // A session that rejoined the entry already listed is shown under that entry, not anew.
    if (!isEntryKnown_ || rejoins(bridge))
        return std::nullopt;
    return remoteControlName_;
}

Execution Execution::ended(ExitStatus status) const {
    Execution copy = *this;
    copy.exit_ = status;
    return copy;
}

Execution Execution::withPid(std::optional<ProcessRef> pid) const {
    Execution copy = *this;
    copy.pid_ = std::move(pid);
    return copy;
}

// The id alone does not decide: a live record and its ended copy share an id but are not equal.
bool Execution::operator==(const Execution &other) const {
    return id_ == other.id_ && provider_ == other.provider_ &&
           workingDirectory_ == other.workingDirectory_ && launchedAt_ == other.launchedAt_ &&
           origin_ == other.origin_ && pid_ == other.pid_ && exit_ == other.exit_ &&
           host_ == other.host_ && role_ == other.role_ &&
           sameText(remoteControlName_, other.remoteControlName_) &&
           sameText(rejoinedEntry_, other.rejoinedEntry_) && isEntryKnown_ == other.isEntryKnown_;
}

} // namespace corvane

std::size_t
std::hash<corvane::Execution>::operator()(const corvane::Execution &execution) const noexcept {
    using namespace corvane;
    // A field that equality compares may be left out here at the cost of more collisions, but one
    // it ignores must not be added.
    std::size_t seed = hashValues(execution.id(), execution.provider());
    hashCombine(seed, std::filesystem::hash_value(execution.workingDirectory()));
    hashCombine(seed, execution.launchedAt().time_since_epoch().count());
    hashCombine(seed, execution.origin());
    hashCombine(seed, execution.pid());
    hashCombine(seed, execution.exit());
    hashCombine(seed, execution.host());
    hashCombine(seed, execution.role());
    hashText(seed, execution.remoteControlName());
    hashText(seed, execution.rejoinedEntry());
    hashCombine(seed, execution.isEntryKnown());
    return seed;
}
