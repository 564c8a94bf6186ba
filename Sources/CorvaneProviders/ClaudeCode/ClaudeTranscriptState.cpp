/*
 * Turns what is kept about one transcript, its title state and its format counts, into JSON and
 * back, and updates both as records are seen. Publish calls are noted by id and counted only when
 * a result with the same id arrives, so a call has to be reported before its result. The decoders
 * throw on a value of the wrong type, and restore turns those failures into a fallback from the
 * full state to a bare title and then to nothing. Judging the counts changes none of them.
 */
#include "CorvaneProviders/ClaudeCode/ClaudeTranscriptState.h"
#include "model/Json.h"

namespace corvane::providers {

namespace {

std::optional<std::string> optionalText(const Json &object, const char *key) {
    const Json *value = json::optional(object, key);
    if (!value)
        return std::nullopt;
    return json::string(*value);
}

std::optional<std::int64_t> optionalCount(const Json &object, const char *key) {
    const Json *value = json::optional(object, key);
    if (!value)
        return std::nullopt;
    return json::int64(*value);
}

} // namespace

// Until isPastOpening is set, each title overwrites opening and leaves custom alone, so title()
// does not return it yet. Afterwards, with openedByClear set and opening "A", another "A" is
// dropped, "B" is stored, and a later "A" is stored too because custom then has a value.
void ClaudeTranscriptTitle::sawCustomTitle(const std::string &text) {
    if (!isPastOpening) {
        opening = text;
        return;
    }
    // After a clear command the opening title belongs to the cleared conversation; the same
    // text is ignored until another custom title has been set.
    if (openedByClear && !custom && opening == text)
        return;
    custom = text;
}

Json ClaudeTranscriptTitle::toJson() const {
    Json object = Json::object();
    object["isPastOpening"] = isPastOpening;
    json::putOptional(object, "opening", opening);
    object["openedByClear"] = openedByClear;
    json::putOptional(object, "custom", custom);
    json::putOptional(object, "generated", generated);
    return object;
}

ClaudeTranscriptTitle ClaudeTranscriptTitle::fromJson(const Json &value) {
    json::requireObject(value);
    ClaudeTranscriptTitle title;
    title.isPastOpening = json::boolean(json::require(value, "isPastOpening"));
    title.opening = optionalText(value, "opening");
    title.openedByClear = json::boolean(json::require(value, "openedByClear"));
    title.custom = optionalText(value, "custom");
    title.generated = optionalText(value, "generated");
    return title;
}

void ClaudeTranscriptTally::sawPublishCalls(const std::vector<std::string> &ids) {
    // The list comes into being on the first call, even when ids is empty. New ids go to the end,
    // so the oldest stay in front.
    auto &waiting = artifactCallsWaiting ? *artifactCallsWaiting : artifactCallsWaiting.emplace();
    waiting.insert(waiting.end(), ids.begin(), ids.end());
    // Drops the oldest ids beyond the limit: 30 waiting plus 5 new makes 35, and the first 3 go. A
    // result that arrives later for a dropped id matches nothing and is not counted.
    if (waiting.size() > waitingCallsKept)
        waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(
                                                             waiting.size() - waitingCallsKept));
}

// A result whose id is not waiting changes nothing. A match removes one entry, so an id listed
// twice can be matched by two results; an error result uses up its entry without counting as a
// publish.
void ClaudeTranscriptTally::sawResult(const std::string &id, bool isError) {
    if (!artifactCallsWaiting || artifactCallsWaiting->empty())
        return;
    auto &waiting = *artifactCallsWaiting;
    for (auto it = waiting.begin(); it != waiting.end(); ++it) {
        if (*it == id) {
            // Erasing invalidates the iterator, so the function returns without stepping the loop
            // again.
            waiting.erase(it);
            if (!isError)
                artifactPublishes = artifactPublishes.value_or(0) + 1;
            return;
        }
    }
}

