/*
 * Converts the discovery state to JSON and back and passes it through the shared index-state
 * helpers, which connect it to the index cursor. Both directions use the same key names, so a key
 * renamed on one side alone would be read as missing and its member would quietly start over.
 */
#include "CorvaneProviders/Codex/CodexIndexState.h"
#include "model/Json.h"

namespace corvane::providers {

Json CodexIndexState::toJson() const {
    Json object = Json::object();
    // Absent optional members are left out, not written as null.
    if (headersScannedThrough)
        object["headersScannedThrough"] = date::toJson(*headersScannedThrough);
    if (enrichedThrough)
        object["enrichedThrough"] = enrichedThrough->toJson();
    object["backfillComplete"] = backfillComplete;
    object["waitingHeaders"] = waitingHeaders.toJson();
    object["waitingBodies"] = waitingBodies.toJson();
    // The array is written even when there are no names. The set yields them in sorted order, so
    // equal states list them alike.
    object["untitled"] = Json::array();
    for (const std::string &name : untitled)
        object["untitled"].push_back(name);
    if (namesRead)
        object["namesRead"] = namesRead->toJson();
    return object;
}

CodexIndexState CodexIndexState::fromJson(const Json &value) {
    json::requireObject(value);
    CodexIndexState state;
    if (const Json *scanned = json::optional(value, "headersScannedThrough"))
        state.headersScannedThrough = date::fromJson(*scanned);
    if (const Json *frontier = json::optional(value, "enrichedThrough"))
        state.enrichedThrough = Frontier::fromJson(*frontier);
    // A missing flag leaves the backfill marked as incomplete.
    if (const Json *complete = json::optional(value, "backfillComplete"))
        state.backfillComplete = json::boolean(*complete);
    if (const Json *waiting = json::optional(value, "waitingHeaders"))
        state.waitingHeaders = WaitingFiles::fromJson(*waiting);
    if (const Json *waiting = json::optional(value, "waitingBodies"))
        state.waitingBodies = WaitingFiles::fromJson(*waiting);
    if (const Json *untitled = json::optional(value, "untitled")) {
        if (!untitled->is_array())
            throw DecodingError::typeMismatch("expected an array of names for \"untitled\"");
        // Names go into a set, so a name listed twice is kept once.
        for (const Json &name : *untitled)
            state.untitled.insert(json::string(name));
    }
    if (const Json *namesRead = json::optional(value, "namesRead"))
        state.namesRead = IngestCursor::fromJson(*namesRead);
    return state;
}

CodexIndexState CodexIndexState::from(const std::optional<IndexCursor> &cursor) {
    return indexState::decoded<CodexIndexState>(cursor);
}

std::optional<Bytes> CodexIndexState::encoded() const {
    return indexState::encoded(toJson());
}

} // namespace corvane::providers
