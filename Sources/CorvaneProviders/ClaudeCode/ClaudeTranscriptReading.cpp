#include "CorvaneProviders/ClaudeCode/ClaudeCodeProvider.h"

#include "CorvaneProviders/ClaudeCode/ClaudeProjectFolder.h"
#include "CorvaneProviders/ClaudeCode/ClaudeRecords.h"
#include "CorvaneProviders/ClaudeCode/ClaudeTranscriptState.h"
#include "CorvaneProviders/Support/JsonLines.h"
#include "CorvaneProviders/Support/OwnFolders.h"
#include "model/Json.h"
#include "model/PromptRules.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace corvane::providers {

namespace {

// The earliest and latest time seen in one pass.
struct TimeSpan {
    std::optional<Date> earliest;
    std::optional<Date> latest;

    void fold(const std::optional<Date> &time) {
        if (!time)
            return;
        earliest = earliest ? std::min(*earliest, *time) : *time;
        latest = latest ? std::max(*latest, *time) : *time;
    }
};

// The latest time of a pass, else the file's modification time. Of a read in parts, only a last
// part after parts without a time falls back on the file's time; any other part without one
// gives a time earlier than any, which the store's latest activity never takes.
Date lastActivity(const std::optional<Date> &latest, Date modifiedAt, bool isCut, bool partsTimed) {
    if (latest)
        return *latest;
    return isCut || partsTimed ? Date{} : modifiedAt;
}

// What one read gathers from a transcript, a line at a time.
struct TranscriptLines {
    explicit TranscriptLines(ClaudeTranscriptState &state)
        : title(state.title), tally(state.tally) {
        decoder.health.filesSeen = 1;
    }

    ClaudeTranscriptTitle &title;
    std::optional<ClaudeTranscriptTally> &tally;
    TolerantDecoder decoder;
    // For the second looks at a line, whose failures count nowhere.
    TolerantDecoder sideDecoder;
    std::vector<UserQuery> prompts;
    std::vector<AbsorbedPrompt> absorbed;
    std::vector<PublishedArtifact> artifacts;
    std::optional<std::filesystem::path> workingDirectory;
    std::optional<std::string> branch;
    std::optional<std::string> entrypoint;
    std::optional<std::string> bridge;
    TimeSpan times;

    // Takes in one line: counted, tallied, then read by its type.
    void visit(std::string_view line) {
        if (tally)
            ++tally->lines;
        auto record = decoder.decodeInPlace(line, [](TolerantDecoder::Document &document) {
            return ClaudeTranscriptRecord::read(document);
        });
        if (!record) {
            tallyUnreadLine(line);
            return;
        }
        const bool isSidechain = record->isSidechain.value_or(false);
        tallyRecord(*record, line, isSidechain);
        // Before the first prompt any record may tell the working folder.
        if (record->type != "user" && !isSidechain && tally && tally->userRecords == 0 &&
            record->cwd && !record->cwd->empty())
            workingDirectory = std::filesystem::path(*record->cwd);
        readByType(*record, isSidechain);
    }

private:
    // A line that says it is a prompt but does not read as one is a sign of a format this
    // reader no longer follows.
    void tallyUnreadLine(std::string_view line) {
        auto kind = sideDecoder.decodeInPlace(line, [](TolerantDecoder::Document &document) {
            return ClaudeRecordKind::read(document);
        });
        if (kind && kind->type == "user" && tally)
            ++tally->userLinesFailed;
    }

    // The counts that tell whether the agent's format has drifted: prompts with content, the
    // agent's version and the publishing calls it made.
    void tallyRecord(const ClaudeTranscriptRecord &record, std::string_view line,
                     bool isSidechain) {
        if (!tally)
            return;
        if (record.type == "user") {
            ++tally->userRecords;
            const auto *content = record.messageContent();
            if (content && (content->asText() || !content->asBlocks()->empty()))
                ++tally->userRecordsWithContent;
        }
        if (record.version)
            tally->version = record.version;
        if (record.type == "assistant" && !isSidechain && ClaudeArtifactCalls::mayName(line)) {
            auto calls = sideDecoder.decodeInPlace(line, [](TolerantDecoder::Document &document) {
                return ClaudeArtifactCalls::read(document);
            });
            if (calls && !calls->publishes.empty())
                tally->sawPublishCalls(calls->publishes);
        }
    }

    // Titles, the bridge, absorbed prompts and prompts; any other type is skipped.
    void readByType(ClaudeTranscriptRecord &record, bool isSidechain) {
        const std::optional<std::string> &type = record.type;
        if (type == "ai-title") {
            if (record.aiTitle)
                title.generated = record.aiTitle;
        } else if (type == "custom-title") {
            if (record.customTitle)
                title.sawCustomTitle(*record.customTitle);
        } else if (type == "bridge-session") {
            if (auto normalized = ClaudeBridgeSession::normalize(record.bridgeSessionId))
                bridge = std::move(normalized);
        } else if (type == "queue-operation") {
            readQueueOperation(record, isSidechain);
        } else if (type == "user") {
            if (isSidechain)
                decoder.skip(std::string("user:sidechain"));
            else
                readUserRecord(record);
        } else {
            decoder.skip(type);
        }
    }

