#pragma once

#include "model/Date.h"
#include "model/IdentityConfidence.h"
#include "model/ReportedActivity.h"
#include "model/SessionKey.h"

#include <optional>

namespace corvane {

// What the index last learned of a session's state, and how sure it is of which session that
// state belongs to.
struct SessionStatus {
    SessionKey session;
    SessionState state;
    IdentityConfidence confidence = IdentityConfidence::unknown;
    std::optional<AttentionReason> attention;
    Date updatedAt;

    bool operator==(const SessionStatus &) const = default;
};

} // namespace corvane
