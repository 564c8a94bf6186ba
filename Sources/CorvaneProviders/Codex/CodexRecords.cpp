/*
 * Decodes single JSON lines, of rollouts and of the thread index, into typed records, and draws
 * session origins, prompt texts and preview turns from them. Most fields are read strictly, so a
 * value of the wrong type rejects its whole line; the items of completed events are read leniently
 * and lose only their own content. The parser walks a line forward without building a tree, which
 * is why nested arrays and objects are used up where they are met and strings are copied into the
 * records. Methods such as text and role then work on the finished records alone.
 */
#include "CorvaneProviders/Codex/CodexRecords.h"

#include "CorvaneProviders/Codex/CodexFields.h"
#include "model/Json.h"
#include "model/Unicode.h"

#include <algorithm>

namespace corvane::providers {

namespace fields = codex_fields;
using fields::json_type;
using simdjson::ondemand::array;
using simdjson::ondemand::object;
using simdjson::ondemand::value;

namespace {

// The line feed goes between texts, not after the last: "a" and "b" give "a\nb", and an empty list
// gives an empty string.
std::string joined(const std::vector<std::string> &texts) {
    std::string result;
    for (std::size_t index = 0; index < texts.size(); ++index) {
        if (index > 0)
            result += '\n';
        result += texts[index];
    }
    return result;
}

// A strict array member; absent when missing or null.
std::optional<array> arrayMember(object &from, std::string_view key) {
    auto found = fields::member(from, key);
    if (!found)
        return std::nullopt;
    if (found->type() != json_type::array)
        fields::mismatch(key, "an array");
    return array(found->get_array());
}

// The strict text member of an element, or a note that the element does not decode. Reads
// without throwing, so that the array it belongs to is still walked to its end.
bool readText(object &element, std::string_view key, std::optional<std::string> &into) {
    // A missing member is no failure and leaves the target as it was; only a value of another type
    // is.
    auto found = fields::member(element, key);
    if (!found)
        return true;
    if (found->type() != json_type::string)
        return false;
    // Copied, because the view points into memory of the parser and would not outlast it.
    into = std::string(std::string_view(found->get_string()));
    return true;
}

// An item's parts: absent as a whole when any one of them does not decode.
std::optional<std::vector<CodexEventRecord::Payload::Item::Content>> itemContent(object &item) {
    auto found = fields::member(item, "content");
    // Another type than an array means no content here, where arrayMember would reject the line.
    if (!found || found->type() != json_type::array)
        return std::nullopt;
    std::vector<CodexEventRecord::Payload::Item::Content> parts;
    bool decodes = true;
    for (auto element : found->get_array()) {
        value part = element.value();
        if (!decodes)
            continue;
        if (part.type() != json_type::object) {
            decodes = false;
            continue;
        }
        object fieldsOfPart = part.get_object();
        CodexEventRecord::Payload::Item::Content content;
        // A "type" that does not decode already settles the matter, and "text" is then not read.
        decodes = readText(fieldsOfPart, "type", content.type) &&
                  readText(fieldsOfPart, "text", content.text);
        if (decodes)
            parts.push_back(std::move(content));
    }
    // With a first part whose text is "a" and a second whose text is the number 5, the result is
    // none, not "a". The line itself still decodes; its item has no text, and the reader counts it
    // as passed over.
    if (!decodes)
        return std::nullopt;
    return parts;
}

} // namespace

std::optional<Date> CodexDates::date(std::string_view iso8601) {
    return date::parseIso8601(iso8601);
}

// The shape of the value decides: a string is a named source, an object a structured one known by
// a key, and anything else is unrecognised.
CodexSessionMeta::Source CodexSessionMeta::Source::decode(value source) {
    switch (source.type()) {
    case json_type::string:
        return named(std::string(std::string_view(source.get_string())));
    case json_type::object: {
        std::optional<std::string> first;
        // The smallest key in canonical order is taken, so the answer does not hang on the order
        // they were written in: keys "b" and "a" give "a" either way.
        for (auto field : source.get_object()) {
            std::string_view name = field.unescaped_key();
            if (!first || unicode::canonicalCompare(name, *first) < 0)
                first = std::string(name);
        }
        // An object without keys has no name to offer and counts as unrecognised.
        return first ? structured(*first) : unrecognised();
    }
    default:
        return unrecognised();
    }
}

// The type is stored but not judged, so a line of another kind can decode as well; whoever calls
// this has to compare the type before trusting the payload.
CodexSessionMeta CodexSessionMeta::decode(simdjson::ondemand::document &line) {
    object root = line.get_object();
    CodexSessionMeta meta;
    meta.type = fields::string(root, "type");
    meta.timestamp = fields::string(root, "timestamp");
    if (auto payload = fields::objectMember(root, "payload")) {
        Payload decoded;
        decoded.id = fields::string(*payload, "id");
        decoded.cwd = fields::string(*payload, "cwd");
        // A missing source stays absent instead of becoming unrecognised, though sessionOrigin
        // answers unknown for both.
        if (auto source = fields::member(*payload, "source"))
            decoded.source = Source::decode(*source);
        decoded.cliVersion = fields::string(*payload, "cli_version");
        decoded.timestamp = fields::string(*payload, "timestamp");
        decoded.parentThreadID = fields::string(*payload, "parent_thread_id");
        meta.payload = std::move(decoded);
    }
    return meta;
}

// Names are matched whole and with their case. Structured and unrecognised sources, and names not
// listed here, are unknown, which isPersonsOwn lets pass; only "exec" is automated.
SessionOrigin sessionOrigin(const std::optional<CodexSessionMeta::Source> &codexSource) {
    if (!codexSource || codexSource->kind() != CodexSessionMeta::Source::Kind::named)
        return SessionOrigin::unknown;
    const std::string &name = codexSource->text();
    if (name == "cli" || name == "vscode")
        return SessionOrigin::interactive;
    if (name == "exec")
        return SessionOrigin::automated;
    return SessionOrigin::unknown;
}

std::optional<std::string> CodexEventRecord::Payload::Item::text() const {
    if (type != "UserMessage")
        return std::nullopt;
    std::vector<std::string> texts;
    if (content) {
        for (const Content &part : *content) {
            // Parts of other types, and text parts without text, are left out without spoiling the
            // rest.
            if (part.type == "text" && part.text)
                texts.push_back(*part.text);
        }
    }
    std::string result = joined(texts);
    // Gives none instead of an empty prompt, so that promptOf counts the line as one without text.
    if (result.empty())
        return std::nullopt;
    return result;
}

CodexEventRecord CodexEventRecord::decode(simdjson::ondemand::document &line) {
    object root = line.get_object();
    CodexEventRecord record;
    record.type = fields::string(root, "type");
    record.timestamp = fields::string(root, "timestamp");
    // Other kinds keep their type and time only. Their payload is never looked at, so its shape
    // cannot reject the line, and its time still counts towards the last activity.
    if (record.type != "event_msg")
        return record;
    if (auto payload = fields::objectMember(root, "payload")) {
        Payload decoded;
        decoded.type = fields::string(*payload, "type");
        decoded.message = fields::string(*payload, "message");
        // An item that is no object is ignored, and the message beside it remains usable.
        if (auto item = fields::member(*payload, "item");
            item && item->type() == json_type::object) {
            object itemFields = item->get_object();
            Payload::Item read;
            read.type = fields::lenientString(itemFields, "type");
            read.content = itemContent(itemFields);
            decoded.item = std::move(read);
        }
        record.payload = std::move(decoded);
    }
    return record;
}

CodexPreviewRecord CodexPreviewRecord::decode(simdjson::ondemand::document &line) {
    object root = line.get_object();
    CodexPreviewRecord record;
    record.type = fields::string(root, "type");
    record.timestamp = fields::string(root, "timestamp");
    if (auto payload = fields::objectMember(root, "payload")) {
        Payload decoded;
        decoded.type = fields::string(*payload, "type");
        decoded.role = fields::string(*payload, "role");
        if (auto content = arrayMember(*payload, "content")) {
            std::vector<Block> blocks;
            for (auto element : *content) {
                value block = element.value();
                // Stricter than itemContent: one element that is no object rejects the line, and
                // the preview goes without it.
                if (block.type() != json_type::object)
                    fields::mismatch("content", "an array of objects");
                object blockFields = block.get_object();
                Block read;
                read.type = fields::string(blockFields, "type");
                read.text = fields::string(blockFields, "text");
                blocks.push_back(std::move(read));
            }
            decoded.content = std::move(blocks);
        }
        record.payload = std::move(decoded);
    }
    return record;
}

std::optional<ConversationTurn::Role> CodexPreviewRecord::role() const {
    // All conditions have to hold, and an absent type fails the first one. Roles other than the
    // two below, such as "system", give none as well.
    if (type != "response_item" || !payload || payload->type != "message" || !payload->role)
        return std::nullopt;
    if (*payload->role == "user")
        return ConversationTurn::Role::user;
    if (*payload->role == "assistant")
        return ConversationTurn::Role::assistant;
    return std::nullopt;
}

std::optional<std::string> CodexPreviewRecord::text() const {
    std::vector<std::string> texts;
    if (payload && payload->content) {
        for (const Block &block : *payload->content) {
            // Both block types are accepted whatever the role, which role judges separately.
            if ((block.type == "input_text" || block.type == "output_text") && block.text)
                texts.push_back(*block.text);
        }
    }
    // Trimmed after joining, so line breaks inside the text stay while those at its ends go. Text
    // of white space alone becomes none.
    std::string trimmed = unicode::trimmingWhitespace(joined(texts));
    if (trimmed.empty())
        return std::nullopt;
    return trimmed;
}

// Trims for itself, so text with leading blanks is judged the same. The test for '<' spares
// ordinary text the search through the envelopes, and it would hide any envelope added to the list
// that began with another character.
bool CodexPreviewRecord::isInjected(std::string_view text) {
    std::string trimmed = unicode::trimmingWhitespace(text);
    if (trimmed.empty() || trimmed.front() != '<')
        return false;
    // Opening with '<' is not enough: text that begins with none of the listed envelopes, such as
    // pasted markup, counts as the person's own.
    return std::any_of(injectedEnvelopes.begin(), injectedEnvelopes.end(),
                       [&](std::string_view envelope) { return trimmed.starts_with(envelope); });
}

// Each member may be absent, and the update time is kept as the text it was written in, not parsed
// here.
CodexIndexRecord CodexIndexRecord::decode(simdjson::ondemand::document &line) {
    object root = line.get_object();
    CodexIndexRecord record;
    record.id = fields::string(root, "id");
    record.threadName = fields::string(root, "thread_name");
    record.updatedAt = fields::string(root, "updated_at");
    return record;
}

} // namespace corvane::providers