    // A prompt the agent took into its busy turn, placed after the prompts read so far.
    void readQueueOperation(const ClaudeTranscriptRecord &record, bool isSidechain) {
        if (isSidechain) {
            decoder.skip(std::string("queue-operation:sidechain"));
        } else if (record.operation == "remove" && record.reason == "absorbed_mid_turn" &&
                   record.content) {
            absorbed.push_back(
                {*record.content, record.timestamp, static_cast<std::int64_t>(prompts.size())});
            times.fold(record.timestamp);
        }
    }

    // A main-line "user" record: tool results, a published page, the opening, the session's
    // facts, and the prompt it may be.
    void readUserRecord(ClaudeTranscriptRecord &record) {
        const auto *content = record.messageContent();
        if (tally && tally->artifactCallsWaiting && !tally->artifactCallsWaiting->empty() &&
            content && content->asBlocks()) {
            for (const auto &block : *content->asBlocks()) {
                if (block.type == "tool_result" && block.toolUseID)
                    tally->sawResult(*block.toolUseID, block.isError.value_or(false));
            }
        }
        if (record.toolUseResult) {
            if (auto page = record.toolUseResult->page(record.timestamp)) {
                artifacts.push_back(std::move(*page));
                if (tally)
                    tally->artifactPages = tally->artifactPages.value_or(0) + 1;
            }
        }
        if (!record.isMeta.value_or(false) && !title.isPastOpening) {
            title.isPastOpening = true;
            title.openedByClear = record.isClearCommand();
            if (!title.openedByClear && title.opening)
                title.custom = title.opening;
        }
        times.fold(record.timestamp);
        if (record.cwd && !record.cwd->empty())
            workingDirectory = std::filesystem::path(*record.cwd);
        if (record.gitBranch)
            branch = record.gitBranch;
        if (record.entrypoint)
            entrypoint = record.entrypoint;
        if (record.isTypedUserRecord() && content)
            readPrompt(record, *content);
    }

    // The typed prompt: "[image]" for images alone, nothing for a text prompts leave out.
    void readPrompt(const ClaudeTranscriptRecord &record,
                    const ClaudeTranscriptRecord::Content &content) {
        if (content.isImageOnly()) {
            prompts.emplace_back(static_cast<std::int64_t>(prompts.size()), "[image]",
                                 std::string(), record.timestamp);
            return;
        }
        auto text = content.typedText();
        if (!text || PromptRules::isExcluded(*text)) {
            decoder.skip(std::string("user:not-a-query"));
            return;
        }
        prompts.emplace_back(static_cast<std::int64_t>(prompts.size()), std::move(*text),
                             std::nullopt, record.timestamp);
    }
};

// Reads the pass's part. A read from the first byte replaces the session's prompts only with
// prompts of its own: its first part goes on to the first of them, or to the end when there is
// none.
void readOwnPart(const JSONLFile &transcript, JSONLFile::Pass &read, TranscriptLines &lines) {
    const JSONLFile::LineVisitor visit = [&lines](std::string_view line) { lines.visit(line); };
    transcript.readLines(read, visit);
    while (read.isCut && read.mode == QueryChunk::Mode::replaceAll && lines.prompts.empty() &&
           std::all_of(lines.absorbed.begin(), lines.absorbed.end(),
                       [](const auto &prompt) { return PromptRules::isExcluded(prompt.text); }))
        transcript.readLines(read, visit);
}

// The decoder's health, with a session without prompts counted, and the drift the tally shows
// once the whole file has been read.
ParseHealth healthOf(const ParseHealth &decoded, const TranscriptFile &file,
                     const JSONLFile::Pass &read, const ClaudeTranscriptState &state,
                     bool withoutQueries) {
    ParseHealth health = decoded;
    if (read.mode == QueryChunk::Mode::replaceAll && withoutQueries)
        ++health.sessionsWithoutQueries;
    // A part that ends before the file's end says nothing of the whole yet; the tally goes on.
    if (state.tally && !read.isCut) {
        if (auto problem = state.tally->problem()) {
            ParseHealth notice;
            notice.notUnderstood.push_back(
                UnreadTranscript{file.url, file.modifiedAt, state.tally->version, *problem});
            health = health + notice;
        }
    }
    return health;
}

// The session as the lines read so far describe it.
DiscoveredSession sessionOf(const ProviderContext &context, const TranscriptFile &file,
                            const SessionKey &key, const std::string &id,
                            const TranscriptLines &lines, const JSONLFile::Pass &read,
                            const ClaudeTranscriptState &state) {
    std::optional<std::filesystem::path> project;
    if (lines.workingDirectory)
        project = ClaudeProjectFolder::home(*lines.workingDirectory,
                                            file.url.parent_path().filename().string());
    return DiscoveredSession{
        key,
        ProviderID::claudeCode,
        ProviderSessionID(id),
        lines.workingDirectory,
        project,
        file.url,
        lines.title.title(),
        lines.branch,
        lines.times.earliest,
        lastActivity(lines.times.latest, file.modifiedAt, read.isCut, state.partsTimed),
        isOwnFolder(context, project) ? SessionOrigin::automated
                                      : sessionOriginFromClaudeEntrypoint(lines.entrypoint),
        SessionAvailability::ok,
        lines.bridge,
    };
}

// The state kept in the cursor; left out when it will not encode, so that the next read starts
// from a fresh state.
std::optional<Bytes> encodedState(const ClaudeTranscriptState &state) {
    try {
        std::string stateText = json::dump(state.toJson());
        return Bytes(stateText.begin(), stateText.end());
    } catch (const EncodingError &) {
        return std::nullopt;
    }
}

} // namespace

