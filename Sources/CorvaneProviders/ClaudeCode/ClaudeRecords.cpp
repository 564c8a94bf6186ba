/*
 * Decodes single JSON lines into records and answers questions about them, such as whether a user
 * line was typed or which pasted text belongs to which number. A reader walks the fields of its
 * line once, in the order they stand, since simdjson's on-demand parser moves forward through the
 * text; unknown keys are passed over, and a repeated key takes its last value. The transcript and
 * preview readers share the helpers for common fields and for messages, so both see flags and
 * contents alike. No state is kept between lines.
 */
#include "CorvaneProviders/ClaudeCode/ClaudeRecords.h"

#include "CorvaneProviders/ClaudeCode/ClaudeJsonFields.h"
#include "model/Json.h"
#include "model/Unicode.h"
#include "model/WholeNumber.h"

#include <charconv>

namespace corvane::providers {

using simdjson::ondemand::json_type;

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    // substr cuts at the text's end, so a text shorter than the prefix compares unequal instead of
    // reading past it.
    return text.substr(0, prefix.size()) == prefix;
}

// The whole text as a decimal integer with an optional sign, within 64 bits.
std::optional<std::int64_t> decimalInteger(std::string_view text) {
    return wholeInteger<std::int64_t>(text, PlusSign::allowed);
}

std::optional<Date> lenientDate(claudejson::Value &value) {
    auto text = claudejson::text(value, false);
    if (!text)
        return std::nullopt;
    return ClaudeTranscriptRecord::dateFromISO8601(*text);
}

// The fields that a transcript line and its preview both read, read the same way for both.
template <typename Record>
bool readSharedField(Record &record, std::string_view key, claudejson::Value &value) {
    // The result tells the caller whether the value was used up. An on-demand value is meant to be
    // read once, so a caller goes on to the next field after true and looks at the value itself
    // only after false.
    if (key == "type")
        record.type = claudejson::text(value, true);
    else if (key == "isSidechain")
        record.isSidechain = claudejson::flag(value, true);
    else if (key == "isMeta")
        record.isMeta = claudejson::flag(value, true);
    else if (key == "isCompactSummary")
        record.isCompactSummary = claudejson::flag(value, true);
    else if (key == "timestamp")
        record.timestamp = lenientDate(value);
    else
        return false;
    return true;
}

ClaudeTranscriptRecord::Block readBlock(claudejson::Value &value) {
    ClaudeTranscriptRecord::Block block;
    for (auto entry : claudejson::object(value)) {
        simdjson::ondemand::field field = std::move(entry);
        std::string_view key = claudejson::key(field);
        auto &fieldValue = field.value();
        if (key == "type")
            block.type = claudejson::text(fieldValue, true);
        else if (key == "text")
            block.text = claudejson::text(fieldValue, true);
        else if (key == "tool_use_id")
            block.toolUseID = claudejson::text(fieldValue, false);
        else if (key == "is_error")
            block.isError = claudejson::flag(fieldValue, false);
    }
    return block;
}

ClaudeTranscriptRecord::Content readContent(claudejson::Value &value) {
    // Asking for the type does not consume the value, so the branch chosen below can still read
    // it.
    auto type = json_type(value.type());
    if (type == json_type::string)
        return ClaudeTranscriptRecord::Content::text(*claudejson::text(value, true));
    std::vector<ClaudeTranscriptRecord::Block> blocks;
    if (type != json_type::array)
        return ClaudeTranscriptRecord::Content::blocks({});
    try {
        for (auto element : value.get_array()) {
            // The conversion throws a simdjson_error when the JSON itself is broken here. The
            // handler below takes only DecodingError, so broken JSON still fails the line while a
            // block of the wrong shape does not.
            claudejson::Value blockValue = std::move(element);
            blocks.push_back(readBlock(blockValue));
        }
    } catch (const DecodingError &) {
        // One bad block empties the list; the message itself still stands.
        return ClaudeTranscriptRecord::Content::blocks({});
    }
    return ClaudeTranscriptRecord::Content::blocks(std::move(blocks));
}

