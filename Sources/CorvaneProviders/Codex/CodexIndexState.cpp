#include "CorvaneProviders/Codex/CodexIndexState.h"

namespace corvane::providers {

Json CodexIndexState::toJson() const {
    Json object = Json::object();
    if (headersScannedThrough)
        object["headersScannedThrough"] = date::toJson(*headersScannedThrough);
    if (enrichedThrough)
        object["enrichedThrough"] = Json{{"modifiedAt", date::toJson(enrichedThrough->modifiedAt)},
                                         {"path", enrichedThrough->path}};
    object["backfillComplete"] = backfillComplete;
    object["waitingHeaders"] = waitingHeaders.toJson();
    object["waitingBodies"] = waitingBodies.toJson();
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
    if (const Json *frontier = json::optional(value, "enrichedThrough")) {
        json::requireObject(*frontier);
        state.enrichedThrough = Frontier{date::fromJson(json::require(*frontier, "modifiedAt")),
                                         json::requireString(*frontier, "path")};
    }
    if (const Json *complete = json::optional(value, "backfillComplete"))
        state.backfillComplete = json::boolean(*complete);
    if (const Json *waiting = json::optional(value, "waitingHeaders"))
        state.waitingHeaders = WaitingFiles::fromJson(*waiting);
    if (const Json *waiting = json::optional(value, "waitingBodies"))
        state.waitingBodies = WaitingFiles::fromJson(*waiting);
    if (const Json *untitled = json::optional(value, "untitled")) {
        if (!untitled->is_array())
            throw DecodingError::typeMismatch("expected an array of names for \"untitled\"");
        for (const Json &name : *untitled)
            state.untitled.insert(json::string(name));
    }
    if (const Json *namesRead = json::optional(value, "namesRead"))
        state.namesRead = IngestCursor::fromJson(*namesRead);
    return state;
}

CodexIndexState CodexIndexState::from(const std::optional<IndexCursor> &cursor) {
    if (!cursor || !cursor->providerState)
        return {};
    const Bytes &bytes = *cursor->providerState;
    try {
        return fromJson(json::parse(
            std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size())));
    } catch (const std::exception &) {
        return {};
    }
}

std::optional<Bytes> CodexIndexState::encoded() const {
    try {
        std::string text = json::dump(toJson());
        return Bytes(text.begin(), text.end());
    } catch (const EncodingError &) {
        return std::nullopt;
    }
}

} // namespace corvane::providers
