/*
 * Checks how the reader joins the transcripts of one conversation's segments into a single list of
 * turns, and when it stops early or gives nothing. Sessions are ingested into a store, the reader
 * finds the segments there and asks the registered provider for each transcript by its path. That
 * provider is scripted in memory and logs its calls, so the tests can also see what was asked. A
 * test must ingest a session and script its path before reading it.
 */
#include "StoreTestSupport.h"
#include "Support/StubProvider.h"

#include "CorvaneCore/Store/TranscriptReader.h"
#include "CorvaneCore/System/SystemFileSystem.h"

#include <fstream>
#include <mutex>

using namespace corvane;
using namespace corvane::core;
using namespace corvane::core::testing;

namespace {

// A provider whose transcripts are scripted by path: each holds its turns (newest first) and
// whether they reach its start. It records what it was asked.
class ScriptedProvider final : public corvane::testing::StubProvider {
public:
    struct Transcript {
        std::vector<std::string> texts;
        bool complete = true;
    };

    // Keyed by the native path text. A read of a path that no test scripted throws out of at(), so
    // an unexpected segment cannot pass unnoticed.
    std::map<std::string, Transcript> transcripts;
    std::vector<QueuedPrompt> queued;

    ConversationTurns turns(const ProviderSessionID &session, const std::filesystem::path &path,
                            std::optional<int> limit) override {
        std::lock_guard guard(lock);
        // An entry looks like three@/folder/three.jsonl/50; the last part is there only when a
        // limit was given.
        asked.push_back(session.rawValue + "@" + path.native() +
                        (limit ? "/" + std::to_string(*limit) : ""));
        const auto &script = transcripts.at(path.native());
        ConversationTurns result{{}, script.complete};
        for (std::size_t i = 0; i < script.texts.size(); ++i) {
            // Offsets count from the newest turn of this transcript alone and the segment is
            // always 0. Placing them within the whole conversation is left to the reader: b1
            // leaves here as 0:0 and comes out of a read from three as 2:1.
            result.turns.push_back(ConversationTurn{static_cast<std::int64_t>(i),
                                                    ConversationTurn::Role::user, script.texts[i],
                                                    std::nullopt, 0});
        }
        return result;
    }
    std::vector<QueuedPrompt> queuedPrompts(const ProviderSessionID &session,
                                            const std::filesystem::path &path) override {
        std::lock_guard guard(lock);
        asked.push_back("queued " + session.rawValue + "@" + path.native());
        return queued;
    }

    std::mutex lock;
    std::vector<std::string> asked;
};

class TranscriptReaderTests : public StoreTest {
protected:
    // Members are initialised in the order of declaration, and each of the later ones is built
    // from those above it, so the reader has to stay last. The provider is shared, which lets a
    // test change its script after the reader exists.
    std::shared_ptr<ScriptedProvider> provider = std::make_shared<ScriptedProvider>();
    std::shared_ptr<ProviderRegistry> registry = std::make_shared<ProviderRegistry>(
        std::vector<std::shared_ptr<SessionProvider>>{provider},
        ProviderRegistry::MachinePorts{std::make_shared<SystemFileSystem>(), nullptr, nullptr,
                                       std::nullopt});
    std::shared_ptr<SQLiteSessionStore> shared = std::make_shared<SQLiteSessionStore>(store);
    TranscriptReader reader{registry, shared};

    // Three segments of one conversation, oldest first, each with its scripted transcript.
    void threeSegments() {
        const char *ids[] = {"one", "two", "three"};
        for (int i = 0; i < 3; ++i) {
            // The rising days, 1 to 3 March, give the segments their order, and the shared
            // conversation ID makes them one thread.
            auto session = discovered(ids[i], at(2026, 3, 1 + i));
            session.conversationID = "conv";
            // Only a path: no file is written here, which matters to the metadata test.
            session.transcriptPath = (folder / (std::string(ids[i]) + ".jsonl")).native();
            ingest({session});
        }
        provider->transcripts[(folder / "three.jsonl").native()] = {{"c1", "c0"}, true};
        provider->transcripts[(folder / "two.jsonl").native()] = {{"b1", "b0"}, true};
        provider->transcripts[(folder / "one.jsonl").native()] = {{"a0"}, true};
    }