std::vector<UserQuery> ClaudeCodeProvider::merging(const std::vector<AbsorbedPrompt> &absorbed,
                                                   std::vector<UserQuery> prompts) {
    if (absorbed.empty())
        return prompts;
    // Views into the prompts and the absorbed ones, both kept until the set is done with.
    std::set<std::string_view> texts;
    for (const auto &prompt : prompts)
        texts.insert(prompt.previewText);
    std::vector<const AbsorbedPrompt *> kept;
    for (const auto &prompt : absorbed) {
        if (texts.count(prompt.text) || PromptRules::isExcluded(prompt.text))
            continue;
        texts.insert(prompt.text);
        kept.push_back(&prompt);
    }
    if (kept.empty())
        return prompts;

    std::vector<UserQuery> merged;
    std::vector<bool> emitted(kept.size(), false);
    auto emitUpTo = [&](std::int64_t position) {
        for (std::size_t i = 0; i < kept.size(); ++i) {
            if (emitted[i] || kept[i]->afterQueries > position)
                continue;
            emitted[i] = true;
            merged.emplace_back(0, kept[i]->text, std::nullopt, kept[i]->timestamp);
        }
    };
    for (std::size_t i = 0; i < prompts.size(); ++i) {
        emitUpTo(static_cast<std::int64_t>(i));
        merged.push_back(std::move(prompts[i]));
    }
    emitUpTo(static_cast<std::int64_t>(prompts.size()));
    for (std::size_t i = 0; i < merged.size(); ++i)
        merged[i].sequence = static_cast<std::int64_t>(i);
    return merged;
}

std::optional<TranscriptRead>
ClaudeCodeProvider::readTranscript(const TranscriptFile &file,
                                   const std::optional<IngestCursor> &after,
                                   std::optional<std::uint64_t> partLength) const {
    auto restored = ClaudeTranscriptState::restore(after);
    JSONLFile transcript{file.url, context_.fileSystem};
    transcript.partLength = partLength;
    // A cursor without a state this reader understands is read again from the start, which
    // rebuilds the state.
    auto read = transcript.start(restored ? after : std::nullopt);
    if (!read)
        return std::nullopt;
    ClaudeTranscriptState state = read->mode == QueryChunk::Mode::append && restored
                                      ? std::move(*restored)
                                      : ClaudeTranscriptState::fresh();

    TranscriptLines lines(state);
    readOwnPart(transcript, *read, lines);
    std::vector<UserQuery> merged = merging(lines.absorbed, std::move(lines.prompts));
    ParseHealth health = healthOf(lines.decoder.health, file, *read, state, merged.empty());

    const std::string id = file.url.stem().string();
    const SessionKey key = SessionKey::session(ProviderID::claudeCode, ProviderSessionID(id));
    TranscriptRead result{sessionOf(context_, file, key, id, lines, *read, state), QueryChunk{},
                          read->isCut};
    QueryChunk &chunk = result.chunk;
    chunk.source = QuerySource{std::string(transcriptSourcePrefix) + id, ProviderID::claudeCode,
                               QuerySource::Kind::transcript, file.url};
    if (!merged.empty())
        chunk.queries.emplace(key, std::move(merged));
    if (read->mode == QueryChunk::Mode::replaceAll || !lines.artifacts.empty())
        chunk.artifacts.emplace(key, std::move(lines.artifacts));
    chunk.mode = read->mode;
    state.partsTimed = read->isCut && (state.partsTimed || lines.times.latest);
    chunk.cursor = read->cursor.withProviderState(encodedState(state));
    chunk.health = std::move(health);
    return result;
}

} // namespace corvane::providers
