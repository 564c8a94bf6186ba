#include "CorvaneCore/Store/TranscriptReader.h"

#include "CorvaneCore/System/SystemFileSystem.h"
#include "CorvaneCore/System/SystemFileWatcher.h"
#include "CorvaneCore/System/SystemProcessInspector.h"

#include <chrono>

namespace corvane::core {

namespace {

// Only a provider's own keys have transcripts; a launch not yet bound to a conversation has not.
bool isReadable(const SessionKey &key) {
    return key.provider().has_value();
}

} // namespace

TranscriptReader::TranscriptReader(std::shared_ptr<ProviderRegistry> registry,
                                   std::shared_ptr<const SessionStore> store)
    : registry_(std::move(registry)), store_(std::move(store)) {}

TranscriptReader
TranscriptReader::forProviders(const std::vector<std::shared_ptr<SessionProvider>> &providers,
                               std::shared_ptr<const SessionStore> store) {
    ProviderRegistry::MachinePorts ports{
        std::make_shared<SystemFileSystem>(),
        std::make_shared<SystemFileWatcher>(std::chrono::duration<double>(0.3)),
        std::make_shared<SystemProcessInspector>(), std::nullopt};
    return TranscriptReader(std::make_shared<ProviderRegistry>(providers, std::move(ports)),
                            std::move(store));
}

ConversationTurns TranscriptReader::turns(const SessionKey &key, std::optional<int> limit,
                                          std::stop_token stop) const {
    if (!isReadable(key))
        return ConversationTurns::none();
    auto transcripts = store_->threadTranscripts(key);
    ConversationTurns collected{{}, true};
    std::int64_t segment = 0;
    for (auto transcript = transcripts.rbegin(); transcript != transcripts.rend();
         ++transcript, ++segment) {
        if (stop.stop_requested())
            throw Cancelled();
        if (limit && segment > 0) {
            collected.isComplete = false;
            return collected;
        }
        auto instance = transcript->key.instance();
        if (!instance || !isReadable(transcript->key))
            continue;
        auto entry = registry_->entry(*instance);
        if (!entry)
            continue;
        auto part = entry->provider->turns(ProviderSessionID(transcript->key.identifier()),
                                           transcript->url, limit);
        auto newer = static_cast<std::int64_t>(collected.turns.size());
        for (auto &turn : part.turns) {
            turn.offsetFromEnd += newer;
            turn.segment = segment;
            collected.turns.push_back(std::move(turn));
        }
        if (!part.isComplete) {
            collected.isComplete = false;
            return collected;
        }
    }
    return collected;
}

std::optional<FileMetadata> TranscriptReader::metadata(const SessionKey &key) const {
    if (!isReadable(key))
        return std::nullopt;
    auto transcripts = store_->threadTranscripts(key);
    if (transcripts.empty())
        return std::nullopt;
    const auto &own = transcripts.back();
    auto instance = own.key.instance();
    if (!instance)
        return std::nullopt;
    auto entry = registry_->entry(*instance);
    if (!entry || !entry->ports.fileSystem)
        return std::nullopt;
    return entry->ports.fileSystem->metadata(own.url);
}

std::vector<QueuedPrompt> TranscriptReader::queuedPrompts(const SessionKey &key) const {
    auto instance = key.instance();
    if (!instance || !isReadable(key))
        return {};
    auto provider = registry_->provider(*instance);
    if (!provider)
        return {};
    auto path = store_->transcriptPath(key);
    if (!path)
        return {};
    return provider->queuedPrompts(ProviderSessionID(key.identifier()), *path);
}

} // namespace corvane::core
