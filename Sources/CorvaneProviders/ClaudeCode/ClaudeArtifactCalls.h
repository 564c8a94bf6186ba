#pragma once

#include "model/Date.h"
#include "model/PublishedArtifact.h"

#include <simdjson.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::providers {

// The outcome of a tool call as a user line of a transcript reports it ("toolUseResult"). Read
// leniently throughout: a result that is not an object has no texts and both flags false.
struct ClaudeToolUseResult {
    std::optional<std::string> url;
    std::optional<std::string> title;
    // Whether it is present matters, not its value.
    std::optional<bool> updated;
    bool isCreatedFromType = false;
    bool isOpened = false;

    // The page this result says was published, dated with the line's time; absent unless the
    // result names a new or updated page of the agent's web application that was not merely
    // opened.
    std::optional<PublishedArtifact> page(std::optional<Date> at) const;

    static ClaudeToolUseResult read(simdjson::ondemand::value &value);

    bool operator==(const ClaudeToolUseResult &) const = default;
};

// The calls of the agent's page-publishing tool made by one assistant line.
struct ClaudeArtifactCalls {
    // The exact bytes with which a line names the tool.
    static constexpr std::string_view toolName = R"("name":"Artifact")";

    // The ids of the line's tool calls that publish a page, in block order, repeats kept.
    std::vector<std::string> publishes;

    // A cheap test of the raw line before any decoding: false when the line cannot name the
    // tool at all.
    static bool mayName(std::string_view line);

    // Throws DecodingError (or a simdjson error) when the line's message shape does not decode.
    static ClaudeArtifactCalls read(simdjson::ondemand::document &line);

    bool operator==(const ClaudeArtifactCalls &) const = default;
};

} // namespace corvane::providers
