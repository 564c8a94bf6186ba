#include "CorvaneCore/Execution/SessionLauncher.h"

#include "CorvaneCore/Execution/ProcessManager.h"
#include "CorvaneCore/System/SystemFileWatcher.h"

#include "model/CorvaneError.h"
#include "model/Hashing.h"
#include "model/Log.h"
#include "model/Uuid.h"

#include <chrono>
#include <limits>

namespace corvane::core {

bool SessionLauncher::Launch::isIdentified() const {
    return fromRawValue<ProviderID>(session.prefix()).has_value();
}

SessionLauncher::SessionLauncher(
    std::shared_ptr<ProviderRegistry> registry, std::shared_ptr<ProcessManager> processes,
    std::shared_ptr<Indexer> indexer, std::shared_ptr<SessionStore> store, LaunchSettings settings,
    std::shared_ptr<const WallClock> clock, std::shared_ptr<ProcessInspecting> inspector,
    std::shared_ptr<CommandRunning> commandRunner, std::shared_ptr<FileSystemReading> fileSystem)
    : registry_(std::move(registry)), processes_(std::move(processes)),
      indexer_(std::move(indexer)), store_(std::move(store)), clock_(std::move(clock)),
      inspector_(std::move(inspector)), commandRunner_(std::move(commandRunner)),
      fileSystem_(std::move(fileSystem)), settings_(std::move(settings)),
      settingsRevision_(std::numeric_limits<long long>::min()),
      guard_(registry_, clock_, std::chrono::seconds(5),
             [this](const SessionKey &key) { return thread(key); }) {}

namespace {

std::shared_ptr<ProviderRegistry>
localRegistry(const std::map<ProviderID, std::shared_ptr<SessionProvider>> &providers,
              const std::shared_ptr<FileSystemReading> &fileSystem,
              const std::shared_ptr<ProcessInspecting> &inspector) {
    std::vector<std::shared_ptr<SessionProvider>> ordered;
    for (ProviderID kind : allProviderIDs) {
        if (auto found = providers.find(kind); found != providers.end() && found->second)
            ordered.push_back(found->second);
    }
    ProviderRegistry::MachinePorts ports;
    ports.fileSystem = fileSystem;
    ports.watcher = std::make_shared<SystemFileWatcher>(std::chrono::duration<double>(0.3));
    ports.processInspector = inspector;
    return std::make_shared<ProviderRegistry>(ordered, std::move(ports));
}

} // namespace

SessionLauncher::SessionLauncher(
    const std::map<ProviderID, std::shared_ptr<SessionProvider>> &providers,
    std::shared_ptr<ProcessManager> processes, std::shared_ptr<Indexer> indexer,
    std::shared_ptr<SessionStore> store, LaunchSettings settings,
    std::shared_ptr<const WallClock> clock, std::shared_ptr<ProcessInspecting> inspector,
    std::shared_ptr<CommandRunning> commandRunner, std::shared_ptr<FileSystemReading> fileSystem)
    : SessionLauncher(localRegistry(providers, fileSystem, inspector), std::move(processes),
                      std::move(indexer), std::move(store), std::move(settings), std::move(clock),
                      inspector, std::move(commandRunner), fileSystem) {}

SessionLauncher::~SessionLauncher() {
    registryWatch_ = std::jthread();
    // Stopping wakes the refresher; dropping it joins it.
    refresher_ = std::jthread();
}

void SessionLauncher::update(LaunchSettings settings, long long revision) {
    std::lock_guard guard(lock_);
    if (revision <= settingsRevision_)
        return;
    settings_ = std::move(settings);
    settingsRevision_ = revision;
}

SessionLauncher::LaunchSettings SessionLauncher::settings() const {
    std::lock_guard guard(lock_);
    return settings_;
}

// ---------------------------------------------------------------------------------------------
// Availability

void SessionLauncher::followRegistry() {
    {
        std::lock_guard guard(lock_);
        if (isFollowingRegistry_)
            return;
        isFollowingRegistry_ = true;
    }
    auto changes = registry_->changes();
    registryWatch_ =
        std::jthread([this, changes = std::move(changes)](std::stop_token stop) mutable {
            while (auto change = changes.next(stop)) {
                if (change->kind != ProviderRegistry::Change::Kind::removed)
                    continue;
                std::lock_guard guard(lock_);
                availabilities_.erase(change->instance);
            }
        });
}

ProviderAvailability SessionLauncher::availability(const ProviderInstance &instance) {
    followRegistry();
    {
        std::lock_guard guard(lock_);
        if (auto cached = availabilities_.find(instance); cached != availabilities_.end())
            return cached->second;
    }
    auto entry = registry_->entry(instance);
    if (!entry || !entry->provider)
        return ProviderAvailability::notInstalled();
    ProviderAvailability result = entry->provider->availability();
    // An entry replaced while the program was probed may describe another program.
    if (registry_->isCurrent(*entry)) {
        std::lock_guard guard(lock_);
        availabilities_.insert_or_assign(instance, result);
    }
    return result;
}

void SessionLauncher::forgetAvailability() {
    std::lock_guard guard(lock_);
    availabilities_.clear();
}

void SessionLauncher::forgetAvailability(const ProviderInstance &instance) {
    std::lock_guard guard(lock_);
    availabilities_.erase(instance);
}

// ---------------------------------------------------------------------------------------------
// Installation updates

SessionLauncher::InstallationUpdateReport SessionLauncher::updateInstallation(ProviderID provider) {
    const auto instance = ProviderInstance::local(provider);
    const auto refusal = [&] {
        return CorvaneError::updateRefused(provider, "Corvane does not update " +
                                                         std::string(displayName(provider)) + ".");
    };
    auto sessionProvider = registry_->provider(instance);
    if (!sessionProvider)
        throw refusal();
    auto update = sessionProvider->installationUpdate();
    if (!update)
        throw refusal();
    if (const auto *refused = std::get_if<InstallationUpdate::Refused>(&update->value))
        throw CorvaneError::updateRefused(provider, refused->reason);
    const Command &command = std::get<InstallationUpdate::Run>(update->value).command;

    std::string text = command.executable.filename().string();
    for (const auto &argument : command.arguments)
        text += " " + argument;

    CommandResult result;
    try {
        result = commandRunner_->run(command);
    } catch (const std::exception &error) {
        forgetAvailability(instance);
        throw CorvaneError::updateFailed(provider, "$ " + text + "\n" + text +
                                                       " did not finish: " + error.what());
    }
    forgetAvailability(instance);
    std::string output = result.outputText() + result.errorText();
    if (result.exitCode != 0) {
        throw CorvaneError::updateFailed(provider, "$ " + text + "\n" + output + "\n" + text +
                                                       " exited with code " +
                                                       std::to_string(result.exitCode) + ".");
    }
    return {std::move(text), std::move(output)};
}

// ---------------------------------------------------------------------------------------------
// What every launch checks and asks

std::filesystem::path SessionLauncher::statusLineFile(const ExecutionID &execution) const {
    return processes_->statusLineReport(execution);
}

std::optional<bool> SessionLauncher::holdsSessionsInTmux(const MachineID &machine) const {
    return processes_->remote().holdsSessionsInTmux(machine);
}

void SessionLauncher::requireConnected(const ProviderInstance &instance) const {
    if (instance.machine && !holdsSessionsInTmux(*instance.machine))
        throw CorvaneError::launchFailed(instance.provider, "its computer is not connected");
}

std::pair<std::shared_ptr<SessionProvider>, ProviderAvailability>
SessionLauncher::usableProvider(const ProviderInstance &instance) {
    auto provider = registry_->provider(instance);
    if (!provider)
        throw CorvaneError::providerNotInstalled(instance.provider);
    auto found = availability(instance);
    if (auto reason = found.unusableReason())
        throw CorvaneError::providerUnusable(instance.provider, *reason);
    if (!found.isInstalled())
        throw CorvaneError::providerNotInstalled(instance.provider);
    return {std::move(provider), std::move(found)};
}

LaunchOptions SessionLauncher::options(const ProviderInstance &instance,
                                       const ProviderAvailability &availability,
                                       const ExecutionID &execution,
                                       std::optional<ProviderSessionID> requestedSessionID,
                                       bool remoteControl) const {
    const auto capabilities = availability.capabilities();
    // Hooks and the status-line relay run a helper of this computer, so only local launches
    // carry them.
    const bool takesHooks =
        instance.isLocal() && capabilities.contains(ProviderCapabilities::perLaunchHooks());
    std::optional<HookDelivery> hooks;
    std::optional<StatusLineRelay> statusLine;
    if (takesHooks) {
        hooks = processes_->hookDelivery();
        statusLine = processes_->statusLineRelay(execution);
    }
    std::vector<std::string> extraArguments;
    {
        std::lock_guard guard(lock_);
        if (auto found = settings_.extraArguments.find(instance.provider);
            found != settings_.extraArguments.end())
            extraArguments = found->second;
    }
    return LaunchOptions(execution, std::move(hooks), std::move(requestedSessionID), remoteControl,
                         std::move(extraArguments), std::move(statusLine),
                         capabilities.contains(ProviderCapabilities::embeddedSession()));
}

// ---------------------------------------------------------------------------------------------
// Session identifiers and folders

ProviderSessionID SessionLauncher::unusedSessionID(const ProviderInstance &instance) {
    constexpr int attempts = 4;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        ProviderSessionID candidate(Uuid::random().lowercaseText());
        const auto key = SessionKey::session(instance, candidate);
        if (!store_->session(key))
            return candidate;
        Log::process().notice("the generated session id was already in use; choosing another");
    }
    throw CorvaneError::launchFailed(instance.provider, "could not find an unused session id");
}

void SessionLauncher::requireDirectory(const std::filesystem::path &folder) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        throw CorvaneError::projectFolderMissing(folder);
}

} // namespace corvane::core

std::size_t std::hash<corvane::core::SessionLauncher::ReportRequest>::operator()(
    const corvane::core::SessionLauncher::ReportRequest &request) const noexcept {
    std::size_t seed = 0;
    corvane::hashCombine(seed, request.execution);
    corvane::hashCombine(seed, request.instance.machine);
    corvane::hashCombine(seed, std::string(corvane::rawValue(request.instance.provider)));
    corvane::hashCombine(seed, request.sessions.size());
    for (const auto &key : request.sessions)
        corvane::hashCombine(seed, key);
    return seed;
}
