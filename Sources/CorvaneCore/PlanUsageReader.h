#pragma once

#include "CorvaneCore/System/StandingWorkers.h"
#include "model/CommandRunning.h"
#include "model/PlanUsage.h"
#include "model/PlanUsageCheck.h"
#include "model/ProviderID.h"
#include "model/SessionProvider.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace corvane::core {

// Asks the agents of this computer how much of their plans the user has used, and runs one
// agent's usage check in a folder of the application's own. Holds its fields and the workers
// that ask the agents at once, which stay between reads; safe from any thread.
class PlanUsageReader {
public:
    using Environment = std::map<std::string, std::string>;
    // The providers of this computer in registry order, asked afresh on every call.
    using LocalProviders = std::function<std::vector<std::shared_ptr<SessionProvider>>()>;
    // The captured login-shell environment; called from any thread.
    using CapturedEnvironment = std::function<Environment()>;

    // Without a runner or a check folder no check runs.
    PlanUsageReader(LocalProviders providers, std::shared_ptr<CommandRunning> runner,
                    CapturedEnvironment captured, std::optional<std::filesystem::path> checkFolder);
    // Over a fixed list of providers.
    PlanUsageReader(std::vector<std::shared_ptr<SessionProvider>> providers,
                    std::shared_ptr<CommandRunning> runner, CapturedEnvironment captured,
                    std::optional<std::filesystem::path> checkFolder);
    // Reads only: no runner, an empty captured environment, no check folder.
    explicit PlanUsageReader(std::vector<std::shared_ptr<SessionProvider>> providers);

    // Every provider's plan usage, asked of all at once on the reader's standing workers (a
    // poll's read makes no thread once they stand); a provider with nothing to tell is left
    // out. Never fails.
    std::map<ProviderID, PlanUsage> read() const;

    // Runs the usage check of this kind of agent and judges it. Absent when no check can even
    // be attempted (no runner, no folder, no such provider, or it offers no check); a `failed`
    // run with one line of text when the folder cannot be made or the run does not finish. An
    // `unexpected` outcome carries the agent's version when it can be learnt. A stop ends the
    // agent's program, and the run reads as not finished.
    std::optional<PlanUsageCheckRun> check(ProviderID id, std::stop_token stop = {}) const;

private:
    LocalProviders providers_;
    std::shared_ptr<CommandRunning> runner_;
    CapturedEnvironment captured_;
    std::optional<std::filesystem::path> checkFolder_;
    std::unique_ptr<StandingWorkers> askers_ = std::make_unique<StandingWorkers>();
};

} // namespace corvane::core
