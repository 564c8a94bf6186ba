/*
 * Answers two questions about the agent on one computer: what plan usage its profile file records,
 * and which of its sessions are running. planUsage keeps readings in usageFiles_, matched by path
 * and file metadata, so an unchanged file need not be parsed again. liveSessions reads the session
 * registry and has its entries checked against the process inspector, by process domain or by
 * start times depending on where the processes run.
 */
#include "CorvaneProviders/ClaudeCode/ClaudeCodeProvider.h"

#include "CorvaneProviders/ClaudeCode/ClaudeProcessClock.h"
#include "CorvaneProviders/ClaudeCode/ClaudeProfile.h"
#include "CorvaneProviders/ClaudeCode/ClaudeSessionRegistry.h"

namespace corvane::providers {

namespace {

constexpr std::string_view notAnswering =
    "The computer has not answered recently, so what runs there is not known";
constexpr std::string_view noDomainYet =
    "The computer has not said yet which processes are its own";

} // namespace

std::filesystem::path ClaudeCodeProvider::profileURL() const {
    if (auto overridden = context_.storageRootOverride(std::string(rootVariable)))
        return *overridden / ".claude.json";
    return context_.homeDirectory / ".claude.json";
}

std::optional<PlanUsage> ClaudeCodeProvider::planUsage() {
    std::filesystem::path url = profileURL();
    std::optional<FileMetadata> stamp;
    try {
        stamp = context_.fileSystem->metadata(url);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    if (!stamp)
        return std::nullopt;
    if (auto cached = usageFiles_->reading(url, *stamp))
        return *cached;
    std::optional<ClaudeProfile> profile;
    try {
        profile = ClaudeProfile::decode(context_.fileSystem->read(url));
    } catch (const std::exception &) {
    }
    // A file that cannot be read or parsed now leaves the cache alone, so the next call tries
    // again; meanwhile the last reading stands.
    if (!profile)
        return usageFiles_->lastReading(url);
    // The stamp was taken before the read. If the file changes in between, the next call finds a
    // different stamp and reads again, so newer content is not missed.
    auto usage = ClaudeProfile::planUsage(*profile);
    usageFiles_->store(usage, url, *stamp);
    return usage;
}

LiveSessionSurvey ClaudeCodeProvider::liveSessions() {
    ClaudeSessionRegistry registry{root() / "sessions", context_.fileSystem};
    ProcessInspecting &inspector = *context_.processInspector;
    if (!context_.processDomain.isThisMac()) {
        if (!inspector.isAnswering())
            return LiveSessionSurvey::unavailable(std::string(notAnswering));
        if (!context_.processDomain.expected)
            return LiveSessionSurvey::unavailable(std::string(noDomainYet));
        auto survey = ClaudeSessionRegistry::live(registry.read(), *context_.processDomain.expected,
                                                  inspector);
        // Asked a second time because contact may be lost during the checks. Processes that could
        // not be seen would then pass for ended ones, so the survey is dropped.
        if (!inspector.isAnswering())
            return LiveSessionSurvey::unavailable(std::string(notAnswering));
        return survey;
    }

    LiveSessionSurvey survey = registry.read();
    std::map<std::int32_t, Date> startTimes;
    for (auto &record : survey.records) {
        // On Linux the agent records its start in clock ticks since boot; dated the way this
        // computer's inspector dates processes, the entry can be checked like a dated one.
        if (!record.processStartedAt && record.processStartTicks && tickClock_)
            record.processStartedAt = tickClock_(*record.processStartTicks);
        // A start time that cannot be read only keeps this pid out of the map; the other records
        // are still checked.
        std::optional<Date> started;
        try {
            started = inspector.startTime(record.pid);
        } catch (const std::exception &) {
        }
        if (started)
            startTimes[record.pid] = *started;
    }
    return ClaudeSessionRegistry::live(survey, startTimes);
}

} // namespace corvane::providers
