/*
 * Serves as a base for test providers in which a call that a test did not plan for fails with
 * std::logic_error instead of returning something believable. The identity, the storage roots and
 * the query source answer with fixed values and do not throw.
 */
#pragma once

#include "model/SessionProvider.h"

#include <stdexcept>

namespace corvane::testing {

// A Claude Code provider whose every required call but the plain ones throws: tests derive
// from it and override only what they use.
class UnusedProvider : public SessionProvider {
public:
    ProviderID id() const override { return ProviderID::claudeCode; }
    ProviderAvailability availability() override { throw std::logic_error("unused"); }
    // With no roots, code that walks them has nothing to visit.
    std::vector<std::filesystem::path> storageRoots() const override { return {}; }
    // Throws rather than returning an empty batch, which a caller could mistake for a scan that
    // found nothing.
    DiscoveryBatch bootstrap(const std::optional<IndexCursor> &, IndexPass &) override {
        throw std::logic_error("unused");
    }
    DiscoveryBatch discover(const std::optional<IndexCursor> &,
                            const std::map<std::string, IngestCursor> &, IndexPass &) override {
        throw std::logic_error("unused");
    }
    QueryChunk readQueries(const QuerySource &, const std::optional<IngestCursor> &) override {
        throw std::logic_error("unused");
    }
    // Having no source is an ordinary answer here, and it leaves a caller nothing to pass to
    // readQueries, which would throw.
    std::optional<QuerySource> querySource(const DiscoveredSession &) const override {
        return std::nullopt;
    }
    ConversationTurns turns(const ProviderSessionID &, const std::filesystem::path &,
                            std::optional<int>) override {
        throw std::logic_error("unused");
    }
    LaunchSpec launchSpecForNewSession(const std::filesystem::path &,
                                       const LaunchOptions &) override {
        throw std::logic_error("unused");
    }
    std::optional<LaunchSpec> launchSpecForResuming(const ProviderSessionID &,
                                                    const std::filesystem::path &,
                                                    const LaunchOptions &) override {
        throw std::logic_error("unused");
    }
};

} // namespace corvane::testing
