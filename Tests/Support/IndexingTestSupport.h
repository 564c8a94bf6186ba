/*
 * Lets tests build up files and script what a provider answers. A test installs actions with the
 * `on...` setters; `bootstrap`, `discover` and `readQueries` then note the request, copy the
 * matching action and run it with the cursors they were given. Without an action the first two
 * answer an empty batch, while `readQueries` throws. One mutex guards both the actions and the
 * record, and the getters return copies, so a test can look while calls still arrive.
 */
#pragma once

// What the tests of the registry, the project resolver and the indexer share: a temporary
// folder and a provider whose discovery the test scripts.

#include "Support/StubProvider.h"
#include "Support/TemporaryFolder.h"
#include "model/SessionProvider.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>

namespace corvane::testing {

// Appends the text to the file, making it and its folders when missing.
inline void append(const std::filesystem::path &file, std::string_view text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << text;
    // Flushing here brings out a failed write that the buffer would otherwise hide until the
    // destructor, which reports nothing. A file that did not open is caught here too, as its
    // stream is already in a failed state.
    if (!out.flush())
        throw std::runtime_error("could not write " + file.string());
}

// A provider whose discovery the test scripts, recording what it was asked. Safe to call from
// the indexer's threads while the test reads the record.

inline DiscoveryBatch emptyBatch(IndexCursor cursor = {}) {
    // The batch carries the given cursor on, so a scripted answer can move the cursor without
    // finding anything.
    return DiscoveryBatch({}, {}, std::move(cursor), false, ParseHealth{});
}

inline DiscoveredSession discoveredSession(const SessionKey &key,
                                           std::optional<std::filesystem::path> folder = {}) {
    // A key that names no provider is taken as claudeCode's. The session id is the key's own
    // identifier, so the two agree.
    return DiscoveredSession{key,
                             key.provider().value_or(ProviderID::claudeCode),
                             ProviderSessionID(key.identifier()),
                             folder,
                             std::nullopt,
                             std::nullopt,
                             std::nullopt,
                             std::nullopt,
                             std::nullopt,
                             Date{},
                             SessionOrigin::interactive,
                             SessionAvailability::ok,
                             std::nullopt};
}

class FakeProvider : public StubProvider {
public:
    using Bootstrap = std::function<DiscoveryBatch(const std::optional<IndexCursor> &)>;
    using Discover = std::function<DiscoveryBatch(const std::optional<IndexCursor> &,
                                                  const std::map<std::string, IngestCursor> &)>;
    using ReadQueries =
        std::function<QueryChunk(const QuerySource &, const std::optional<IngestCursor> &)>;

    explicit FakeProvider(ProviderID kind, std::vector<std::filesystem::path> roots = {})
        : StubProvider(kind), roots_(std::move(roots)) {}

    // Replaces the action for later calls; a call under way goes on with the copy it took. An
    // empty function brings back the default answer.
    void onBootstrap(Bootstrap action) {
        std::lock_guard guard(lock_);
        bootstrap_ = std::move(action);
    }
    void onDiscover(Discover action) {
        std::lock_guard guard(lock_);
        discover_ = std::move(action);
    }
    void onReadQueries(ReadQueries action) {
        std::lock_guard guard(lock_);
        readQueries_ = std::move(action);
    }

    int bootstraps() const {
        std::lock_guard guard(lock_);
        return bootstraps_;
    }
    int discoveries() const {
        std::lock_guard guard(lock_);
        return discoveries_;
    }
    // The pass of each discovery, in order: equal ids shared one pass's listings.
    // The stop of the discovery run under way, or of the last one.
    std::stop_token discoveryStop() const {
        std::lock_guard guard(lock_);
        return discoveryStop_;
    }
    std::vector<Uuid> discoveryPasses() const {
        std::lock_guard guard(lock_);
        return discoveryPasses_;
    }
    // The changed paths the pass of each discovery was told, in order.
    std::vector<std::optional<std::vector<std::filesystem::path>>> discoveryChanges() const {
        // An index here means the same discovery as in `discoveryPasses()`, since both lists grow
        // under one lock. Two separate getter calls can still differ in length when a discovery
        // starts between them.
        std::lock_guard guard(lock_);
        return discoveryChanges_;
    }
    // The source cursors of the latest discovery.
    std::map<std::string, IngestCursor> lastSourceCursors() const {
        std::lock_guard guard(lock_);
        return lastSourceCursors_;
    }
    std::optional<QuerySource> lastAskedSource() const {
        std::lock_guard guard(lock_);
        return lastAskedSource_;
    }
    std::optional<SessionKey> lastAskedSession() const {
        std::lock_guard guard(lock_);
        return lastAskedSession_;
    }