// The checks run in order and the first that holds gives the sentence, so a later problem stays
// hidden behind an earlier one. Each needs a minimum count first, which keeps a short transcript
// from raising a notice.
std::optional<std::string> ClaudeTranscriptTally::problem() const {
    if (lines >= 20 && userRecords == 0)
        return "none of the " + std::to_string(lines) +
               " lines in a transcript is a prompt or a reply Corvane can find";
    // Failures must outnumber the records that were read: 3 failed against 3 read passes, 4
    // against 3 is reported.
    if (userLinesFailed >= 3 && userLinesFailed > userRecords)
        return std::to_string(userLinesFailed) +
               " of the prompts and replies in a transcript could not be read";
    if (userRecords >= 5 && userRecordsWithContent == 0)
        return "none of the " + std::to_string(userRecords) +
               " prompts and replies in a transcript has content Corvane can read";
    // An absent page count is taken as zero, so three publishes with no page recorded are enough.
    if (artifactPublishes && *artifactPublishes >= 3 && artifactPages.value_or(0) == 0)
        return "none of the " + std::to_string(*artifactPublishes) +
               " pages a transcript published with the Artifact tool could be read";
    return std::nullopt;
}

Json ClaudeTranscriptTally::toJson() const {
    Json object = Json::object();
    object["lines"] = lines;
    object["userRecords"] = userRecords;
    object["userRecordsWithContent"] = userRecordsWithContent;
    object["userLinesFailed"] = userLinesFailed;
    json::putOptional(object, "version", version);
    // An empty list is written as an empty array and an absent one is left out, so the two stay
    // distinct for operator== after a round trip.
    if (artifactCallsWaiting) {
        Json ids = Json::array();
        for (const auto &id : *artifactCallsWaiting)
            ids.push_back(id);
        object["artifactCallsWaiting"] = std::move(ids);
    }
    json::putOptional(object, "artifactPublishes", artifactPublishes);
    json::putOptional(object, "artifactPages", artifactPages);
    return object;
}

ClaudeTranscriptTally ClaudeTranscriptTally::fromJson(const Json &value) {
    json::requireObject(value);
    ClaudeTranscriptTally tally;
    // The four plain counts are required, while the version and the artifact members may be
    // missing and then stay absent.
    tally.lines = json::int64(json::require(value, "lines"));
    tally.userRecords = json::int64(json::require(value, "userRecords"));
    tally.userRecordsWithContent = json::int64(json::require(value, "userRecordsWithContent"));
    tally.userLinesFailed = json::int64(json::require(value, "userLinesFailed"));
    tally.version = optionalText(value, "version");
    if (const Json *ids = json::optional(value, "artifactCallsWaiting")) {
        if (!ids->is_array())
            throw DecodingError::typeMismatch("Expected a list of call ids.");
        std::vector<std::string> waiting;
        for (const auto &id : *ids)
            waiting.push_back(json::string(id));
        tally.artifactCallsWaiting = std::move(waiting);
    }
    tally.artifactPublishes = optionalCount(value, "artifactPublishes");
    tally.artifactPages = optionalCount(value, "artifactPages");
    return tally;
}

Json ClaudeTranscriptState::toJson() const {
    Json object = Json::object();
    object["title"] = title.toJson();
    if (tally)
        object["tally"] = tally->toJson();
    // Written only when true; fromJson leaves the member false when the key is missing.
    if (partsTimed)
        object["partsTimed"] = true;
    return object;
}

ClaudeTranscriptState ClaudeTranscriptState::fromJson(const Json &value) {
    json::requireObject(value);
    ClaudeTranscriptState state;
    state.title = ClaudeTranscriptTitle::fromJson(json::require(value, "title"));
    // A missing tally stays absent and is not replaced by zero counts, which would look like a
    // fresh read.
    if (const Json *tally = json::optional(value, "tally"))
        state.tally = ClaudeTranscriptTally::fromJson(*tally);
    if (const Json *timed = json::optional(value, "partsTimed"))
        state.partsTimed = json::boolean(*timed);
    return state;
}

std::optional<ClaudeTranscriptState>
ClaudeTranscriptState::restore(const std::optional<IngestCursor> &cursor) {
    if (!cursor || !cursor->providerState)
        return std::nullopt;
    const Bytes &bytes = *cursor->providerState;
    Json value;
    try {
        value = json::parse(
            std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
    } catch (const DecodingError &) {
        return std::nullopt;
    }
    // The full form is tried first. The title-only form keeps its keys at the top level and has no
    // "title" key, so it fails here and falls through to the next attempt.
    try {
        return fromJson(value);
    } catch (const std::exception &) {
    }
    // A full state whose tally does not decode also gets here, but its top level lacks
    // "isPastOpening", so it ends as no state and not as a title without counts.
    try {
        return ClaudeTranscriptState{ClaudeTranscriptTitle::fromJson(value), std::nullopt, false};
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

} // namespace corvane::providers
