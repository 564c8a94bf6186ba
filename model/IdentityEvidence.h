/*
 * Holds two immutable-by-interface values about which session an execution runs: a single
 * observation, whose session may be absent, and a binding, which cannot exist without one. Both
 * are filled once by their constructors and then read through accessors. Equality and hashing
 * cover all their fields, times included, so they can serve as keys in unordered containers.
 */
#pragma once

#include "model/Date.h"
#include "model/ExecutionID.h"
#include "model/IdentityConfidence.h"
#include "model/SessionKey.h"

#include <cstddef>
#include <functional>
#include <optional>

namespace corvane {

// One observation of which session an execution runs.
class IdentityEvidence {
public:
    enum class Source { launchArgument, hook, openTranscript, workingDirectoryAndTime };

    // Nothing here checks that session and confidence agree; the pair is stored as given. The
    // factory below is what keeps an absent session together with the unknown confidence.
    IdentityEvidence(std::optional<SessionKey> session, IdentityConfidence confidence,
                     Source source, Date observedAt)
        : session_(std::move(session)), confidence_(confidence), source_(source),
          observedAt_(observedAt) {}

    // The observation of finding no session at all.
    static IdentityEvidence none(Date at, Source source) {
        return IdentityEvidence(std::nullopt, IdentityConfidence::unknown, source, at);
    }

    const std::optional<SessionKey> &session() const { return session_; }
    IdentityConfidence confidence() const { return confidence_; }
    Source source() const { return source_; }
    Date observedAt() const { return observedAt_; }

    // The time counts: the same session seen by the same source at two moments gives two unequal
    // values.
    bool operator==(const IdentityEvidence &) const = default;

private:
    std::optional<SessionKey> session_;
    IdentityConfidence confidence_;
    Source source_;
    Date observedAt_;
};

// An execution tied to the session it runs, with a confidence, since a point in time.
class ExecutionBinding {
public:
    ExecutionBinding(ExecutionID execution, SessionKey session, IdentityConfidence confidence,
                     Date since)
        : execution_(execution), session_(std::move(session)), confidence_(confidence),
          since_(since) {}

    // The accessors that return references lend the binding's own members, so such a reference
    // must not outlive the binding.
    const ExecutionID &execution() const { return execution_; }
    const SessionKey &session() const { return session_; }
    IdentityConfidence confidence() const { return confidence_; }
    Date since() const { return since_; }

    bool operator==(const ExecutionBinding &) const = default;

private:
    ExecutionID execution_;
    SessionKey session_;
    IdentityConfidence confidence_;
    Date since_;
};

} // namespace corvane

template <> struct std::hash<corvane::IdentityEvidence> {
    std::size_t operator()(const corvane::IdentityEvidence &evidence) const noexcept;
};

template <> struct std::hash<corvane::ExecutionBinding> {
    std::size_t operator()(const corvane::ExecutionBinding &binding) const noexcept;
};