    // Flattens each turn to text:offset:segment, so one comparison checks content, order and
    // numbering.
    static std::vector<std::string> describe(const ConversationTurns &turns) {
        std::vector<std::string> result;
        for (const auto &turn : turns.turns) {
            result.push_back(turn.text + ":" + std::to_string(turn.offsetFromEnd) + ":" +
                             std::to_string(turn.segment));
        }
        return result;
    }
};

TEST_F(TranscriptReaderTests, AWholeConversationReadsEverySegmentNewestFirst) {
    threeSegments();
    auto all = reader.turns(key("three"), std::nullopt);
    EXPECT_TRUE(all.isComplete);
    // Offsets run on across segments: three fills 0 and 1, two fills 2 and 3, and one gets 4.
    // Segments are numbered back from the key that was asked for, so three is 0.
    EXPECT_EQ(describe(all),
              (std::vector<std::string>{"c1:0:0", "c0:1:0", "b1:2:1", "b0:3:1", "a0:4:2"}));

    // From a middle segment the conversation ends there.
    EXPECT_EQ(describe(reader.turns(key("two"), std::nullopt)),
              (std::vector<std::string>{"b1:0:0", "b0:1:0", "a0:2:1"}));

    // Three's two turns are well under the limit of 50, yet a limited read does not go on to older
    // segments; it reports itself incomplete instead.
    auto first = reader.turns(key("three"), TranscriptReader::firstScreen);
    EXPECT_FALSE(first.isComplete);
    EXPECT_EQ(describe(first), (std::vector<std::string>{"c1:0:0", "c0:1:0"}));
    // The last call went to the newest segment, so neither older transcript was asked for after
    // it.
    EXPECT_EQ(provider->asked.back(), "three@" + (folder / "three.jsonl").native() + "/50");
}

TEST_F(TranscriptReaderTests, AnIncompleteSegmentEndsTheRead) {
    threeSegments();
    provider->transcripts[(folder / "two.jsonl").native()].complete = false;
    auto turns = reader.turns(key("three"), std::nullopt);
    EXPECT_FALSE(turns.isComplete);
    // The two turns of three and the two of two. Going on to a0 would join it to b0 across turns
    // that are missing between them.
    EXPECT_EQ(turns.turns.size(), 4u);

    // A lone session reports what its provider reports.
    ingest({discovered("solo", at(2026, 3, 1))});
    provider->transcripts["/logs/solo.jsonl"] = {{"x"}, false};
    // One turn is below the limit of 10, so the false comes from the provider's own flag and not
    // from the limit.
    EXPECT_FALSE(reader.turns(key("solo"), 10).isComplete);
}

TEST_F(TranscriptReaderTests, KeysWithoutAReadableTranscriptGiveNothing) {
    threeSegments();
    // A launch key made from a fresh execution ID, for which nothing was ingested.
    auto launch = SessionKey::launch(ExecutionID());
    EXPECT_EQ(reader.turns(launch, std::nullopt), ConversationTurns::none());
    EXPECT_FALSE(reader.metadata(launch));
    EXPECT_TRUE(reader.queuedPrompts(launch).empty());

    // A deleted transcript leaves the key out of its own thread.
    store.markTranscriptsDeleted({key("three")});
    // The older segments still have their scripts, but they are not given in place of the deleted
    // one.
    EXPECT_EQ(reader.turns(key("three"), std::nullopt), ConversationTurns::none());
    EXPECT_FALSE(reader.metadata(key("three")));
    EXPECT_TRUE(reader.queuedPrompts(key("three")).empty());

    // No registered instance: every segment is skipped, the answer is complete and empty.
    TranscriptReader unregistered(
        std::make_shared<ProviderRegistry>(std::vector<std::shared_ptr<SessionProvider>>{},
                                           ProviderRegistry::MachinePorts{}),
        shared);
    // The store is the same one and still knows the session; only the provider is missing.
    EXPECT_EQ(unregistered.turns(key("two"), std::nullopt), ConversationTurns::none());
    EXPECT_FALSE(unregistered.metadata(key("two")));
    EXPECT_TRUE(unregistered.queuedPrompts(key("two")).empty());
}

TEST_F(TranscriptReaderTests, MetadataAndQueuedPromptsComeFromTheKeysOwnTranscript) {
    threeSegments();
    {
        // The inner scope closes the stream, so the text is on disk before its size is asked for.
        std::ofstream file(folder / "two.jsonl");
        file << "twelve bytes";
    }
    auto metadata = reader.metadata(key("two"));
    ASSERT_TRUE(metadata);
    // "twelve bytes" is 6 + 1 + 5 = 12 characters.
    EXPECT_EQ(metadata->size, 12u);
    // Three has a scripted transcript but no file, so metadata comes from the file system and not
    // from the provider.
    EXPECT_FALSE(reader.metadata(key("three")));

    provider->queued = {QueuedPrompt{0, "next", std::nullopt}};
    EXPECT_EQ(reader.queuedPrompts(key("two")), provider->queued);
    // The newer segment three is not consulted, although it belongs to the same conversation.
    EXPECT_EQ(provider->asked.back(), "queued two@" + (folder / "two.jsonl").native());
}

TEST_F(TranscriptReaderTests, ACancelledReadStopsBeforeTheNextSegment) {
    threeSegments();
    std::stop_source source;
    // Stopped before the read starts, so the call must throw rather than return an empty or
    // partial list.
    source.request_stop();
    EXPECT_THROW(reader.turns(key("three"), std::nullopt, source.get_token()),
                 TranscriptReader::Cancelled);
}

TEST_F(TranscriptReaderTests, TheShortSearchIsTheSearchEverywhere) {
    listed("s1", at(2026, 3, 1), "rename the module");
    const SessionStore &face = store;
    EXPECT_EQ(face.search("module", 5), store.search("module", 5, std::nullopt));
    // Without this count, two empty results would satisfy the comparison above.
    EXPECT_EQ(face.search("module", 5).size(), 1u);
}

} // namespace
