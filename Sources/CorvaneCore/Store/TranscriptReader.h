#pragma once

#include "CorvaneCore/ProviderRegistry.h"
#include "CorvaneCore/Store/SessionStoreProtocols.h"

#include "model/ConversationTurn.h"
#include "model/FileMetadata.h"
#include "model/SessionKey.h"

#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace corvane::core {

// Reads what was said in a session without knowing where or how its agent keeps transcripts:
// the store says which files make up the session's conversation, the registry which provider
// reads them, and the provider reads each file. It keeps no state of its own, so any number of
// calls may run at once.
class TranscriptReader {
public:
    // How many turns a first view of a conversation asks for.
    static constexpr int firstScreen = 50;

    // Thrown by turns() when its stop token is triggered between two segments.
    class Cancelled : public std::exception {
    public:
        const char *what() const noexcept override {
            return "reading the transcript was cancelled";
        }
    };

    TranscriptReader(std::shared_ptr<ProviderRegistry> registry,
                     std::shared_ptr<const SessionStore> store);
    // Registers the providers as this computer's instances, with this computer's ports.
    static TranscriptReader
    forProviders(const std::vector<std::shared_ptr<SessionProvider>> &providers,
                 std::shared_ptr<const SessionStore> store);

    // The last turns of the key's whole conversation, newest segment first. With a limit only
    // the key's own transcript is read.
    ConversationTurns turns(const SessionKey &key, std::optional<int> limit,
                            std::stop_token stop = {}) const;
    // The file metadata of the key's own transcript.
    std::optional<FileMetadata> metadata(const SessionKey &key) const;
    // The prompts waiting in the agent's input.
    std::vector<QueuedPrompt> queuedPrompts(const SessionKey &key) const;

private:
    std::shared_ptr<ProviderRegistry> registry_;
    std::shared_ptr<const SessionStore> store_;
};

} // namespace corvane::core
