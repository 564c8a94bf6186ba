/*
 * Turns rollout transcripts, read as JSON lines, into sessions, prompts and preview turns.
 * readRollout makes one pass over a file: its first line may be the session header, the rest are
 * event lines, and the result is a session with a chunk of its prompts. Where the pass stopped
 * travels in the chunk's cursor, together with a mark for rollouts that hold no session, so a
 * continued read depends on being given the cursor of the read before it. readQueries runs the
 * same pass for one source and throws where no session comes out. readHeader takes the first line
 * alone, and turns looks at the transcript through TranscriptTail.
 */
#include "CorvaneProviders/Codex/CodexProvider.h"

#include "CorvaneProviders/Support/JsonLines.h"
#include "CorvaneProviders/Support/TranscriptTail.h"
#include "model/CorvaneError.h"
#include "model/PromptRules.h"

#include <algorithm>

namespace corvane::providers {

namespace {

// The window doubles from 32 KiB to 1 MiB, so a header is looked for in at most six reads: 32, 64,
// 128, 256, 512 and 1024 KiB.
constexpr std::int64_t firstHeaderWindow = 32 * 1024;
constexpr std::int64_t lastHeaderWindow = 1024 * 1024;

// Nothing is copied: the view is good only while the bytes live and keep their size.
std::string_view view(const Bytes &bytes) {
    return std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

std::optional<CodexSessionMeta> sessionMeta(TolerantDecoder &decoder, std::string_view line) {
    auto meta = decoder.decode(line, [](TolerantDecoder::Document &document) {
        return CodexSessionMeta::decode(document);
    });
    // An absent type compares unequal too, so a line that decodes but names no type is no header.
    if (!meta || meta->type != "session_meta")
        return std::nullopt;
    return meta;
}

// A missing timestamp and one that does not parse look the same to callers: none.
std::optional<Date> dateOf(const std::optional<std::string> &timestamp) {
    return timestamp ? CodexDates::date(*timestamp) : std::nullopt;
}

// readRollout tells only subagent apart by name. With noIdentity the session simply stays empty,
// and headerlessSession then finds no id in the file name either.
enum class HeaderSession { session, subagent, noIdentity };

// What a rollout holding no conversation of its own keeps beside its read position: continued
// from there, past its header, its lines would otherwise be taken for a session of its name.
Bytes holdsNoSession() {
    // This text is compared with the provider state of cursors handed out earlier. If it changed,
    // a cursor carrying the old text would no longer match, and its rollout would be taken for a
    // session.
    return bytes::fromText("no session");
}

// The session a header describes, or why there is none.
HeaderSession sessionFromHeader(const CodexSessionMeta &header,
                                const CodexProvider::RolloutFile &rollout,
                                const std::map<std::string, std::string> &names,
                                Date lastActivityAt, std::optional<DiscoveredSession> &into) {
    const auto &payload = header.payload;
    // Tested before any id is looked for, since a subagent's header may well carry an id and would
    // otherwise become a session.
    if (payload && payload->marksSubagent())
        return HeaderSession::subagent;
    // The header's own id wins; the file name is asked only when the payload or its id is missing.
    std::optional<std::string> id =
        payload && payload->id ? payload->id : CodexProvider::idFromFileName(rollout.url);
    if (!id)
        return HeaderSession::noIdentity;

    std::optional<std::string> title;
    if (auto named = names.find(*id); named != names.end())
        title = named->second;
    // The thread's own time, else the line's; one that is there but does not read gives none.
    std::optional<std::string> created =
        payload && payload->timestamp ? payload->timestamp : header.timestamp;
    ProviderSessionID sessionID(*id);
    // The output is filled on this path alone. Both callers rely on that: an empty optional after
    // the call means the header gave no session.
    into = DiscoveredSession{
        .key = SessionKey::session(ProviderID::codex, sessionID),
        .provider = ProviderID::codex,
        .providerSessionID = sessionID,
        .workingDirectory = payload && payload->cwd
                                ? std::optional<std::filesystem::path>(*payload->cwd)
                                : std::nullopt,
        .projectDirectory = std::nullopt,
        .transcriptPath = rollout.url,
        .providerTitle = title,
        .gitBranch = std::nullopt,
        .createdAt = dateOf(created),
        .lastActivityAt = lastActivityAt,
        .origin = sessionOrigin(payload ? payload->source : std::nullopt),
        .availability = SessionAvailability::ok,
        .conversationID = std::nullopt,
    };
    return HeaderSession::session;
}

// The prompt an event line holds, or none: the decoder counts each line passed over by its kind.
std::optional<std::string> promptOf(TolerantDecoder &decoder, const CodexEventRecord &record) {
    // Every way out without a prompt counts the line exactly once, under the most exact label
    // known by then: no type, the record type, or the event kind.
    if (!record.type) {
        decoder.skip(std::nullopt);
        return std::nullopt;
    }
    if (*record.type != "event_msg") {
        decoder.skip(record.type);
        return std::nullopt;
    }
    if (!record.payload || !record.payload->type) {
        decoder.skip("event_msg:?");
        return std::nullopt;
    }
    // Two kinds can hold a prompt. A "token_count" event is counted as "event_msg:token_count",
    // while an "item_completed" without an item passes this step with no text and is counted by
    // the next one.
    const std::string &kind = *record.payload->type;
    std::optional<std::string> text;
    if (kind == "user_message")
        text = record.payload->message;
    else if (kind == "item_completed" && record.payload->item)
        text = record.payload->item->text();
    else if (kind != "item_completed") {
        decoder.skip("event_msg:" + kind);
        return std::nullopt;
    }
    if (!text) {
        decoder.skip("event_msg:" + kind);
        return std::nullopt;
    }
    // Text that is there but is no query gets a label of its own, so the counts keep it apart from
    // events that held no text.
    if (PromptRules::isExcluded(*text)) {
        decoder.skip("event_msg:not-a-query");
        return std::nullopt;
    }
    return text;
}

} // namespace

std::optional<CodexSessionMeta>
CodexProvider::readSessionMeta(const std::filesystem::path &rollout) const {
    // Each try reads again from byte 0 with twice the window, as the line has to be decoded in one
    // piece.
    for (std::int64_t window = firstHeaderWindow; window <= lastHeaderWindow; window *= 2) {
        Bytes bytes = context_.fileSystem->read(rollout, 0, window);
        auto feed = std::find(bytes.begin(), bytes.end(), '\n');
        // A full window without a line feed may have cut the line, so a larger one is tried. A
        // short read means the file ended, and its last line needs no feed: a file of exactly 32
        // KiB without one fills the first window, comes back short of 64 KiB in the second, and is
        // decoded.
        if (feed == bytes.end() && static_cast<std::int64_t>(bytes.size()) == window)
            continue;
        // Without a feed this erases nothing, and the whole content is the line.
        bytes.erase(feed, bytes.end());
        if (bytes.empty())
            return std::nullopt;
        // The counts this decoder gathers go nowhere; only readRollout reports on the lines it
        // reads.
        TolerantDecoder decoder;
        return sessionMeta(decoder, view(bytes));
    }
    // A first line longer than the last window is not a header this reader takes.
    return std::nullopt;
}

// The outcome of sessionFromHeader is not looked at, because the empty session already says it.
// With no events read, the file's modification time stands for the last activity.
std::optional<DiscoveredSession>
CodexProvider::readHeader(const RolloutFile &rollout,
                          const std::map<std::string, std::string> &names) const {
    std::optional<CodexSessionMeta> header = readSessionMeta(rollout.url);
    if (!header)
        return std::nullopt;
    std::optional<DiscoveredSession> session;
    sessionFromHeader(*header, rollout, names, rollout.modifiedAt, session);
    return session;
}

// Stands in when a rollout has no usable header: the id must come from the file name, and without
// one there is no session. The working directory and creation time stay empty and the origin
// unknown.
std::optional<DiscoveredSession> CodexProvider::headerlessSession(const RolloutFile &rollout,
                                                                  Date lastActivityAt) {
    std::optional<std::string> id = idFromFileName(rollout.url);
    if (!id)
        return std::nullopt;
    ProviderSessionID sessionID(*id);
    return DiscoveredSession{
        .key = SessionKey::session(ProviderID::codex, sessionID),
        .provider = ProviderID::codex,
        .providerSessionID = sessionID,
        .workingDirectory = std::nullopt,
        .projectDirectory = std::nullopt,
        .transcriptPath = rollout.url,
        .providerTitle = std::nullopt,
        .gitBranch = std::nullopt,
        .createdAt = std::nullopt,
        .lastActivityAt = lastActivityAt,
        .origin = SessionOrigin::unknown,
        .availability = SessionAvailability::ok,
        .conversationID = std::nullopt,
    };
}

// Gives none when no pass can be started. Otherwise a result comes back even for a rollout without
// a session, as its position still has to be kept. With a part length the pass may stop early,
// which the last member of the result tells.
std::optional<CodexProvider::RolloutRead> CodexProvider::readRollout(
    const RolloutFile &rollout, const std::map<std::string, std::string> &names,
    const std::optional<IngestCursor> &after, std::optional<std::uint64_t> partLength) const {
    JSONLFile file{rollout.url, context_.fileSystem};
    file.partLength = partLength;
    std::optional<JSONLFile::Pass> pass = file.start(after);
    if (!pass)
        return std::nullopt;
    // Only a read that replaces everything sees the header line; a continued one begins somewhere
    // after it.
    const bool fromStart = pass->mode == QueryChunk::Mode::replaceAll;

    TolerantDecoder decoder;
    std::optional<CodexSessionMeta> header;
    std::optional<Date> latest;
    std::vector<UserQuery> prompts;
    // These live outside the visitor because one pass may read several parts: line count, prompts
    // and latest time run on from part to part.
    std::size_t lineCount = 0;
    const JSONLFile::LineVisitor visit = [&](std::string_view line) {
        // The increment stands first so that it runs for continued reads too. Only the very first
        // line of a read from the start is tried as a header.
        if (lineCount++ == 0 && fromStart) {
            // Tried on its own decoder, so that a first line that is not a header is counted
            // once, as the event line it then is.
            TolerantDecoder tryout;
            if ((header = sessionMeta(tryout, line)))
                return;
        }
        auto record = decoder.decodeInPlace(line, [](TolerantDecoder::Document &document) {
            return CodexEventRecord::decode(document);
        });
        if (!record)
            return;
        // The greatest time is kept, not the last one, so lines out of order do no harm. It is
        // taken before the prompt test, so events without a prompt also count as activity.
        if (auto time = dateOf(record->timestamp); time && (!latest || *time > *latest))
            latest = time;

        std::optional<std::string> text = promptOf(decoder, *record);
        if (!text)
            return;
        // Numbers start at 0 in each call and go up by one per prompt kept; lines passed over
        // leave no gap.
        auto sequence = static_cast<std::int64_t>(prompts.size());
        prompts.emplace_back(sequence, std::move(*text), std::nullopt, dateOf(record->timestamp));
    };
    file.readLines(*pass, visit);
    // A read from the first byte replaces the thread's prompts only with prompts of its own: its
    // first part goes on to the first of them, or to the end when there is none.
    while (pass->isCut && fromStart && prompts.empty())
        file.readLines(*pass, visit);

    // A part without a time gives one earlier than any, which the store's latest activity
    // never takes; the file's time is for a read that reached the end.
    const Date lastActivity = latest.value_or(pass->isCut ? Date{} : rollout.modifiedAt);
    std::optional<DiscoveredSession> session;
    // A continued read knows from the cursor's mark that there is no session, since it never sees
    // the header. On a read from the start, the call to sessionFromHeader both answers the
    // question and fills the session.
    const bool noSession = (!fromStart && after && after->providerState == holdsNoSession()) ||
                           (header && sessionFromHeader(*header, rollout, names, lastActivity,
                                                        session) == HeaderSession::subagent);
    if (!noSession && !session)
        session = headerlessSession(rollout, lastActivity);
    // The chunk is empty but its cursor carries the position and the mark. When a subagent's
    // rollout grows, the next read finds the mark, lands here again and passes it on.
    if (!session) {
        QueryChunk position{.source = rolloutSource(rollout.url),
                            .queries = {},
                            .artifacts = {},
                            .mode = pass->mode,
                            .cursor = pass->cursor.withProviderState(holdsNoSession()),
                            .health = {}};
        return RolloutRead{std::nullopt, std::move(position), pass->isCut};
    }

    ParseHealth health = decoder.health;
    health.filesSeen = 1;
    // Judged on reads from the start alone: a continued read that finds no new prompt says nothing
    // about the session as a whole, and it has no header to miss.
    if (fromStart) {
        if (prompts.empty())
            health.sessionsWithoutQueries += 1;
        // The session from the file name is still returned beside this note. An empty file has no
        // first line to complain about and is left out.
        if (lineCount > 0 && !header)
            health.notUnderstood.push_back(
                UnreadTranscript{rollout.url, rollout.modifiedAt, std::nullopt,
                                 "a rollout does not begin with the session header Corvane reads"});
    }

    QueryChunk chunk{.source = rolloutSource(rollout.url),
                     .queries = {},
                     .artifacts = {},
                     .mode = pass->mode,
                     .cursor = pass->cursor,
                     .health = std::move(health)};
    // The key is taken here, before the session is moved into the result below. Without prompts
    // the map stays empty instead of holding an entry with an empty list.
    if (!prompts.empty())
        chunk.queries.emplace(session->key, std::move(prompts));
    return RolloutRead{std::move(*session), std::move(chunk), pass->isCut};
}

QueryChunk CodexProvider::readQueries(const QuerySource &source,
                                      const std::optional<IngestCursor> &after) {
    std::optional<FileMetadata> metadata = context_.fileSystem->metadata(source.url);
    if (!metadata)
        throw CorvaneError::providerDataUnreadable(ProviderID::codex, source.url,
                                                   "the rollout is not there");
    RolloutFile rollout{source.url, metadata->modifiedAt, std::nullopt};
    // A thread index that gives no names costs only the titles; the prompts are read all the same.
    std::map<std::string, std::string> threadNames =
        names(threadIndex()).value_or(std::map<std::string, std::string>{});
    std::optional<RolloutRead> read = readRollout(rollout, threadNames, after);
    // A rollout with no conversation of its own is no session's source.
    if (!read || !read->session)
        throw CorvaneError::providerDataUnreadable(ProviderID::codex, source.url,
                                                   "the rollout could not be read");
    return std::move(read->chunk);
}

// The transcript path alone decides what is read; the session id is not used. An absent limit is
// passed on as absent.
ConversationTurns CodexProvider::turns(const ProviderSessionID &,
                                       const std::filesystem::path &transcript,
                                       std::optional<int> limit) {
    TolerantDecoder decoder;
    std::optional<std::int64_t> wanted;
    if (limit)
        wanted = *limit;
    return TranscriptTail::turns(
        transcript, *context_.fileSystem, wanted,
        [&](std::string_view line) -> std::optional<TranscriptTail::DecodedTurn> {
            auto record = decoder.decode(line, [](TolerantDecoder::Document &document) {
                return CodexPreviewRecord::decode(document);
            });
            if (!record)
                return std::nullopt;
            std::optional<ConversationTurn::Role> role = record->role();
            std::optional<std::string> text = record->text();
            // Lines that are no message of the user or the assistant, or hold only white space,
            // are no turns.
            if (!role || !text)
                return std::nullopt;
            // The context Codex puts on the user's side is not something the person said.
            if (*role == ConversationTurn::Role::user && CodexPreviewRecord::isInjected(*text))
                return std::nullopt;
            return TranscriptTail::DecodedTurn{*role, std::move(*text), dateOf(record->timestamp)};
        });
}

} // namespace corvane::providers
