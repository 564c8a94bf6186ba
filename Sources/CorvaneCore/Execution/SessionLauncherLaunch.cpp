/*
 * Turns a request for a new or a stored conversation into a launch spec and runs it. Both ways
 * check the connection, the provider and the folder first, then fix an execution id, build the
 * options, ask the provider for the spec and end in the shared run step. A successful launch also
 * queues an index refresh, which a single background thread works off, so the caller does not wait
 * for it. The queue and the start of that thread are guarded by refreshLock_, apart from lock_.
 */
#include "CorvaneCore/Execution/SessionLauncher.h"

#include "CorvaneCore/Execution/ProcessManager.h"
#include "CorvaneCore/Indexer.h"

#include "model/CorvaneError.h"
#include "model/Log.h"

namespace corvane::core {

SessionLauncher::Launch SessionLauncher::startSession(const std::filesystem::path &folder,
                                                      const ProviderInstance &instance) {
    requireConnected(instance);
    auto [provider, found] = usableProvider(instance);
    // Only a local folder can be tested here; for a remote instance the path goes to the provider
    // unchecked.
    if (instance.isLocal())
        requireDirectory(folder);
    // The same id goes into the options and to the process manager, and also into the session key
    // when no session id is preset.
    const ExecutionID execution;
    const auto capabilities = found.capabilities();
    std::optional<ProviderSessionID> sessionID;
    if (capabilities.contains(ProviderCapabilities::presetSessionID()))
        sessionID = unusedSessionID(instance);
    const auto launchOptions =
        options(instance, found, execution, sessionID,
                capabilities.contains(ProviderCapabilities::remoteControl()));
    const LaunchSpec spec = provider->launchSpecForNewSession(folder, launchOptions);
    // With a preset id the session has its final key from the start. Otherwise it runs under a
    // launch key made from the execution id, for which isIdentified() is false.
    const SessionKey key = sessionID ? SessionKey::session(instance, *sessionID)
                                     : SessionKey::launch(execution, instance.machine);
    return run(spec, instance, execution, key);
}

SessionLauncher::Launch SessionLauncher::resume(const SessionSummary &summary,
                                                const std::optional<std::filesystem::path> &folder,
                                                RemoteControlPolicy remoteControl) {
    const ProviderInstance instance = summary.instance();
    const ProviderID provider = instance.provider;
    requireConnected(instance);
    auto [sessionProvider, found] = usableProvider(instance);
    if (summary.availability() == SessionAvailability::transcriptDeleted)
        throw CorvaneError::transcriptDeleted(summary.key());
    const auto capabilities = found.capabilities();
    // Asked before the folder is looked at, so an agent that cannot resume is refused for that
    // reason and not for a missing folder.
    if (!capabilities.contains(ProviderCapabilities::resume()))
        throw CorvaneError::resumeUnsupported(provider, found.version());
    // A launch that never learned its conversation id has nothing to resume.
    if (!fromRawValue<ProviderID>(summary.key().prefix()))
        throw CorvaneError::resumeUnsupported(provider, found.version());
    const ProviderSessionID conversation(summary.key().identifier());

    std::optional<std::filesystem::path> chosen = folder;
    if (!chosen) {
        if (!instance.isLocal()) {
            // Nothing can be tested on the other computer from here.
            chosen = summary.workingDirectory();
        } else {
            chosen = summary.resumeFolder([](const std::filesystem::path &path) {
                std::error_code error;
                return std::filesystem::is_directory(path, error);
            });
        }
    }
    // The session's own folder has gone: the index marks its sessions so, and the window then
    // offers to locate the folder or to resume elsewhere.
    std::error_code error;
    // Skipped when the caller named a folder, since a wrong choice there says nothing about the
    // session's own folder.
    if (!folder && instance.isLocal() && indexer_ &&
        (!chosen || !std::filesystem::is_directory(*chosen, error)))
        indexer_->recheckFolder(summary);
    // Reached when neither the caller nor the summary gave a folder. A local folder that was
    // chosen but does not exist is refused by requireDirectory below instead.
    if (!chosen) {
        throw CorvaneError::projectFolderMissing(summary.project() ? summary.project()->path
                                                                   : std::filesystem::path("/"));
    }
    if (instance.isLocal())
        requireDirectory(*chosen);

    const ExecutionID execution;
    bool asksRemoteControl = false;
    std::optional<std::string> rejoinedEntry;
    // Under deferToExisting both values keep their defaults, so the agent starts without Remote
    // Control and the spec names no entry to rejoin.
    if (remoteControl == RemoteControlPolicy::claim &&
        capabilities.contains(ProviderCapabilities::remoteControl())) {
        asksRemoteControl = true;
        if (provider == ProviderID::claudeCode)
            rejoinedEntry = summary.conversationID();
    }
    // No session id is requested, because the conversation already has one and it is passed to the
    // provider separately.
    const auto launchOptions = options(instance, found, execution, std::nullopt, asksRemoteControl);
    auto spec = sessionProvider->launchSpecForResuming(conversation, *chosen, launchOptions);
    if (!spec)
        throw CorvaneError::resumeUnsupported(provider, found.version());
    spec->rejoinedEntry = std::move(rejoinedEntry);
    return run(*spec, instance, execution, summary.key());
}

SessionLauncher::Launch SessionLauncher::run(const LaunchSpec &spec,
                                             const ProviderInstance &instance,
                                             const ExecutionID &execution,
                                             const std::optional<SessionKey> &session) {
    const SessionKey key = session ? *session : SessionKey::launch(execution, instance.machine);
    // If the launch throws, the error reaches the caller and no refresh is queued.
    Execution started = processes_->launch(spec, instance.provider, execution, key);
    refreshIndex(key);
    return {std::move(started), key};
}

void SessionLauncher::refreshIndex(const SessionKey &session) {
    if (!indexer_)
        return;
    {
        std::lock_guard guard(refreshLock_);
        pendingRefreshes_.push_back(session);
        // The thread is started by the first refresh, so a launcher that never launches anything
        // has none. Testing under the lock keeps two simultaneous launches from each starting one.
        if (!refresher_.joinable())
            refresher_ = std::jthread([this](std::stop_token stop) { refreshIndexes(stop); });
    }
    refreshWanted_.notify_one();
}

void SessionLauncher::refreshIndexes(std::stop_token stop) {
    for (;;) {
        std::optional<SessionKey> session;
        {
            std::unique_lock guard(refreshLock_);
            // After a stop request this wait returns whether the queue still holds something. Two
            // refreshes pending at that moment are therefore both run before the loop ends, and
            // the destructor waits for them.
            if (!refreshWanted_.wait(guard, stop, [this] { return !pendingRefreshes_.empty(); }))
                return;
            session = std::move(pendingRefreshes_.front());
            pendingRefreshes_.pop_front();
        }
        // Runs without the lock, so launches can queue more meanwhile. A failure is logged and the
        // loop goes on with the next session.
        try {
            indexer_->refresh(Indexer::RefreshReason::sessionLaunched(*session));
        } catch (const std::exception &error) {
            Log::process().error("the index refresh after a launch failed: {}", Log::priv(error));
        }
    }
}

// The tables are read once, here. A process started later is unknown to the returned function
// unless one of its ancestors is in them.
SessionLauncher::Ownership SessionLauncher::ownership() {
    return ownership(processes_->liveProcesses(), processes_->liveConsoleProcesses(),
                     registry_->processInspectors(), inspector_);
}

} // namespace corvane::core
