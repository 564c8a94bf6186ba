/*
 * Gets plan usage from providers in two ways. read() puts the question to every provider through
 * the workers of askers_ and gathers the answers by provider id. check() has one provider name a
 * command, runs it in a prepared folder and environment, and hands the result back to that
 * provider to judge. Both call providers_ anew each time, so they work on the list as it stands at
 * that moment.
 */
#include "CorvaneCore/PlanUsageReader.h"

#include "CorvaneCore/Execution/LaunchEnvironment.h"
#include "CorvaneCore/System/PrivateFolder.h"
#include "CorvaneCore/System/StandingWorkers.h"
#include "CorvaneCore/System/SystemError.h"

#include "model/Log.h"

#include <exception>
#include <string_view>
#include <system_error>

namespace corvane::core {

PlanUsageReader::PlanUsageReader(LocalProviders providers, std::shared_ptr<CommandRunning> runner,
                                 CapturedEnvironment captured,
                                 std::optional<std::filesystem::path> checkFolder)
    : providers_(std::move(providers)), runner_(std::move(runner)), captured_(std::move(captured)),
      checkFolder_(std::move(checkFolder)) {}

// Wraps the fixed list in a function, so that read() and check() need to know only one form of
// source.
PlanUsageReader::PlanUsageReader(std::vector<std::shared_ptr<SessionProvider>> providers,
                                 std::shared_ptr<CommandRunning> runner,
                                 CapturedEnvironment captured,
                                 std::optional<std::filesystem::path> checkFolder)
    : PlanUsageReader([providers = std::move(providers)] { return providers; }, std::move(runner),
                      std::move(captured), std::move(checkFolder)) {}

// Without a runner and a folder check() returns nullopt at once; only read() is of use here.
PlanUsageReader::PlanUsageReader(std::vector<std::shared_ptr<SessionProvider>> providers)
    : PlanUsageReader(
          std::move(providers), nullptr, [] { return Environment(); }, std::nullopt) {}

std::map<ProviderID, PlanUsage> PlanUsageReader::read() const {
    std::vector<std::shared_ptr<SessionProvider>> providers = providers_();
    // One slot per provider, sized before the asks start: each ask writes its own slot alone, so
    // the slots need no lock.
    std::vector<std::optional<PlanUsage>> answers(providers.size());
    std::vector<std::function<void()>> asks;
    asks.reserve(providers.size());
    for (std::size_t index = 0; index < providers.size(); ++index)
        asks.emplace_back([&, index] {
            try {
                answers[index] = providers[index]->planUsage();
            } catch (const std::exception &error) {
                // The contract says a provider never throws here; one that does only loses its
                // own answer.
                Log::providers().error("plan usage of {} failed: {}",
                                       Log::pub(rawValue(providers[index]->id())),
                                       Log::priv(error));
            }
        });
    // The asks refer to the local vectors above, so all of them must have ended before this
    // returns.
    askers_->runAll(std::move(asks));

    // A provider without an answer gets no entry. If two share an id, the later answer replaces
    // the earlier one.
    std::map<ProviderID, PlanUsage> usage;
    for (std::size_t index = 0; index < providers.size(); ++index)
        if (answers[index])
            usage.insert_or_assign(providers[index]->id(), std::move(*answers[index]));
    return usage;
}

// Returns nullopt when there is nothing to run; once a command exists, a failure to prepare or run
// it comes back as a failed outcome instead.
std::optional<PlanUsageCheckRun> PlanUsageReader::check(ProviderID id, std::stop_token stop) const {
    if (!runner_ || !checkFolder_)
        return std::nullopt;
    std::shared_ptr<SessionProvider> provider;
    for (const auto &candidate : providers_()) {
        if (candidate->id() == id) {
            provider = candidate;
            break;
        }
    }
    if (!provider)
        return std::nullopt;
    // Asked before the folder is made, so a provider without a check leaves no folder behind.
    std::optional<Command> command = provider->planUsageCheck(*checkFolder_);
    if (!command)
        return std::nullopt;

    try {
        makePrivateFolders(*checkFolder_);
    } catch (const SystemError &error) {
        return PlanUsageCheckRun{
            PlanUsageCheckOutcome::failed("Corvane could not make its folder for the check: " +
                                          errorNumberText(error.code())),
            std::nullopt};
    }

    Command run = *command;
    // The one rule of what a launched program's environment holds.
    run.environment = launchEnvironment(captured_(), command->environment);
    // The environment built above is the whole of it; inheriting would mix in this process's own
    // variables.
    run.inheritsEnvironment = false;
    run.standardInput.reset();
    run.outputPace.reset();
    run.inputPace.reset();

    CommandResult result;
    try {
        result = runner_->run(run, stop);
    } catch (const std::exception &failure) {
        return PlanUsageCheckRun{
            PlanUsageCheckOutcome::failed(run.executable.filename().string() +
                                          " did not finish: " + failure.what()),
            std::nullopt};
    }

    PlanUsageCheckRun outcome{provider->planUsageCheckOutcome(result), std::nullopt};
    // The version is looked up for an unexpected outcome only; any other leaves it empty.
    if (outcome.outcome.kind == PlanUsageCheckOutcome::Kind::unexpected)
        outcome.version = provider->availability().version();
    return outcome;
}

} // namespace corvane::core
