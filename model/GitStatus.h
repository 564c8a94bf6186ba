#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace corvane {

// Where HEAD points. Every case carries a text: the branch name without "refs/heads/", or for a
// detached HEAD the first seven characters of the commit's object name.
class GitHead {
public:
    enum class Kind { branch, unborn, detached };

    static GitHead branch(std::string name) { return GitHead(Kind::branch, std::move(name)); }
    // On a branch that has no commits yet.
    static GitHead unborn(std::string name) { return GitHead(Kind::unborn, std::move(name)); }
    static GitHead detached(std::string commit) {
        return GitHead(Kind::detached, std::move(commit));
    }

    Kind kind() const { return kind_; }
    const std::string &payload() const { return payload_; }

    bool operator==(const GitHead &other) const;

private:
    GitHead(Kind kind, std::string payload) : kind_(kind), payload_(std::move(payload)) {}

    Kind kind_;
    std::string payload_;
};

// Why the uncommitted changes were not counted.
class GitNotCheckedReason {
public:
    enum class Kind { timedOut, tooSlow, failed };

    // git's status listing took too long and was stopped.
    static GitNotCheckedReason timedOut() { return GitNotCheckedReason(Kind::timedOut, {}); }
    // The listing is too slow here, so it runs only when the user comes back to the window.
    static GitNotCheckedReason tooSlow() { return GitNotCheckedReason(Kind::tooSlow, {}); }
    static GitNotCheckedReason failed(std::string reason) {
        return GitNotCheckedReason(Kind::failed, std::move(reason));
    }

    Kind kind() const { return kind_; }
    // The reason of a `failed` listing.
    std::optional<std::string> failure() const {
        return kind_ == Kind::failed ? std::optional(reason_) : std::nullopt;
    }

    bool operator==(const GitNotCheckedReason &other) const;

private:
    GitNotCheckedReason(Kind kind, std::string reason) : kind_(kind), reason_(std::move(reason)) {}

    Kind kind_;
    // Always empty for the cases without payload, so that equality can compare it blindly.
    std::string reason_;
};

struct GitChangeCounts {
    // Entries whose index side differs from HEAD.
    std::int64_t staged = 0;
    // Entries whose working-tree side differs from the index; an entry changed on both sides
    // counts in both.
    std::int64_t unstaged = 0;
    std::int64_t untracked = 0;
    std::int64_t conflicted = 0;
    // Clear when git's listing was cut at the output limit, so the counts cover only its start.
    bool isComplete = true;

    bool operator==(const GitChangeCounts &) const = default;
};

// The working tree's uncommitted changes.
class ChangeState {
public:
    enum class Kind { clean, dirty, checking, notChecked };

    static ChangeState clean() { return ChangeState(Kind::clean, {}, {}); }
    static ChangeState dirty(GitChangeCounts counts) {
        return ChangeState(Kind::dirty, counts, {});
    }
    // A count is under way and has not answered yet.
    static ChangeState checking() { return ChangeState(Kind::checking, {}, {}); }
    static ChangeState notChecked(GitNotCheckedReason reason) {
        return ChangeState(Kind::notChecked, {}, std::move(reason));
    }

    Kind kind() const { return kind_; }
    // The counts of a `dirty` state.
    std::optional<GitChangeCounts> counts() const {
        return kind_ == Kind::dirty ? std::optional(counts_) : std::nullopt;
    }
    // The reason of a `notChecked` state.
    const std::optional<GitNotCheckedReason> &reason() const { return reason_; }

    // Dirty whatever the counts: a dirty state with every count 0 is still dirty.
    bool isDirty() const { return kind_ == Kind::dirty; }

    bool operator==(const ChangeState &) const = default;

private:
    ChangeState(Kind kind, GitChangeCounts counts, std::optional<GitNotCheckedReason> reason)
        : kind_(kind), counts_(counts), reason_(std::move(reason)) {}

