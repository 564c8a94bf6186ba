/*
 * Compares, hashes and interprets what git reported about a folder, from a whole GitObservation
 * down through GitStatus to the head, changes and upstream it holds. The hash of an outer type is
 * built from the hashes of its parts. Texts pair canonical comparison with canonicalHash, and
 * paths pair path equality with hash_value; each pair must stay matched, because equal values have
 * to hash equal.
 */
#include "model/GitStatus.h"

#include "model/Hashing.h"
#include "model/Unicode.h"

namespace corvane {

namespace {

void combineText(std::size_t &seed, const std::string &text) {
    hashCombine(seed, unicode::canonicalHash(text));
}

// hash_value gives equal paths equal hashes even when they are spelled differently: "a//b" equals
// "a/b".
void combinePath(std::size_t &seed, const std::filesystem::path &path) {
    hashCombine(seed, std::filesystem::hash_value(path));
}

} // namespace

// The kind counts as well as the text: a branch "main" and an unborn "main" are different heads.
bool GitHead::operator==(const GitHead &other) const {
    return kind_ == other.kind_ && unicode::canonicallyEqual(payload_, other.payload_);
}

bool GitNotCheckedReason::operator==(const GitNotCheckedReason &other) const {
    return kind_ == other.kind_ && unicode::canonicallyEqual(reason_, other.reason_);
}

bool GitUpstream::operator==(const GitUpstream &other) const {
    return unicode::canonicallyEqual(name, other.name) && ahead == other.ahead &&
           behind == other.behind;
}

// An unborn head yields its name as well; a detached one yields nothing, as its payload is a
// commit and not a branch.
std::optional<std::string> GitStatus::branch() const {
    if (head.kind() == GitHead::Kind::detached)
        return std::nullopt;
    return head.payload();
}

// Works on the text of the paths without touching the disk, so symbolic links are not followed.
// "/r/./.git" against "/r/.git" is not linked; "/r/.git/worktrees/w" against "/r/.git" is.
bool GitStatus::isLinkedWorktree() const {
    return gitDirectory.lexically_normal() != commonGitDirectory.lexically_normal();
}

// Paths are compared as stored, without the normalising that isLinkedWorktree() does, so
// "/r/./.git" and "/r/.git" make two statuses unequal.
bool GitStatus::operator==(const GitStatus &other) const {
    return unicode::canonicallyEqual(repositoryName, other.repositoryName) &&
           worktreeRoot == other.worktreeRoot && gitDirectory == other.gitDirectory &&
           commonGitDirectory == other.commonGitDirectory && head == other.head &&
           generation == other.generation && changes == other.changes &&
           upstream == other.upstream && watchesWorkingTree == other.watchesWorkingTree;
}

// Decides by kind, not by whether the text is empty: a refused observation with an empty message
// returns a present, empty string.
std::optional<std::string> GitObservation::message() const {
    if (kind_ != Kind::refused && kind_ != Kind::unavailable)
        return std::nullopt;
    return message_;
}

bool GitObservation::operator==(const GitObservation &other) const {
    return kind_ == other.kind_ && unicode::canonicallyEqual(message_, other.message_) &&
           status_ == other.status_;
}

} // namespace corvane

using namespace corvane;

std::size_t std::hash<GitHead>::operator()(const GitHead &head) const noexcept {
    std::size_t seed = 0;
    hashCombine(seed, static_cast<int>(head.kind()));
    combineText(seed, head.payload());
    return seed;
}

std::size_t
std::hash<GitNotCheckedReason>::operator()(const GitNotCheckedReason &reason) const noexcept {
    std::size_t seed = 0;
    hashCombine(seed, static_cast<int>(reason.kind()));
    // The other kinds hold an empty reason, so for them the kind alone is enough.
    if (auto failure = reason.failure())
        combineText(seed, *failure);
    return seed;
}

std::size_t std::hash<GitChangeCounts>::operator()(const GitChangeCounts &counts) const noexcept {
    return hashValues(counts.staged, counts.unstaged, counts.untracked, counts.conflicted,
                      counts.isComplete);
}

std::size_t std::hash<ChangeState>::operator()(const ChangeState &state) const noexcept {
    std::size_t seed = 0;
    hashCombine(seed, static_cast<int>(state.kind()));
    // Counts are present only for a dirty state, so one whose counts are all 0 still mixes in more
    // than a clean one does.
    if (auto counts = state.counts())
        hashCombine(seed, *counts);
    if (state.reason())
        hashCombine(seed, *state.reason());
    return seed;
}

std::size_t std::hash<GitUpstream>::operator()(const GitUpstream &upstream) const noexcept {
    std::size_t seed = 0;
    combineText(seed, upstream.name);
    // The optional overload feeds 0 for an absent count, but 1 and then 0 for a count of 0, so the
    // two are mixed differently.
    hashCombine(seed, upstream.ahead);
    hashCombine(seed, upstream.behind);
    return seed;
}

std::size_t std::hash<GitStatus>::operator()(const GitStatus &status) const noexcept {
    std::size_t seed = 0;
    combineText(seed, status.repositoryName);
    combinePath(seed, status.worktreeRoot);
    combinePath(seed, status.gitDirectory);
    combinePath(seed, status.commonGitDirectory);
    hashCombine(seed, status.head);
    hashCombine(seed, status.generation);
    hashCombine(seed, status.changes);
    hashCombine(seed, status.upstream);
    hashCombine(seed, status.watchesWorkingTree);
    return seed;
}

std::size_t
std::hash<GitObservation>::operator()(const GitObservation &observation) const noexcept {
    std::size_t seed = 0;
    hashCombine(seed, static_cast<int>(observation.kind()));
    if (auto message = observation.message())
        combineText(seed, *message);
    if (observation.status())
        hashCombine(seed, *observation.status());
    return seed;
}
