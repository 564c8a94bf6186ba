/*
 * Reduces the lines of a rollout to the state of its latest turn and turns that state into a
 * reported activity. A line passes the cheap test of mentionsMarker, is decoded into a record and
 * is then folded in by apply, which must see records in file order because later ones overwrite or
 * cancel what earlier ones left. The hashes at the end cover the same fields that the defaulted
 * comparisons use.
 */
#include "CorvaneProviders/Codex/CodexTurn.h"

#include "CorvaneProviders/Codex/CodexFields.h"
#include "CorvaneProviders/Codex/CodexRecords.h"
#include "model/Hashing.h"
#include "model/Json.h"

#include <algorithm>

namespace corvane::providers {

namespace fields = codex_fields;

CodexTurnRecord CodexTurnRecord::decode(simdjson::ondemand::document &line) {
    simdjson::ondemand::object root = line.get_object();
    CodexTurnRecord record;
    record.type = fields::string(root, "type");
    record.timestamp = fields::string(root, "timestamp");
    // A line without a payload object leaves the payload absent, which differs from a payload
    // whose fields are all absent.
    if (auto payload = fields::objectMember(root, "payload")) {
        Payload decoded;
        decoded.type = fields::string(*payload, "type");
        decoded.callID = fields::string(*payload, "call_id");
        decoded.approvalPolicy = fields::string(*payload, "approval_policy");
        decoded.approvalsReviewer = fields::string(*payload, "approvals_reviewer");
        record.payload = std::move(decoded);
    }
    return record;
}

// A plain substring search, so a marker inside quoted text also passes. That costs only a needless
// decode, since apply checks the decoded types itself.
bool CodexTurn::mentionsMarker(std::string_view line) {
    return std::any_of(markers.begin(), markers.end(), [&](std::string_view marker) {
        return line.find(marker) != std::string_view::npos;
    });
}

void CodexTurn::apply(const CodexTurnRecord &record) {
    if (!record.type)
        return;
    const std::string &type = *record.type;
    // Absent when the payload or its type is missing. An absent optional equals no string, so the
    // comparisons below need no check of their own.
    const std::optional<std::string> payloadType =
        record.payload ? record.payload->type : std::nullopt;

    if (type == "event_msg" && payloadType == "task_started") {
        phase = Phase::open(record.timestamp ? CodexDates::date(*record.timestamp) : std::nullopt);
        // Calls left open by the turn before would otherwise hold back the running answer for this
        // one.
        unansweredCalls.clear();
        personMayBeAsked = true;
    } else if (type == "event_msg" &&
               (payloadType == "task_complete" || payloadType == "turn_aborted")) {
        phase = Phase::finished();
        unansweredCalls.clear();
    } else if (type == "turn_context") {
        // Either setting alone rules out a question to the person. A turn_context line without a
        // payload counts as attended.
        bool unattended = record.payload && (record.payload->approvalPolicy == "never" ||
                                             record.payload->approvalsReviewer == "auto_review");
        personMayBeAsked = !unattended;
    } else if (type == "response_item" && payloadType && record.payload->callID) {
        // The two suffixes exclude each other. With id "a", "function_call" inserts "a" and
        // "function_call_output" erases it; an output whose call was never seen erases nothing.
        if (payloadType->ends_with("_call_output"))
            unansweredCalls.erase(*record.payload->callID);
        else if (payloadType->ends_with("_call"))
            unansweredCalls.insert(*record.payload->callID);
    }
}

std::optional<ReportedActivity> CodexTurn::activity(std::optional<Date> processStartedAt) const {
    switch (phase.kind()) {
    case Phase::Kind::finished:
        // A finished turn is reported whatever the process's start time, even when that is absent.
        return ReportedActivity(SessionState::waitingForInput(), std::nullopt);
    case Phase::Kind::unknown:
        return std::nullopt;
    case Phase::Kind::open:
        break;
    }
    // A turn that began before this process did belongs to an earlier run of the thread.
    if (!phase.startedAt() || !processStartedAt || *phase.startedAt() < *processStartedAt)
        return std::nullopt;
    // An open call may be a tool at work or a question to the person, and the records kept here do
    // not tell which, so no state is claimed.
    if (!unansweredCalls.empty() && personMayBeAsked)
        return std::nullopt;
    return ReportedActivity(SessionState::running(), std::nullopt);
}

} // namespace corvane::providers

std::size_t std::hash<corvane::providers::CodexTurn::Phase>::operator()(
    const corvane::providers::CodexTurn::Phase &phase) const noexcept {
    std::size_t seed = 0;
    corvane::hashCombine(seed, static_cast<int>(phase.kind()));
    // Hashing the presence flag first keeps an absent time apart from a time whose count is 0.
    corvane::hashCombine(seed, phase.startedAt().has_value() ? 1 : 0);
    if (phase.startedAt())
        corvane::hashCombine(seed, phase.startedAt()->time_since_epoch().count());
    return seed;
}

std::size_t std::hash<corvane::providers::CodexTurn>::operator()(
    const corvane::providers::CodexTurn &turn) const noexcept {
    std::size_t seed = 0;
    corvane::hashCombine(seed, turn.phase);
    // The set iterates in sorted order, so equal sets give equal hashes whatever order the calls
    // arrived in.
    for (const std::string &call : turn.unansweredCalls)
        corvane::hashCombine(seed, call);
    corvane::hashCombine(seed, turn.personMayBeAsked);
    return seed;
}