// Throws unless the value is an object.
ClaudeTranscriptRecord::Message readMessage(claudejson::Value &value) {
    ClaudeTranscriptRecord::Message message;
    for (auto entry : claudejson::object(value)) {
        simdjson::ondemand::field field = std::move(entry);
        if (claudejson::key(field) != "content")
            continue;
        auto &content = field.value();
        // A null content clears one read earlier from the same message, which makes it the same as
        // a message without content: messageContent then returns a null pointer rather than an
        // empty list.
        if (claudejson::isNull(content))
            message.content.reset();
        else
            message.content = readContent(content);
    }
    return message;
}

ClaudeHistoryRecord::Paste readPaste(claudejson::Value &value) {
    ClaudeHistoryRecord::Paste paste;
    for (auto entry : claudejson::object(value)) {
        simdjson::ondemand::field field = std::move(entry);
        std::string_view key = claudejson::key(field);
        auto &fieldValue = field.value();
        if (key == "id")
            paste.id = claudejson::integer(fieldValue, true);
        else if (key == "type")
            paste.type = claudejson::text(fieldValue, true);
        else if (key == "content")
            paste.content = claudejson::text(fieldValue, true);
        else if (key == "contentHash")
            paste.contentHash = claudejson::text(fieldValue, true);
    }
    return paste;
}

} // namespace

// MARK: History

ClaudeHistoryRecord ClaudeHistoryRecord::read(simdjson::ondemand::document &line) {
    ClaudeHistoryRecord record;
    for (auto entry : claudejson::object(line)) {
        simdjson::ondemand::field field = std::move(entry);
        std::string_view key = claudejson::key(field);
        auto &value = field.value();
        if (key == "display") {
            record.display = claudejson::text(value, true);
        } else if (key == "project") {
            record.project = claudejson::text(value, true);
        } else if (key == "sessionId") {
            record.sessionId = claudejson::text(value, true);
        } else if (key == "timestamp") {
            record.timestamp = claudejson::number(value, true);
        } else if (key == "pastedContents") {
            if (claudejson::isNull(value)) {
                record.pastedContents.reset();
                continue;
            }
            std::map<std::string, Paste> pastes;
            for (auto pasteEntry : claudejson::object(value)) {
                simdjson::ondemand::field pasteField = std::move(pasteEntry);
                // The key is only a view, so it is copied into a string that the map can own
                // beyond the parser's buffer.
                std::string pasteKey(claudejson::key(pasteField));
                pastes.insert_or_assign(std::move(pasteKey), readPaste(pasteField.value()));
            }
            // The map is assigned whole once all its entries have been read, so a repeated
            // "pastedContents" replaces the earlier one and is not merged with it.
            record.pastedContents = std::move(pastes);
        }
    }
    return record;
}

// The paste's own id goes before the key it is stored under: key "3" without an id gives 3, key
// "3" with id 7 gives 7, and key "x" without an id is left out. The map is walked in text order,
// "10" before "2", and when two entries give the same number the later one that has a text wins.
std::map<std::int64_t, std::string> ClaudeHistoryRecord::pastes(
    const std::function<std::optional<std::string>(const std::string &)> &resolve) const {
    std::map<std::int64_t, std::string> result;
    if (!pastedContents)
        return result;
    for (const auto &[key, paste] : *pastedContents) {
        std::optional<std::int64_t> number = paste.id ? paste.id : decimalInteger(key);
        if (!number)
            continue;
        // A text held in the record itself spares the lookup. The resolver is called only for a
        // paste with a hash and no content, and a paste it finds nothing for is left out of the
        // result, not entered as an empty text.
        if (paste.content) {
            result.insert_or_assign(*number, *paste.content);
        } else if (paste.contentHash) {
            if (auto text = resolve(*paste.contentHash))
                result.insert_or_assign(*number, std::move(*text));
        }
    }
    return result;
}

// MARK: Transcript

bool ClaudeTranscriptRecord::Content::isImageOnly() const {
    const auto *list = asBlocks();
    // Content that did not decode is also an empty list, so it must not pass for a message of
    // images.
    if (!list || list->empty())
        return false;
    for (const auto &block : *list) {
        if (block.type != "image")
            return false;
    }
    return true;
}

