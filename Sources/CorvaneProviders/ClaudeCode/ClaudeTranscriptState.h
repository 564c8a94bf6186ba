#pragma once

#include "model/IngestCursor.h"
#include "model/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane::providers {

// What the reader of one transcript keeps between passes, inside the file's cursor: enough to
// choose the conversation's title, and counts that show when the agent's format has drifted
// so far that the reader understands nothing.

// The title's small state machine. Custom titles before the first prompt are only remembered;
// the first prompt decides whether that opening title counts (it does not when the prompt is
// the clear command).
struct ClaudeTranscriptTitle {
    bool isPastOpening = false;
    std::optional<std::string> opening;
    bool openedByClear = false;
    std::optional<std::string> custom;
    std::optional<std::string> generated;

    void sawCustomTitle(const std::string &text);
    // The custom title, else the generated one.
    std::optional<std::string> title() const { return custom ? custom : generated; }

    bool operator==(const ClaudeTranscriptTitle &) const = default;

    Json toJson() const;
    static ClaudeTranscriptTitle fromJson(const Json &value);
};

struct ClaudeTranscriptTally {
    // The most publish calls that wait for their results.
    static constexpr std::size_t waitingCallsKept = 32;

    std::int64_t lines = 0;
    std::int64_t userRecords = 0;
    std::int64_t userRecordsWithContent = 0;
    std::int64_t userLinesFailed = 0;
    std::optional<std::string> version;
    std::optional<std::vector<std::string>> artifactCallsWaiting;
    std::optional<std::int64_t> artifactPublishes;
    std::optional<std::int64_t> artifactPages;

    void sawPublishCalls(const std::vector<std::string> &ids);
    void sawResult(const std::string &id, bool isError);
    // The format notice the counts call for, as a sentence.
    std::optional<std::string> problem() const;

    bool operator==(const ClaudeTranscriptTally &) const = default;

    Json toJson() const;
    static ClaudeTranscriptTally fromJson(const Json &value);
};

struct ClaudeTranscriptState {
    ClaudeTranscriptTitle title;
    // Absent in a state kept in the older, title-only form, until the file is read afresh.
    std::optional<ClaudeTranscriptTally> tally;
    // Kept after a read that stopped before the file's end: whether a record of the parts read
    // so far carried a time, so that only a read none of whose parts had one falls back on the
    // file's modification time.
    bool partsTimed = false;

    static ClaudeTranscriptState fresh() {
        return {ClaudeTranscriptTitle{}, ClaudeTranscriptTally{}, false};
    }
    // The state kept in the cursor: the full form, else the older title-only form, else none.
    static std::optional<ClaudeTranscriptState> restore(const std::optional<IngestCursor> &cursor);

    bool operator==(const ClaudeTranscriptState &) const = default;

    Json toJson() const;
    static ClaudeTranscriptState fromJson(const Json &value);
};

} // namespace corvane::providers
