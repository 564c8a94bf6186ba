#pragma once

#include "CorvaneProviders/ClaudeCode/ClaudeArtifactCalls.h"
#include "model/ConversationTurn.h"
#include "model/Date.h"
#include "model/SessionOrigin.h"

#include <simdjson.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The records of the agent's own JSON-lines files, one line each. Every field is optional and
// decoded by its exact key; a strict field of the wrong JSON type fails the whole line, a
// lenient one is only left absent. Each `read` throws DecodingError (or a simdjson error) when
// the line does not decode; the readers count such lines.
namespace corvane::providers {

// One prompt of the shared history, "history.jsonl".
struct ClaudeHistoryRecord {
    struct Paste {
        std::optional<std::int64_t> id;
        std::optional<std::string> type;
        std::optional<std::string> content;
        // The name under which the agent keeps the text in its paste cache.
        std::optional<std::string> contentHash;

        bool operator==(const Paste &) const = default;
    };

    // The prompt as shown, with markers in place of the pasted texts.
    std::optional<std::string> display;
    std::optional<std::string> project;
    std::optional<std::string> sessionId;
    // Milliseconds since 1970.
    std::optional<double> timestamp;
    // By the paste number written in decimal.
    std::optional<std::map<std::string, Paste>> pastedContents;

    // The pasted texts by paste number; `resolve` reads a text the agent keeps in its cache.
    std::map<std::int64_t, std::string>
    pastes(const std::function<std::optional<std::string>(const std::string &)> &resolve) const;

    static ClaudeHistoryRecord read(simdjson::ondemand::document &line);

    bool operator==(const ClaudeHistoryRecord &) const = default;
};

// One transcript line as the indexer reads it.
struct ClaudeTranscriptRecord {
    struct Block {
        std::optional<std::string> type;
        std::optional<std::string> text;
        std::optional<std::string> toolUseID;
        std::optional<bool> isError;

        bool operator==(const Block &) const = default;
    };

    // A message's content: a text, or a list of blocks. Content of any other shape, or a list
    // with a block that does not decode, is an empty list; it never fails its message.
    struct Content {
        std::variant<std::string, std::vector<Block>> value;

        static Content text(std::string text) { return {std::move(text)}; }
        static Content blocks(std::vector<Block> blocks) { return {std::move(blocks)}; }

        const std::string *asText() const { return std::get_if<std::string>(&value); }
        const std::vector<Block> *asBlocks() const {
            return std::get_if<std::vector<Block>>(&value);
        }

        // A non-empty list of image blocks only.
        bool isImageOnly() const;
        // A text as it is; the texts of a list's text blocks joined by line feeds, absent when
        // that is empty.
        std::optional<std::string> typedText() const;

        bool operator==(const Content &) const = default;
    };

    struct Message {
        std::optional<Content> content;

        bool operator==(const Message &) const = default;
    };

    std::optional<std::string> type;
    std::optional<std::string> version;
    std::optional<std::string> sessionId;
    std::optional<std::string> cwd;
    std::optional<std::string> gitBranch;
    std::optional<Date> timestamp;
    std::optional<std::string> entrypoint;
    std::optional<bool> isSidechain;
    std::optional<bool> isMeta;
    std::optional<bool> isCompactSummary;
    std::optional<std::string> aiTitle;
    std::optional<std::string> customTitle;
    std::optional<std::string> bridgeSessionId;
    // A queue operation's text, operation and reason.
    std::optional<std::string> content;
    std::optional<std::string> operation;
    std::optional<std::string> reason;
    // Only a "user" line carries these two; on other lines they are absent whatever the line
    // holds.
    std::optional<Message> message;
    std::optional<ClaudeToolUseResult> toolUseResult;

    // A "user" line that is no side conversation, meta line or compaction summary.
    bool isTypedUserRecord() const;
    // A "user" line whose typed text, trimmed, begins with the clear command's tag.
    bool isClearCommand() const;
    // The content of the message, when there is one.
    const Content *messageContent() const;

    // The agent's ISO 8601 times, with fractional seconds or without.
    static std::optional<Date> dateFromISO8601(std::string_view text);

    static ClaudeTranscriptRecord read(simdjson::ondemand::document &line);

    bool operator==(const ClaudeTranscriptRecord &) const = default;
};

// A transcript line read only for the conversation preview.
struct ClaudePreviewRecord {
    // Openings of the texts the agent puts into the user's side itself; the last two take
    // attributes, so they stop before ">".
    static constexpr std::array<std::string_view, 9> injectedEnvelopes{
        "<task-notification>", "<local-command-caveat>", "<local-command-stdout>",
        "<command-name>",      "<command-message>",      "<bash-input>",
        "<bash-stdout>",       "<system-reminder",       "<agent-message",
    };

    std::optional<std::string> type;
    std::optional<bool> isSidechain;
    std::optional<bool> isMeta;
    std::optional<bool> isCompactSummary;
    std::optional<Date> timestamp;
    std::optional<ClaudeTranscriptRecord::Message> message;

    std::optional<ConversationTurn::Role> role() const;
    static bool isInjected(std::string_view text);

    static ClaudePreviewRecord read(simdjson::ondemand::document &line);

    bool operator==(const ClaudePreviewRecord &) const = default;
};

// Only a line's kind, for lines that do not decode as a whole.
struct ClaudeRecordKind {
    std::optional<std::string> type;

    static ClaudeRecordKind read(simdjson::ondemand::document &line);
};

// Identifiers of remote-control bridge sessions.
struct ClaudeBridgeSession {
    static constexpr std::array<std::string_view, 2> knownPrefixes{"cse_", "session_"};

    // Trimmed, with one known prefix removed; absent when nothing is left.
    static std::optional<std::string> normalize(const std::optional<std::string> &identifier);
};

// How the agent was started, as its transcripts name it: "cli" is a person at a terminal,
// "sdk-…" a program; anything else is not known.
SessionOrigin sessionOriginFromClaudeEntrypoint(const std::optional<std::string> &entrypoint);

} // namespace corvane::providers