    std::optional<InstallationUpdate> installationUpdate() override {
        return InstallationUpdate::refused("updated elsewhere");
    }
    std::vector<std::filesystem::path> storageRoots() const override { return roots_; }

    DiscoveryBatch bootstrap(const std::optional<IndexCursor> &from, IndexPass &) override {
        Bootstrap action;
        {
            std::lock_guard guard(lock_);
            ++bootstraps_;
            // Copied so that it can run after the lock is let go. The action may then block, or
            // call the getters and setters, which would deadlock on this non-recursive mutex if it
            // were still held.
            action = bootstrap_;
        }
        // The default answer does not hand `from` back: its cursor is a default one.
        return action ? action(from) : emptyBatch();
    }
    DiscoveryBatch discover(const std::optional<IndexCursor> &since,
                            const std::map<std::string, IngestCursor> &sourceCursors,
                            IndexPass &pass) override {
        Discover action;
        {
            std::lock_guard guard(lock_);
            ++discoveries_;
            discoveryPasses_.push_back(pass.id());
            discoveryChanges_.push_back(pass.changedPaths());
            // Noted before the action runs, so a test can watch the stop of a discovery that its
            // own action is still holding up.
            discoveryStop_ = pass.stopToken();
            lastSourceCursors_ = sourceCursors;
            action = discover_;
        }
        return action ? action(since, sourceCursors) : emptyBatch();
    }
    QueryChunk readQueries(const QuerySource &source,
                           const std::optional<IngestCursor> &after) override {
        ReadQueries action;
        {
            std::lock_guard guard(lock_);
            lastAskedSource_ = source;
            action = readQueries_;
        }
        // Unlike the other two calls this one has no default answer, so an unscripted read fails
        // the caller. The source is already noted by then.
        if (!action)
            throw std::logic_error("no prompts scripted");
        return action(source, after);
    }
    std::optional<QuerySource> querySource(const DiscoveredSession &session) const override {
        std::lock_guard guard(lock_);
        lastAskedSession_ = session.key;
        // A session whose identifier is `abc` gives the source `fake:abc`; without a transcript
        // path it points at `/nowhere`.
        return QuerySource{"fake:" + session.key.identifier(), id(), QuerySource::Kind::transcript,
                           session.transcriptPath.value_or("/nowhere")};
    }
    std::optional<PlanUsage> planUsage() override {
        return PlanUsage(id(), std::nullopt, {}, Date{}, PlanUsage::Source::response);
    }
    std::optional<Command> planUsageCheck(const std::filesystem::path &folder) const override {
        Command command;
        command.executable = "/bin/true";
        command.workingDirectory = folder;
        return command;
    }
    std::optional<SessionReport> sessionReportFromStatusLine(const Bytes &,
                                                             Date observedAt) const override {
        return SessionReport(id(), 1.0, std::nullopt, std::nullopt, {}, std::nullopt, observedAt);
    }

private:
    std::vector<std::filesystem::path> roots_;
    mutable std::mutex lock_;
    Bootstrap bootstrap_;
    Discover discover_;
    ReadQueries readQueries_;
    int bootstraps_ = 0;
    int discoveries_ = 0;
    std::vector<Uuid> discoveryPasses_;
    std::vector<std::optional<std::vector<std::filesystem::path>>> discoveryChanges_;
    std::stop_token discoveryStop_;
    std::map<std::string, IngestCursor> lastSourceCursors_;
    std::optional<QuerySource> lastAskedSource_;
    // Mutable because `querySource` is const and still records the session it was asked about.
    mutable std::optional<SessionKey> lastAskedSession_;
};

} // namespace corvane::testing
