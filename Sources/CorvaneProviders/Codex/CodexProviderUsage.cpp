/*
 * Finds plan limits and token totals in the token count lines near the end of rollouts. planUsage
 * goes through the files usageCandidates offers, newest first, takes each reading from the store
 * or from lastPlanUsage, and keeps the one observed latest. Two objects carry state between calls:
 * usageScan_ remembers which files the last full walk chose, and usageFiles_ holds readings per
 * file and is trimmed at the end of planUsage. sessionReport searches a single transcript and uses
 * neither.
 */
#include "CorvaneProviders/Codex/CodexProvider.h"

#include "CorvaneProviders/Codex/CodexTail.h"
#include "CorvaneProviders/Codex/CodexTokenCount.h"
#include "CorvaneProviders/Codex/CodexUsageScan.h"
#include "CorvaneProviders/Support/FileLookup.h"
#include "CorvaneProviders/Support/FileTimes.h"
#include "CorvaneProviders/Support/JsonLines.h"
#include "CorvaneProviders/Support/PlanName.h"
#include "CorvaneProviders/Support/PlanUsageFiles.h"

#include <algorithm>
#include <chrono>

namespace corvane::providers {

namespace {

// Plan usage looks at this many of the newest rollouts, and walks the whole tree this rarely.
constexpr std::size_t candidateCount = 8;
constexpr auto walkInterval = std::chrono::seconds(60);
// A rollout's tail is searched from its last 256 KiB back to at most its last 8 MiB.
constexpr std::uint64_t tailFirstWindow = 256 * 1024;
constexpr std::uint64_t tailCeiling = 8 * 1024 * 1024;

// Callers reach into the payload of the result without testing it, so isTokenCount has to go on
// meaning that a payload is there.
std::optional<CodexTokenCount> tokenCount(TolerantDecoder &decoder, std::string_view line) {
    auto record = decoder.decode(line, [](TolerantDecoder::Document &document) {
        return CodexTokenCount::decode(document);
    });
    if (!record || !record->isTokenCount())
        return std::nullopt;
    return record;
}

// Without a percentage or a length the window says nothing and is dropped; the reset time may be
// missing.
std::optional<PlanUsage::Limit> limit(const std::optional<CodexTokenCount::Window> &window) {
    if (!window || !window->usedPercent || !window->windowMinutes)
        return std::nullopt;
    std::optional<Date> resetsAt;
    if (window->resetsAt)
        resetsAt = date::fromSecondsSince1970(*window->resetsAt);
    return PlanUsage::Limit(PlanUsage::Window::fromMinutes(*window->windowMinutes),
                            *window->usedPercent, resetsAt, std::nullopt);
}

} // namespace

std::optional<std::string> CodexProvider::planName(std::string_view planType) {
    return planDisplayName(planType);
}

// A file that cannot be read, has no header or names a parent thread is not the person's own. An
// unknown origin still passes: the source "exec" is refused as automated, but a missing or
// structured one is let through.
bool CodexProvider::isPersonsOwn(const std::filesystem::path &rollout) const {
    std::optional<CodexSessionMeta> meta;
    try {
        meta = readSessionMeta(rollout);
    } catch (const std::exception &) {
        return false;
    }
    if (!meta)
        return false;
    if (meta->payload && meta->payload->parentThreadID)
        return false;
    return sessionOrigin(meta->payload ? meta->payload->source : std::nullopt) !=
           SessionOrigin::automated;
}

// Three results are told apart: none when nothing usable was found, a usage without limits for a
// plan that has none, and a usage with its limits.
std::optional<PlanUsage> CodexProvider::lastPlanUsage(const std::filesystem::path &rollout,
                                                      std::uint64_t size, Date modifiedAt) const {
    TolerantDecoder decoder;
    std::optional<CodexTokenCount> record = codex_tail::lastLine<CodexTokenCount>(
        rollout, size, *context_.fileSystem, "\"token_count\"", tailFirstWindow, tailCeiling,
        [&](std::string_view line) -> std::optional<CodexTokenCount> {
            auto found = tokenCount(decoder, line);
            // Limits of another meter than Codex's own are not the plan's.
            if (found && found->payload->rateLimits && found->payload->rateLimits->limitID &&
                *found->payload->rateLimits->limitID != "codex")
                return std::nullopt;
            return found;
        });
    if (!record)
        return std::nullopt;

    // The file's time is the fallback for a line whose own time is missing or does not parse.
    Date observedAt = modifiedAt;
    if (record->timestamp) {
        if (auto time = CodexDates::date(*record->timestamp))
            observedAt = *time;
    }
    const auto &rateLimits = record->payload->rateLimits;
    if (!rateLimits) {
        // The person's own conversation reporting no limits: a plan without any.
        if (!isPersonsOwn(rollout))
            return std::nullopt;
        return PlanUsage(ProviderID::codex, std::nullopt, {}, observedAt,
                         PlanUsage::Source::response);
    }
    std::vector<PlanUsage::Limit> limits;
    // A window that limit refuses is left out, so the list holds the primary before the secondary,
    // or one of them, or nothing.
    for (const auto &window : {rateLimits->primary, rateLimits->secondary}) {
        if (auto found = limit(window))
            limits.push_back(*found);
    }
    std::optional<std::string> plan;
    if (rateLimits->planType)
        plan = planName(*rateLimits->planType);
    return PlanUsage(ProviderID::codex, plan, std::move(limits), observedAt,
                     PlanUsage::Source::response);
}

std::vector<CodexProvider::RolloutFile> CodexProvider::usageCandidates() const {
    const Date now = context_.clock->now();
    CodexUsageScan::Walk last = usageScan_->last();
    // A walk is due at the first call, after the interval, or when the clock has gone back. With a
    // walk at second 100 the next is due from second 160, but also at second 90; otherwise a clock
    // set back would hold walks off until it caught up.
    bool walkDue = !last.walkedAt || now < *last.walkedAt || now - *last.walkedAt >= walkInterval;

    if (walkDue) {
        std::vector<RolloutFile> files = rolloutListing().files;
        // Cutting keeps the front of the list, so this relies on the listing coming newest first.
        if (files.size() > candidateCount)
            files.resize(candidateCount);
        // Only the paths are remembered. Sizes and times go stale between walks and are looked up
        // afresh.
        CodexUsageScan::Walk walk{now, {}};
        for (const RolloutFile &file : files)
            walk.newest.push_back(file.url);
        usageScan_->store(std::move(walk));
        return files;
    }

    // Between walks: the files the last walk chose, and whatever joined the newest one's folder.
    std::set<std::filesystem::path> urls(last.newest.begin(), last.newest.end());
    // The folder of the newest file is where new rollouts are picked up without a walk. If the
    // last walk found no files there is no folder to list, and the answer stays empty until the
    // next walk.
    if (!last.newest.empty()) {
        std::vector<std::filesystem::path> entries;
        // A folder that cannot be listed adds nothing, but the files of the last walk remain
        // candidates.
        try {
            entries = context_.fileSystem->contentsOfDirectory(last.newest.front().parent_path());
        } catch (const std::exception &) {
        }
        for (const std::filesystem::path &entry : entries) {
            if (entry.extension() == ".jsonl")
                urls.insert(entry);
        }
    }
    std::vector<RolloutFile> candidates;
    for (const std::filesystem::path &url : urls) {
        FileLookup found = lookup(*context_.fileSystem, url);
        // Files that have gone since the walk drop out here.
        if (found.metadata())
            candidates.push_back(RolloutFile{url, found.metadata()->modifiedAt, std::nullopt});
    }
    // The set was in path order, while planUsage needs newest first to stop early. Files of equal
    // age keep their path order.
    std::stable_sort(candidates.begin(), candidates.end(), isNewerFile<CodexProvider::RolloutFile>);
    if (candidates.size() > candidateCount)
        candidates.resize(candidateCount);
    return candidates;
}

std::optional<PlanUsage> CodexProvider::planUsage() {
    std::optional<PlanUsage> best;
    std::set<std::filesystem::path> examined;
    // With a best reading observed at 12:00, a next file modified at 11:50 ends the loop, and so
    // do all after it, because the candidates are sorted by that same time.
    for (const RolloutFile &candidate : usageCandidates()) {
        // Older files cannot hold a newer reading.
        if (best && candidate.modifiedAt < best->observedAt)
            break;
        // Looked up again so that the size searched and the metadata the reading is stored under
        // come from one look at the file.
        FileLookup found = lookup(*context_.fileSystem, candidate.url);
        if (!found.metadata())
            continue;
        const FileMetadata &metadata = *found.metadata();
        examined.insert(candidate.url);

        std::optional<PlanUsage> reading;
        if (auto cached = usageFiles_->reading(candidate.url, metadata)) {
            reading = std::move(*cached);
        } else {
            reading = lastPlanUsage(candidate.url, metadata.size, metadata.modifiedAt);
            // A file without a reading is stored too, as an empty one.
            usageFiles_->store(reading, candidate.url, metadata);
        }
        // On a tie the earlier best stands: it comes from the newer file.
        if (reading && (!best || reading->observedAt > best->observedAt))
            best = std::move(reading);
    }
    // Files the loop did not reach are not in the set either, so their stored readings go as well.
    usageFiles_->keepOnly(examined);
    // Tested after the loop on purpose: a reading without limits from 12:00 beats one of 40
    // percent from 11:00, and the answer is then none. Skipping it inside the loop would bring the
    // outdated limits back.
    if (!best || best->limits.empty())
        return std::nullopt;
    return best;
}

std::optional<SessionReport>
CodexProvider::sessionReport(const ProviderSessionID &,
                             const std::filesystem::path &transcript) const {
    FileLookup found = lookup(*context_.fileSystem, transcript);
    if (!found.metadata())
        return std::nullopt;
    const FileMetadata &metadata = *found.metadata();

    TolerantDecoder decoder;
    // The search text and the test in the callback go together: a token count line without totals
    // is turned down, which is what lets the totals be reached below without another check.
    std::optional<CodexTokenCount> record = codex_tail::lastLine<CodexTokenCount>(
        transcript, metadata.size, *context_.fileSystem, "\"total_token_usage\"", tailFirstWindow,
        tailCeiling, [&](std::string_view line) -> std::optional<CodexTokenCount> {
            auto found = tokenCount(decoder, line);
            if (!found || !found->payload->info || !found->payload->info->totalTokenUsage)
                return std::nullopt;
            return found;
        });
    if (!record)
        return std::nullopt;

    const CodexTokenCount::Usage &usage = *record->payload->info->totalTokenUsage;
    // A count the line leaves out is taken as 0.
    TokenTotals totals{usage.inputTokens.value_or(0), usage.cachedInputTokens.value_or(0),
                       usage.outputTokens.value_or(0), usage.reasoningOutputTokens.value_or(0)};
    Date observedAt = metadata.modifiedAt;
    if (record->timestamp) {
        if (auto time = CodexDates::date(*record->timestamp))
            observedAt = *time;
    }
    return SessionReport(ProviderID::codex, std::nullopt, totals, std::nullopt, {}, std::nullopt,
                         observedAt);
}

} // namespace corvane::providers
