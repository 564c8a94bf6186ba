#pragma once

#include "model/ConversationTurn.h"
#include "model/Date.h"
#include "model/SessionOrigin.h"

#include <simdjson.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The lines Codex writes into its rollouts and its session-name index, as the provider reads
// them. Codex's keys are matched exactly as it writes them (snake case); keys not listed are
// ignored; every member is optional, and a missing key or a null reads as absent. A member of
// the wrong JSON type fails the whole line unless it is marked lenient, where it reads as absent.
//
// Each record decodes from the on-demand document of one line that the line decoder has
// checked (TolerantDecoder::decode); decoding throws a simdjson error or a DecodingError.
namespace corvane::providers {

// Codex's timestamps: ISO 8601 in UTC, with or without fractional seconds.
struct CodexDates {
    CodexDates() = delete;

    static std::optional<Date> date(std::string_view iso8601);
};

// The first line of a rollout: the thread's header.
struct CodexSessionMeta {
    // What started the thread. Codex writes a name ("cli", "exec", ...) or, for threads it
    // spawns itself, an object keyed by the kind ({"subagent": ...}).
    class Source {
    public:
        enum class Kind { named, structured, unrecognised };

        static Source named(std::string text) { return Source(Kind::named, std::move(text)); }
        static Source structured(std::string kind) {
            return Source(Kind::structured, std::move(kind));
        }
        static Source unrecognised() { return Source(Kind::unrecognised, {}); }

        Kind kind() const { return kind_; }
        // The name of a `named` source, the kind of a `structured` one; empty otherwise.
        const std::string &text() const { return text_; }

        // Never fails: a value that is neither a text nor an object with members is
        // unrecognised. An object's kind is its first member name in ascending order.
        static Source decode(simdjson::ondemand::value value);

        bool isSubagent() const { return kind_ == Kind::structured && text_ == "subagent"; }

        bool operator==(const Source &) const = default;

    private:
        Source(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

        Kind kind_;
        std::string text_;
    };

    struct Payload {
        std::optional<std::string> id;
        std::optional<std::string> cwd;
        std::optional<Source> source;
        std::optional<std::string> cliVersion;
        std::optional<std::string> timestamp;
        // Present on a thread that another thread spawned.
        std::optional<std::string> parentThreadID;

        // Spawned by another thread: a sub-agent's source, or a parent named.
        bool marksSubagent() const {
            return (source && source->isSubagent()) || parentThreadID.has_value();
        }

        bool operator==(const Payload &) const = default;
    };

    // Not compared while decoding: callers that care test it themselves.
    std::optional<std::string> type;
    std::optional<std::string> timestamp;
    std::optional<Payload> payload;

    static CodexSessionMeta decode(simdjson::ondemand::document &line);

    bool operator==(const CodexSessionMeta &) const = default;
};

// A thread's origin from its source: "cli" and "vscode" are a person at work, "exec" a run
// without one; anything else, and no source at all, is unknown.
SessionOrigin sessionOrigin(const std::optional<CodexSessionMeta::Source> &codexSource);

// An event line, read for the prompts it carries.
struct CodexEventRecord {
    struct Payload {
        struct Item {
            struct Content {
                std::optional<std::string> type;
                std::optional<std::string> text;
                bool operator==(const Content &) const = default;
            };

            // Lenient: "UserMessage" for a person's message.
            std::optional<std::string> type;
            // Lenient: absent as a whole when any part fails to decode.
            std::optional<std::vector<Content>> content;

            // The texts of the text parts joined by line feeds, untrimmed; only for a person's
            // message, and absent when that comes out empty.
            std::optional<std::string> text() const;

            bool operator==(const Item &) const = default;
        };

        std::optional<std::string> type;
        std::optional<std::string> message;
        // Lenient.
        std::optional<Item> item;

        bool operator==(const Payload &) const = default;
    };

    std::optional<std::string> type;
    std::optional<std::string> timestamp;
    // Only an "event_msg" line's payload is decoded; other lines carry large payloads (tool
    // output, reasoning) that are not looked at.
    std::optional<Payload> payload;

    static CodexEventRecord decode(simdjson::ondemand::document &line);

    bool operator==(const CodexEventRecord &) const = default;
};

// A rollout line read for the conversation preview.
struct CodexPreviewRecord {
    struct Block {
        std::optional<std::string> type;
        std::optional<std::string> text;
        bool operator==(const Block &) const = default;
    };

    struct Payload {
        std::optional<std::string> type;
        std::optional<std::string> role;
        std::optional<std::vector<Block>> content;
        bool operator==(const Payload &) const = default;
    };

    // The openings of the messages Codex injects into the user's side of a conversation.
    static constexpr std::array<std::string_view, 3> injectedEnvelopes{
        "<recommended_plugins>", "<environment_context>", "<turn_aborted>"};

    std::optional<std::string> type;
    std::optional<std::string> timestamp;
    std::optional<Payload> payload;

    static CodexPreviewRecord decode(simdjson::ondemand::document &line);

    // User or assistant, for a message line; absent for everything else.
    std::optional<ConversationTurn::Role> role() const;
    // The texts of the text blocks joined by line feeds and trimmed; absent when empty. It
    // looks at neither the line's kind nor the role.
    std::optional<std::string> text() const;
    // Whether a user-side text is one that Codex injected rather than one the person wrote.
    static bool isInjected(std::string_view text);

    bool operator==(const CodexPreviewRecord &) const = default;
};

// A line of the session-name index.
struct CodexIndexRecord {
    std::optional<std::string> id;
    std::optional<std::string> threadName;
    std::optional<std::string> updatedAt;

    static CodexIndexRecord decode(simdjson::ondemand::document &line);

    bool operator==(const CodexIndexRecord &) const = default;
};

} // namespace corvane::providers
