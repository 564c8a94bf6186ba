/*
 * Finds the tool calls in a transcript that publish a page and reads from a call's result which
 * page came of it. mayName sifts raw lines cheaply, ClaudeArtifactCalls::read collects the ids of
 * publishing calls from a parsed line, and ClaudeToolUseResult::page judges the result. Calls with
 * a wrong shape throw, while a result that is not an object is just empty. simdjson's on-demand
 * values are read in one forward pass, so each loop picks its fields as they come, and a repeated
 * key replaces the earlier value.
 */
#include "CorvaneProviders/ClaudeCode/ClaudeArtifactCalls.h"

#include "CorvaneProviders/ClaudeCode/ClaudeJsonFields.h"
#include "model/Json.h"
#include "model/Unicode.h"

namespace corvane::providers {

using simdjson::ondemand::json_type;

ClaudeToolUseResult ClaudeToolUseResult::read(simdjson::ondemand::value &value) {
    ClaudeToolUseResult result;
    if (json_type(value.type()) != json_type::object)
        return result;
    for (auto entry : value.get_object()) {
        simdjson::ondemand::field field = std::move(entry);
        std::string_view key = claudejson::key(field);
        auto &fieldValue = field.value();
        if (key == "url") {
            result.url = claudejson::text(fieldValue, false);
        } else if (key == "title") {
            result.title = claudejson::text(fieldValue, false);
        } else if (key == "updated") {
            result.updated = claudejson::flag(fieldValue, false);
        } else if (key == "created_from_type") {
            result.isCreatedFromType = claudejson::flag(fieldValue, false).value_or(false);
        } else if (key == "opened") {
            result.isOpened = claudejson::flag(fieldValue, false).value_or(false);
        }
    }
    return result;
}

// Each missing piece ends the search with nothing. A result with "updated": false and a page link
// still counts, because only the presence of that field is tested, whereas created_from_type has
// to be true.
std::optional<PublishedArtifact> ClaudeToolUseResult::page(std::optional<Date> at) const {
    if (isOpened)
        return std::nullopt;
    if (!updated && !isCreatedFromType)
        return std::nullopt;
    if (!url)
        return std::nullopt;
    auto link = ArtifactLink::page(*url);
    if (!link)
        return std::nullopt;
    std::string trimmed = title ? unicode::trimmingWhitespace(*title) : std::string();
    // A missing title and one of white space alone end up the same, so the artifact does not carry
    // an empty title.
    if (trimmed.empty())
        trimmed = "Untitled page";
    return PublishedArtifact{*link, std::move(trimmed), at};
}

// A hit is only a hint, as the same bytes may stand in some other object of the line; read decides
// from the block's own fields.
bool ClaudeArtifactCalls::mayName(std::string_view line) {
    return line.find(toolName) != std::string_view::npos;
}

namespace {

struct CallBlock {
    std::optional<std::string> type, id, name, action;
    bool hasInput = false;
    bool isAsset = false;
};

CallBlock readCallBlock(claudejson::Value &value) {
    CallBlock block;
    for (auto entry : claudejson::object(value)) {
        simdjson::ondemand::field field = std::move(entry);
        std::string_view key = claudejson::key(field);
        auto &fieldValue = field.value();
        if (key == "type") {
            block.type = claudejson::text(fieldValue, true);
        } else if (key == "id") {
            block.id = claudejson::text(fieldValue, true);
        } else if (key == "name") {
            block.name = claudejson::text(fieldValue, true);
        } else if (key == "input") {
            // Any value but null is an input; only an object carries its two fields.
            block.action.reset();
            // Both fields are cleared before the new input is read, so a second "input" key keeps
            // nothing of the first.
            block.isAsset = false;
            block.hasInput = !claudejson::isNull(fieldValue);
            // An input such as "x" stops here with hasInput true and no action, which
            // readCallContent takes for a publish.
            if (json_type(fieldValue.type()) != json_type::object)
                continue;
            for (auto inputEntry : fieldValue.get_object()) {
                simdjson::ondemand::field inputField = std::move(inputEntry);
                std::string_view inputKey = claudejson::key(inputField);
                if (inputKey == "action")
                    block.action = claudejson::text(inputField.value(), false);
                else if (inputKey == "asset")
                    block.isAsset = claudejson::flag(inputField.value(), false).value_or(false);
            }
        }
    }
    return block;
}

// Null content has no calls, but any other value that is not a list, even plain text, throws.
std::vector<std::string> readCallContent(claudejson::Value &value) {
    std::vector<std::string> publishes;
    if (claudejson::isNull(value))
        return publishes;
    if (json_type(value.type()) != json_type::array)
        throw DecodingError::typeMismatch("Expected a list of blocks.");
    for (auto element : value.get_array()) {
        claudejson::Value blockValue = std::move(element);
        CallBlock block = readCallBlock(blockValue);
        // A missing action means publish. A tool_use block named Artifact with id "t1" and input
        // {} gives "t1"; with the action "list", or with asset true, it gives nothing. A block
        // without an id is left out, as there would be nothing to match its result with.
        if (block.type == "tool_use" && block.name == "Artifact" && block.hasInput &&
            (!block.action || *block.action == "publish") && !block.isAsset && block.id)
            publishes.push_back(*block.id);
    }
    return publishes;
}

} // namespace

ClaudeArtifactCalls ClaudeArtifactCalls::read(simdjson::ondemand::document &line) {
    ClaudeArtifactCalls calls;
    for (auto entry : claudejson::object(line)) {
        simdjson::ondemand::field field = std::move(entry);
        if (claudejson::key(field) != "message")
            continue;
        auto &message = field.value();
        // If "message" comes twice the last one counts, even when it is null or has no content.
        calls.publishes.clear();
        if (claudejson::isNull(message))
            continue;
        for (auto messageEntry : claudejson::object(message)) {
            simdjson::ondemand::field messageField = std::move(messageEntry);
            if (claudejson::key(messageField) == "content")
                calls.publishes = readCallContent(messageField.value());
        }
    }
    return calls;
}

} // namespace corvane::providers
