/*
 * Answers what running sessions report and looks up stored ones. For each local request the
 * status-line file is tried first, and the transcripts only when it gives nothing. Both go through
 * one cache that parses a file again only when its stamp differs. The report cache, the known
 * transcript paths and the plan baselines share lock_, which is released while files are read,
 * providers parse and the store is asked. Each call to reports ends by dropping what it did not
 * use.
 */
#include "CorvaneCore/Execution/SessionLauncher.h"

#include <unordered_set>

namespace corvane::core {

namespace {

// The hook helper's status-line report is small; anything larger is not a report of ours.
constexpr std::uint64_t statusLineReadLimit = 262'144;

// Any failure to read the metadata counts as having no file, which keeps reports from throwing
// over a file that is missing or unreadable.
std::optional<FileMetadata> metadataOrNone(FileSystemReading &fileSystem,
                                           const std::filesystem::path &file) {
    try {
        return fileSystem.metadata(file);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

std::unordered_map<ExecutionID, SessionReport>
SessionLauncher::reports(const std::vector<ReportRequest> &requests) {
    std::unordered_map<ExecutionID, SessionReport> result;
    std::vector<std::filesystem::path> usedFiles;
    std::vector<SessionKey> usedKeys;
    for (const auto &request : requests) {
        // A remote computer's sessions report through their own connection, not here.
        if (!request.instance.isLocal())
            continue;
        auto provider = registry_->provider(request.instance);
        if (!provider)
            continue;
        if (auto report = statusLineReport(request, *provider, usedFiles)) {
            result.insert_or_assign(request.execution, std::move(*report));
            continue;
        }
        if (auto report = transcriptReport(request, *provider, usedFiles, usedKeys))
            result.insert_or_assign(request.execution, std::move(*report));
    }

    std::unordered_set<std::string> files;
    for (const auto &file : usedFiles)
        files.insert(file.string());
    std::unordered_set<SessionKey> keys(usedKeys.begin(), usedKeys.end());
    std::unordered_set<ExecutionID> executions;
    for (const auto &request : requests)
        executions.insert(request.execution);
    // The caches hold just what this call needed, so they cannot grow with ended sessions; an
    // empty request list clears all three. Baselines go by the requested executions, not by the
    // answers, so one survives a call in which its execution had no report.
    std::lock_guard guard(lock_);
    std::erase_if(reportFiles_, [&](const auto &entry) { return !files.contains(entry.first); });
    std::erase_if(transcriptPaths_, [&](const auto &entry) { return !keys.contains(entry.first); });
    std::erase_if(watched_, [&](const auto &entry) { return !executions.contains(entry.first); });
    return result;
}

std::optional<SessionReport>
SessionLauncher::statusLineReport(const ReportRequest &request, SessionProvider &provider,
                                  std::vector<std::filesystem::path> &usedFiles) {
    const auto file = statusLineFile(request.execution);
    const auto stamp = metadataOrNone(*fileSystem_, file);
    if (!stamp)
        return std::nullopt;
    // Noted before parsing, so that a cached "no report" is kept too and the same unusable file is
    // not parsed on every call.
    usedFiles.push_back(file);
    auto report = cachedReport(file, *stamp, [&] {
        Bytes data;
        // A file of exactly 262,144 bytes is accepted. One byte more is asked for below, so a file
        // that has grown returns 262,145 bytes and is recognised as too large. The provider then
        // gets empty data.
        if (stamp->size <= statusLineReadLimit) {
            // Read no further than the limit even when the file was replaced by a larger one
            // since its size was taken.
            try {
                data = fileSystem_->read(file, 0, statusLineReadLimit + 1);
            } catch (...) {
                data.clear();
            }
            if (data.size() > statusLineReadLimit)
                data.clear();
        }
        return provider.sessionReportFromStatusLine(data, stamp->modifiedAt);
    });
    if (!report)
        return std::nullopt;
    // Whatever the provider said about the plan, the launcher's own comparison decides.
    report->planEvidence = evidence(request.execution, *report);
    return report;
}

std::optional<SessionReport>
SessionLauncher::transcriptReport(const ReportRequest &request, SessionProvider &provider,
                                  std::vector<std::filesystem::path> &usedFiles,
                                  std::vector<SessionKey> &usedKeys) {
    std::optional<SessionReport> best;
    for (const auto &key : request.sessions) {
        // A launch not yet tied to a conversation has no transcript.
        if (!fromRawValue<ProviderID>(key.prefix()))
            continue;
        std::optional<std::filesystem::path> transcript;
        {
            std::lock_guard guard(lock_);
            if (auto known = transcriptPaths_.find(key); known != transcriptPaths_.end())
                transcript = known->second;
        }
        if (!transcript) {
            try {
                transcript = store_->transcriptPath(key);
            } catch (...) {
                transcript.reset();
            }
            // A missing path is not remembered, so the store is asked again on the next call and
            // can answer once the transcript is indexed.
            if (!transcript)
                continue;
            std::lock_guard guard(lock_);
            transcriptPaths_.insert_or_assign(key, *transcript);
        }
        // Noted before the file is examined: the path stays known even while its metadata cannot
        // be read.
        usedKeys.push_back(key);
        const auto stamp = metadataOrNone(*fileSystem_, *transcript);
        if (!stamp)
            continue;
        usedFiles.push_back(*transcript);
        auto report = cachedReport(*transcript, *stamp, [&] {
            return provider.sessionReport(ProviderSessionID(key.identifier()), *transcript);
        });
        // On equal times the key listed first keeps its place.
        if (report && (!best || report->observedAt > best->observedAt))
            best = std::move(report);
    }
    return best;
}

std::optional<SessionReport>
SessionLauncher::cachedReport(const std::filesystem::path &file, const FileMetadata &stamp,
                              const std::function<std::optional<SessionReport>()> &parse) {
    {
        std::lock_guard guard(lock_);
        // A stored answer may itself be "no report"; it is returned like any other as long as the
        // stamp matches.
        if (auto cached = reportFiles_.find(file.string());
            cached != reportFiles_.end() && cached->second.stamp == stamp)
            return cached->second.report;
    }
    std::optional<SessionReport> report;
    try {
        report = parse();
    } catch (...) {
        // A provider does not fail here; should one throw anyway, the file gives nothing this
        // time and is handed over again on the next call.
        return std::nullopt;
    }
    // The lock was free during parsing, so two calls may have parsed the same file; the later one
    // to finish simply replaces the entry.
    std::lock_guard guard(lock_);
    reportFiles_.insert_or_assign(file.string(), ReportFile{stamp, report});
    return report;
}

// Judges from two successive reports whether usage is covered by a plan. From a baseline of time
// 10 and cost 0.20, a report with 14 and 0.25 and no limits gives noPlan; the same report with
// limits gives limits.
std::optional<PlanEvidence> SessionLauncher::evidence(const ExecutionID &execution,
                                                      const SessionReport &report) {
    const double time = report.apiDuration.value_or(0);
    const double cost = report.costUSD.value_or(0);
    std::lock_guard guard(lock_);
    auto found = watched_.find(execution);
    if (found == watched_.end()) {
        // The first report only sets the baseline.
        watched_.emplace(execution, Watched{time, cost, std::nullopt});
        return std::nullopt;
    }
    Watched &watched = found->second;
    // Only a rise in API time counts as new activity. A report repeated from the cache has equal
    // time, so it changes nothing and gets the earlier evidence again.
    if (watched.apiDuration < time) {
        if (!report.limits.empty())
            watched.evidence = PlanEvidence::limits(report.observedAt);
        else if (watched.cost < cost)
            watched.evidence = PlanEvidence::noPlan(report.observedAt);
        // The baseline moves even when neither case applied, as when time rose but cost did not;
        // the earlier evidence then stands.
        watched.apiDuration = time;
        watched.cost = cost;
    }
    return watched.evidence;
}

// ---------------------------------------------------------------------------------------------
// Lookups on the store's behalf

std::optional<std::string> SessionLauncher::thread(const SessionKey &key) {
    // session() has already turned a store failure into none, so no further catch is needed for
    // the store here.
    auto summary = session(key);
    return summary ? summary->conversationID() : std::nullopt;
}

std::optional<SessionSummary> SessionLauncher::session(const SessionKey &key) {
    try {
        return store_->session(key);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::string> SessionLauncher::userName(const SessionKey &key) {
    try {
        return store_->userName(key);
    } catch (...) {
        return std::nullopt;
    }
}

// A store failure and a missing row look the same to the caller, as in the other lookups.
std::optional<SessionSummary> SessionLauncher::newestSegment(const SessionKey &key) {
    try {
        return store_->newestSegment(key);
    } catch (...) {
        return std::nullopt;
    }
}

// Derived from the stored summary, so it is only as recent as the store's row for the session.
std::optional<Date> SessionLauncher::lastActivity(const SessionKey &key) {
    auto summary = session(key);
    return summary ? std::optional<Date>(summary->lastActivityAt()) : std::nullopt;
}

} // namespace corvane::core
