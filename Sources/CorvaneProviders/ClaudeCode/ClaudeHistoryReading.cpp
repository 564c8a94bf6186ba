/*
 * Reads the agent's shared prompt history into facts and queries per session, and judges whether a
 * session's transcript may lie in a folder that would not list. readHistory takes the lines after
 * a cursor, decodes each into a record, folds it into its session's facts and, when the text
 * counts as a prompt, adds a numbered query. Pasted text comes from files named by pasteURL, after
 * isPasteHash has accepted the hash. couldBeUnlisted works from the folders gathered in such
 * facts.
 */
#include "CorvaneProviders/ClaudeCode/ClaudeCodeProvider.h"

#include "CorvaneProviders/ClaudeCode/ClaudeProjectFolder.h"
#include "CorvaneProviders/ClaudeCode/ClaudeRecords.h"
#include "CorvaneProviders/Support/JsonLines.h"
#include "CorvaneProviders/Support/QueryRules.h"
#include "model/PromptRules.h"
#include "model/Unicode.h"

#include <algorithm>

namespace corvane::providers {

namespace {

// Paths compared as the agent names folders: without one trailing "/".
std::string withoutTrailingSlash(std::string path) {
    // The length check keeps the root folder "/" whole. Just one slash goes: "/a/" becomes "/a",
    // but "/a//" becomes "/a/".
    if (path.size() >= 2 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

std::filesystem::path ClaudeCodeProvider::pasteURL(const std::string &hash) const {
    return root() / "paste-cache" / (hash + ".txt");
}

bool ClaudeCodeProvider::isPasteHash(std::string_view hash) {
    // The explicit ranges do not depend on the locale. Since "." and "/" are refused, a hash such
    // as "../x" fails at its first character.
    return !hash.empty() && std::all_of(hash.begin(), hash.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}

std::optional<HistoryPass>
ClaudeCodeProvider::readHistory(const std::optional<IngestCursor> &after) const {
    JSONLFile file{root() / "history.jsonl", context_.fileSystem};
    auto read = file.start(after);
    if (!read)
        return std::nullopt;

    TolerantDecoder decoder;
    HistoryPass pass;
    // The counts start at zero in each pass, so a query's number is its place among the prompts
    // this pass read for its session.
    std::unordered_map<SessionKey, std::int64_t> counters;
    // Each paste file is looked for once per pass, also when it is missing.
    std::map<std::string, std::optional<std::string>> pasteCache;
    auto resolve = [&](const std::string &hash) -> std::optional<std::string> {
        if (auto cached = pasteCache.find(hash); cached != pasteCache.end())
            return cached->second;
        std::optional<std::string> text;
        // The hash comes from the history file; a crafted one must not read a file outside
        // the paste cache.
        if (isPasteHash(hash)) {
            // A paste that cannot be read leaves its text absent instead of ending the whole pass.
            try {
                Bytes bytes = context_.fileSystem->read(pasteURL(hash));
                text = unicode::repairUtf8(
                    std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
            } catch (const std::exception &) {
            }
        }
        pasteCache.emplace(hash, text);
        return text;
    };

    file.readLines(*read, [&](std::string_view line) {
        auto record = decoder.decodeInPlace(line, [](TolerantDecoder::Document &document) {
            return ClaudeHistoryRecord::read(document);
        });
        if (!record)
            return;
        // Without a session the record belongs nowhere. It is counted as a skipped record, not as
        // a line that failed to decode.
        if (!record->sessionId || record->sessionId->empty()) {
            decoder.skip(std::string("«no sessionId»"));
            return;
        }
        const std::string &id = *record->sessionId;
        SessionKey key = SessionKey::session(ProviderID::claudeCode, ProviderSessionID(id));
        std::optional<Date> stamped;
        // The record's time is in milliseconds: 1700000000000 becomes 1700000000 seconds.
        if (record->timestamp)
            stamped = date::fromSecondsSince1970(*record->timestamp / 1000);
        // The file's modification time stands in for a missing timestamp in the session facts
        // only. The query below gets `stamped`, which stays absent.
        Date time = stamped.value_or(read->metadata.modifiedAt);

        auto [found, isNew] =
            pass.sessions.try_emplace(id, SessionFacts{std::nullopt, time, time, {}});
        SessionFacts &facts = found->second;
        // The latest named project becomes the working directory, while `folders` keeps every one
        // seen.
        if (record->project && !record->project->empty()) {
            facts.workingDirectory = std::filesystem::path(*record->project);
            facts.folders.insert(*record->project);
        }
        // Lines need not be in time order: times 20, 10 and 30 give a first of 10 and a last of
        // 30.
        facts.firstSeen = facts.firstSeen ? std::min(*facts.firstSeen, time) : time;
        facts.lastSeen = std::max(facts.lastSeen, time);

        // This check comes after the facts are updated, so a session whose prompts are all
        // excluded is still known. Excluded prompts use up no number: with the second of three
        // excluded, the others get 0 and 1.
        if (!record->display || PromptRules::isExcluded(*record->display))
            return;
        auto pastes = record->pastes(resolve);
        std::int64_t &counter = counters[key];
        std::string searchText = QueryRules::expandingPastes(*record->display, pastes);
        pass.queries[key].emplace_back(counter, *record->display, std::move(searchText), stamped);
        ++counter;
    });

    pass.cursor = std::move(read->cursor);
    pass.mode = read->mode;
    pass.health.filesSeen = 1;
    pass.health.linesFailedToDecode = decoder.health.linesFailedToDecode;
    pass.health.recordsSkippedByType = decoder.health.recordsSkippedByType;
    return pass;
}

bool ClaudeCodeProvider::couldBeUnlisted(const SessionFacts &facts,
                                         const std::vector<std::filesystem::path> &unlisted) const {
    if (unlisted.empty())
        return false;
    std::string projects = withoutTrailingSlash((root() / "projects").string());
    std::set<std::string> unlistedNames;
    for (const auto &folder : unlisted) {
        std::string path = withoutTrailingSlash(folder.string());
        // When "projects" itself would not list, any transcript may be hidden, whatever its
        // folder.
        if (path == projects)
            return true;
        unlistedNames.insert(std::filesystem::path(path).filename().string());
    }
    std::vector<std::string> candidates(facts.folders.begin(), facts.folders.end());
    if (facts.workingDirectory)
        candidates.push_back(facts.workingDirectory->string());
    // With no folder known, nothing can rule the session out, so the answer is the cautious one.
    if (candidates.empty())
        return true;
    for (const auto &candidate : candidates) {
        // The working folder is turned into the name its project folder would have. The slash goes
        // first, so that "/a/b/" and "/a/b" are looked up under one name.
        if (unlistedNames.count(ClaudeProjectFolder::name(withoutTrailingSlash(candidate))))
            return true;
    }
    return false;
}

} // namespace corvane::providers
