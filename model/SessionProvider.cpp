/*
 * Supplies the answers a provider gives for the optional operations it does not override. They
 * start no process and read no agent files: they return an absent value or an empty list, except
 * for two whose results carry a message, which names the concrete provider through the virtual
 * id().
 */
#include "model/SessionProvider.h"

namespace corvane {

std::optional<InstallationUpdate> SessionProvider::installationUpdate() {
    return std::nullopt;
}

std::vector<StoragePattern> SessionProvider::storageLayout() const {
    return {};
}

std::vector<QueuedPrompt> SessionProvider::queuedPrompts(const ProviderSessionID &,
                                                         const std::filesystem::path &) {
    return {};
}

// Reported as unavailable with a reason, so that a caller can tell a provider that cannot say from
// one with no session running.
LiveSessionSurvey SessionProvider::liveSessions() {
    return LiveSessionSurvey::unavailable(std::string(displayName(id())) +
                                          " does not report what is running");
}

std::optional<PlanUsage> SessionProvider::planUsage() {
    return std::nullopt;
}

std::optional<Command> SessionProvider::planUsageCheck(const std::filesystem::path &) const {
    return std::nullopt;
}

std::optional<LaunchSpec> SessionProvider::consoleLaunchSpec(const std::filesystem::path &,
                                                             const ConsoleLaunchOptions &) {
    return std::nullopt;
}

// The default planUsageCheck offers no command, so the result is not looked at. A provider that
// overrides that method needs its own reading here too.
PlanUsageCheckOutcome SessionProvider::planUsageCheckOutcome(const CommandResult &) const {
    return PlanUsageCheckOutcome::unexpected(std::string(displayName(id())) +
                                             " has no usage check");
}

std::optional<SessionReport> SessionProvider::sessionReportFromStatusLine(const Bytes &,
                                                                          Date) const {
    return std::nullopt;
}

std::optional<SessionReport> SessionProvider::sessionReport(const ProviderSessionID &,
                                                            const std::filesystem::path &) const {
    return std::nullopt;
}

} // namespace corvane
