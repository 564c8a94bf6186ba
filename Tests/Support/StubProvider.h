#pragma once

#include "model/SessionProvider.h"

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::testing {

// A provider that has nothing and does nothing: not installed, no storage, no conversations, no
// way to resume; what it cannot answer (indexing, prompts, launching a new session) throws. A
// test's fake overrides only what the test scripts or records.
class StubProvider : public SessionProvider {
public:
    explicit StubProvider(ProviderID kind = ProviderID::claudeCode) : kind_(kind) {}

    ProviderID id() const override { return kind_; }
    ProviderAvailability availability() override { return ProviderAvailability::notInstalled(); }
    std::vector<std::filesystem::path> storageRoots() const override { return {}; }
    DiscoveryBatch bootstrap(const std::optional<IndexCursor> &, IndexPass &) override {
        throw std::logic_error("not indexed by this fake");
    }
    DiscoveryBatch discover(const std::optional<IndexCursor> &,
                            const std::map<std::string, IngestCursor> &, IndexPass &) override {
        throw std::logic_error("not indexed by this fake");
    }
    QueryChunk readQueries(const QuerySource &, const std::optional<IngestCursor> &) override {
        throw std::logic_error("no prompts in this fake");
    }
    std::optional<QuerySource> querySource(const DiscoveredSession &) const override {
        return std::nullopt;
    }
    ConversationTurns turns(const ProviderSessionID &, const std::filesystem::path &,
                            std::optional<int>) override {
        return ConversationTurns::none();
    }
    LaunchSpec launchSpecForNewSession(const std::filesystem::path &,
                                       const LaunchOptions &) override {
        throw std::logic_error("not launched by this fake");
    }
    std::optional<LaunchSpec> launchSpecForResuming(const ProviderSessionID &,
                                                    const std::filesystem::path &,
                                                    const LaunchOptions &) override {
        return std::nullopt;
    }

private:
    ProviderID kind_;
};

} // namespace corvane::testing
