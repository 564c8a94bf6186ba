/*
 * Converts the discovery state to JSON and back, so that it can travel in the index cursor between
 * runs. toJson and fromJson must agree on the key names, and the two helpers above them do the
 * same for one waiting session. Decoding is strict for the cursors and lenient for the waiting
 * sessions, whose damage is contained in fromJson.
 */
#include "CorvaneProviders/ClaudeCode/ClaudeIndexState.h"
#include "model/Json.h"

namespace corvane::providers {

namespace {

// `lastSeen` is always written because reading requires it; an unknown `firstSeen` is left out.
Json waitingSessionToJson(const ClaudeIndexState::WaitingSession &session) {
    Json object = Json::object();
    json::putOptional(object, "workingDirectory", session.workingDirectory);
    if (session.firstSeen)
        object["firstSeen"] = date::toJson(*session.firstSeen);
    object["lastSeen"] = date::toJson(session.lastSeen);
    Json folders = Json::array();
    for (const auto &folder : session.folders)
        folders.push_back(folder);
    object["folders"] = std::move(folders);
    return object;
}

// One folder that is not a text fails the whole session, and fromJson then drops all waiting
// sessions with it.
ClaudeIndexState::WaitingSession waitingSessionFromJson(const Json &value) {
    json::requireObject(value);
    ClaudeIndexState::WaitingSession session;
    if (const Json *folder = json::optional(value, "workingDirectory"))
        session.workingDirectory = json::string(*folder);
    if (const Json *firstSeen = json::optional(value, "firstSeen"))
        session.firstSeen = date::fromJson(*firstSeen);
    session.lastSeen = date::fromJson(json::require(value, "lastSeen"));
    if (const Json *folders = json::optional(value, "folders")) {
        if (!folders->is_array())
            throw DecodingError::typeMismatch("Expected a list of folders.");
        for (const auto &folder : *folders)
            session.folders.insert(json::string(folder));
    }
    return session;
}

} // namespace

Json ClaudeIndexState::toJson() const {
    Json object = Json::object();
    // An absent cursor gets no key at all, which fromJson reads back as absent.
    if (history)
        object["history"] = history->toJson();
    if (enrichedThrough)
        object["enrichedThrough"] = enrichedThrough->toJson();
    object["backfillComplete"] = backfillComplete;
    object["waiting"] = waiting.toJson();
    Json sessions = Json::object();
    for (const auto &[id, session] : waitingHistory)
        sessions[id] = waitingSessionToJson(session);
    object["waitingHistory"] = std::move(sessions);
    return object;
}

// A missing key leaves its member at the default, so an empty object decodes to the same state as
// a fresh one.
ClaudeIndexState ClaudeIndexState::fromJson(const Json &value) {
    json::requireObject(value);
    ClaudeIndexState state;
    if (const Json *history = json::optional(value, "history"))
        state.history = IngestCursor::fromJson(*history);
    if (const Json *frontier = json::optional(value, "enrichedThrough"))
        state.enrichedThrough = Frontier::fromJson(*frontier);
    if (const Json *complete = json::optional(value, "backfillComplete"))
        state.backfillComplete = json::boolean(*complete);
    if (const Json *waiting = json::optional(value, "waiting"))
        state.waiting = WaitingFiles::fromJson(*waiting);
    // Losing the waiting sessions costs little; losing the cursors would mean reading
    // everything again, so a damaged entry empties only this part.
    if (const Json *sessions = json::optional(value, "waitingHistory")) {
        try {
            // The type is checked first because items() would also walk a list, using its indexes
            // as keys.
            json::requireObject(*sessions);
            // Decoding goes into a separate map that is moved over only when complete: if the
            // second of three sessions is damaged, none is kept.
            std::map<std::string, WaitingSession> decoded;
            for (const auto &[id, session] : sessions->items())
                decoded.emplace(id, waitingSessionFromJson(session));
            state.waitingHistory = std::move(decoded);
        } catch (const DecodingError &) {
            state.waitingHistory.clear();
        }
    }
    return state;
}

// A damaged `history` makes fromJson throw and so costs the whole state, while a damaged
// `waitingHistory` is absorbed there and the cursors survive.
ClaudeIndexState ClaudeIndexState::restore(const std::optional<IndexCursor> &cursor) {
    // Unreadable state is never an error: discovery starts over from nothing.
    return indexState::decoded<ClaudeIndexState>(cursor);
}

} // namespace corvane::providers