std::optional<std::string> ClaudeTranscriptRecord::Content::typedText() const {
    if (const auto *whole = asText())
        return *whole;
    std::string joined;
    // A flag, not a test for an empty result, decides on the separator, so an empty first text
    // still counts as a line: the texts "" and "b" give a line feed and then "b". Texts "a" and
    // "b" with an image between them give "a", one line feed and "b".
    bool first = true;
    for (const auto &block : *asBlocks()) {
        if (block.type != "text" || !block.text)
            continue;
        if (!first)
            joined += '\n';
        joined += *block.text;
        first = false;
    }
    if (joined.empty())
        return std::nullopt;
    return joined;
}

const ClaudeTranscriptRecord::Content *ClaudeTranscriptRecord::messageContent() const {
    if (!message || !message->content)
        return nullptr;
    // The pointer leads into this record, so it holds only as long as the record lives and its
    // message is not replaced.
    return &*message->content;
}

bool ClaudeTranscriptRecord::isTypedUserRecord() const {
    // A flag that the line does not carry counts as false.
    return type == "user" && !isSidechain.value_or(false) && !isMeta.value_or(false) &&
           !isCompactSummary.value_or(false);
}

bool ClaudeTranscriptRecord::isClearCommand() const {
    if (type != "user")
        return false;
    const Content *content = messageContent();
    if (!content)
        return false;
    auto text = content->typedText();
    if (!text)
        return false;
    // Only the beginning is compared, so whatever follows the tag does not matter. The
    // side-conversation and meta flags play no part here, unlike in isTypedUserRecord.
    return startsWith(unicode::trimmingWhitespace(*text), "<command-name>/clear</command-name>");
}

std::optional<Date> ClaudeTranscriptRecord::dateFromISO8601(std::string_view text) {
    return date::parseIso8601(text);
}

ClaudeTranscriptRecord ClaudeTranscriptRecord::read(simdjson::ondemand::document &line) {
    ClaudeTranscriptRecord record;
    // A message of the wrong shape is noted and not thrown at once, because the line's type may
    // stand after it. A text as message followed by type "system" reads well; followed by type
    // "user" it fails the line at the end.
    bool messageFailed = false;
    for (auto entry : claudejson::object(line)) {
        simdjson::ondemand::field field = std::move(entry);
        std::string_view key = claudejson::key(field);
        auto &value = field.value();
        if (readSharedField(record, key, value))
            continue;
        if (key == "version") {
            record.version = claudejson::text(value, false);
        } else if (key == "sessionId") {
            record.sessionId = claudejson::text(value, true);
        } else if (key == "cwd") {
            record.cwd = claudejson::text(value, true);
        } else if (key == "gitBranch") {
            record.gitBranch = claudejson::text(value, true);
        } else if (key == "entrypoint") {
            record.entrypoint = claudejson::text(value, true);
        } else if (key == "aiTitle") {
            record.aiTitle = claudejson::text(value, true);
        } else if (key == "customTitle") {
            record.customTitle = claudejson::text(value, true);
        } else if (key == "bridgeSessionId") {
            record.bridgeSessionId = claudejson::text(value, true);
        } else if (key == "content") {
            record.content = claudejson::text(value, false);
        } else if (key == "operation") {
            record.operation = claudejson::text(value, false);
        } else if (key == "reason") {
            record.reason = claudejson::text(value, false);
        } else if (key == "message") {
            // Only a user line's message counts; the agent's answers are large, so a line
            // already known to be of another kind skips it.
            record.message.reset();
            // With a repeated "message" the last one decides, so both the value and the failure of
            // an earlier one are dropped first.
            messageFailed = false;
            // While the type is still unknown the message has to be read, as the parser does not
            // come back to it; the check after the loop drops it again if the line turns out to be
            // of another kind.
            if (record.type && *record.type != "user")
                continue;
            if (claudejson::isNull(value))
                continue;
            if (json_type(value.type()) != json_type::object) {
                messageFailed = true;
                continue;
            }
            record.message = readMessage(value);
        } else if (key == "toolUseResult") {
            record.toolUseResult.reset();
            // The same early way out as for the message, with the same clearing after the loop
            // when the type comes late.
            if (record.type && *record.type != "user")
                continue;
            if (!claudejson::isNull(value))
                record.toolUseResult = ClaudeToolUseResult::read(value);
        }
    }
    // Only now is the type final. A line without any type takes the second branch, as an absent
    // optional never equals "user".
    if (record.type == "user") {
        if (messageFailed)
            throw DecodingError::typeMismatch("A user line's message is not an object.");
    } else {
        record.message.reset();
        record.toolUseResult.reset();
    }
    return record;
}