    Kind kind_;
    // Default counts for every case but `dirty`, so that equality can compare them blindly.
    GitChangeCounts counts_;
    std::optional<GitNotCheckedReason> reason_;
};

struct GitUpstream {
    // The upstream branch as git names it.
    std::string name;
    // Absent when git reported no count, which is not the same as 0.
    std::optional<std::int64_t> ahead;
    std::optional<std::int64_t> behind;

    bool operator==(const GitUpstream &other) const;
};

// The git state of a worktree. The git service publishes a reading only when it differs from
// the last one, so equality covers every field, generation included.
struct GitStatus {
    std::string repositoryName;
    std::filesystem::path worktreeRoot;
    std::filesystem::path gitDirectory;
    std::filesystem::path commonGitDirectory;
    GitHead head;
    // Raised by the git service each time it takes in a new answer about HEAD.
    std::int64_t generation = 0;
    ChangeState changes;
    std::optional<GitUpstream> upstream;
    // Set when working-tree changes are followed as they happen; clear when they are checked only
    // when the user comes back to the window.
    bool watchesWorkingTree = false;

    // The branch of a `branch` or `unborn` head.
    std::optional<std::string> branch() const;
    bool isDetachedHead() const { return head.kind() == GitHead::Kind::detached; }
    bool isUnborn() const { return head.kind() == GitHead::Kind::unborn; }
    // The two git directories differ once "." and ".." are resolved in each.
    bool isLinkedWorktree() const;

    bool operator==(const GitStatus &other) const;
};

// What asking git about a folder gave.
class GitObservation {
public:
    enum class Kind { notARepository, gitNotFound, refused, unavailable, repository };

    static GitObservation notARepository() { return GitObservation(Kind::notARepository); }
    static GitObservation gitNotFound() { return GitObservation(Kind::gitNotFound); }
    // git refused this repository; the message is git's own (dubious ownership, for example).
    static GitObservation refused(std::string message) {
        return GitObservation(Kind::refused, std::move(message));
    }
    // git was out of reach or gave no usable answer; the message says why.
    static GitObservation unavailable(std::string message) {
        return GitObservation(Kind::unavailable, std::move(message));
    }
    static GitObservation repository(GitStatus status) {
        return GitObservation(Kind::repository, {}, std::move(status));
    }

    Kind kind() const { return kind_; }
    // The message of a `refused` or `unavailable` observation.
    std::optional<std::string> message() const;
    // The status of a `repository` observation.
    const std::optional<GitStatus> &status() const { return status_; }

    bool operator==(const GitObservation &other) const;

private:
    explicit GitObservation(Kind kind, std::string message = {},
                            std::optional<GitStatus> status = std::nullopt)
        : kind_(kind), message_(std::move(message)), status_(std::move(status)) {}

    Kind kind_;
    // Always empty for the cases without a message, so that equality can compare it blindly.
    std::string message_;
    std::optional<GitStatus> status_;
};

} // namespace corvane

template <> struct std::hash<corvane::GitHead> {
    std::size_t operator()(const corvane::GitHead &head) const noexcept;
};
template <> struct std::hash<corvane::GitNotCheckedReason> {
    std::size_t operator()(const corvane::GitNotCheckedReason &reason) const noexcept;
};
template <> struct std::hash<corvane::GitChangeCounts> {
    std::size_t operator()(const corvane::GitChangeCounts &counts) const noexcept;
};
template <> struct std::hash<corvane::ChangeState> {
    std::size_t operator()(const corvane::ChangeState &state) const noexcept;
};
template <> struct std::hash<corvane::GitUpstream> {
    std::size_t operator()(const corvane::GitUpstream &upstream) const noexcept;
};
template <> struct std::hash<corvane::GitStatus> {
    std::size_t operator()(const corvane::GitStatus &status) const noexcept;
};
template <> struct std::hash<corvane::GitObservation> {
    std::size_t operator()(const corvane::GitObservation &observation) const noexcept;
};