// MARK: Preview

std::optional<ConversationTurn::Role> ClaudePreviewRecord::role() const {
    // A line with any of the three flags set, or without a type, belongs to neither side of the
    // conversation and gets no role.
    if (isSidechain.value_or(false) || isMeta.value_or(false) || isCompactSummary.value_or(false) ||
        !type)
        return std::nullopt;
    if (*type == "user")
        return ConversationTurn::Role::user;
    if (*type == "assistant")
        return ConversationTurn::Role::assistant;
    return std::nullopt;
}

bool ClaudePreviewRecord::isInjected(std::string_view text) {
    std::string trimmed = unicode::trimmingWhitespace(text);
    // Every envelope begins with "<", so ordinary prose is turned away before the list is
    // searched.
    if (!startsWith(trimmed, "<"))
        return false;
    for (auto envelope : injectedEnvelopes) {
        if (startsWith(trimmed, envelope))
            return true;
    }
    return false;
}

ClaudePreviewRecord ClaudePreviewRecord::read(simdjson::ondemand::document &line) {
    ClaudePreviewRecord record;
    for (auto entry : claudejson::object(line)) {
        simdjson::ondemand::field field = std::move(entry);
        std::string_view key = claudejson::key(field);
        auto &value = field.value();
        if (readSharedField(record, key, value))
            continue;
        // The message is read whatever the type, since the preview also shows the assistant's
        // side. A message that is neither null nor an object therefore fails the line here, also
        // on lines where the transcript reader would skip it.
        if (key == "message") {
            record.message.reset();
            if (!claudejson::isNull(value))
                record.message = readMessage(value);
        }
    }
    return record;
}

ClaudeRecordKind ClaudeRecordKind::read(simdjson::ondemand::document &line) {
    ClaudeRecordKind kind;
    for (auto entry : claudejson::object(line)) {
        simdjson::ondemand::field field = std::move(entry);
        // The other values are never converted, so a field of the wrong type elsewhere in the line
        // does not keep its kind from being read.
        if (claudejson::key(field) == "type")
            kind.type = claudejson::text(field.value(), true);
    }
    return kind;
}

// MARK: Bridge sessions and origins

std::optional<std::string>
ClaudeBridgeSession::normalize(const std::optional<std::string> &identifier) {
    if (!identifier)
        return std::nullopt;
    std::string trimmed = unicode::trimmingWhitespace(*identifier);
    // This view looks into the trimmed string, which has to stay alive until the result is copied
    // out at the end.
    std::string_view rest = trimmed;
    for (auto prefix : knownPrefixes) {
        if (startsWith(rest, prefix)) {
            rest.remove_prefix(prefix.size());
            // Stopping after the first match removes a single prefix: "cse_session_1" becomes
            // "session_1", and "cse_" alone leaves nothing and gives an absent result.
            break;
        }
    }
    if (rest.empty())
        return std::nullopt;
    return std::string(rest);
}

SessionOrigin sessionOriginFromClaudeEntrypoint(const std::optional<std::string> &entrypoint) {
    if (!entrypoint)
        return SessionOrigin::unknown;
    if (*entrypoint == "cli")
        return SessionOrigin::interactive;
    // The hyphen is part of the match, so a plain "sdk" stays unknown.
    if (startsWith(*entrypoint, "sdk-"))
        return SessionOrigin::automated;
    return SessionOrigin::unknown;
}

} // namespace corvane::providers
