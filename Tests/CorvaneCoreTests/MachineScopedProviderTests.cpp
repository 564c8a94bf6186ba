/*
 * Checks the wrapper that keeps one machine's sessions and prompt sources apart from those of
 * other machines. On the way out MachineScopedProvider ends session keys with "@" and the machine
 * id, and puts the id and a slash before source keys. On the way in it takes both off, so the base
 * provider sees only its own keys. FakeProvider remembers what it was asked, which lets the tests
 * check both directions, and the last test covers the questions that are not passed on.
 */
#include "CorvaneCore/Remote/Machines/MachineScopedProvider.h"
#include "Support/IndexingTestSupport.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::core;
using corvane::testing::discoveredSession;
using corvane::testing::emptyBatch;
using corvane::testing::FakeProvider;

namespace {

// Several expectations below spell this id out in full, so they have to change along with it.
const MachineID scopedMachine = *MachineID::fromRawValue("0123456789ab");

// Dereferences without a check, so it may be given only text that is a valid session key.
SessionKey scopedKey(std::string_view text) {
    return *SessionKey::fromRawValue(text);
}

// Builds one prompt for each session, numbered by position. The mode and the offset of 42 are
// there to be recognised later, when a test checks that wrapping left them alone.
QueryChunk chunk(std::string sourceKey, std::vector<std::string> sessionKeys) {
    QueryChunk chunk;
    chunk.source = {std::move(sourceKey), ProviderID::claudeCode, QuerySource::Kind::transcript,
                    "/home/me/.claude/projects/p/s.jsonl"};
    for (std::size_t index = 0; index < sessionKeys.size(); ++index) {
        chunk.queries[scopedKey(sessionKeys[index])] = {
            UserQuery(static_cast<std::int64_t>(index), "prompt " + sessionKeys[index])};
    }
    chunk.mode = QueryChunk::Mode::replaceAll;
    chunk.cursor.byteOffset = 42;
    return chunk;
}

struct Scoped {
    // Must stay above the wrapper: members are set up in the order of their declaration, and the
    // wrapper takes this pointer. The test keeps its share to set the answers and to see what was
    // asked.
    std::shared_ptr<FakeProvider> base = std::make_shared<FakeProvider>(
        ProviderID::claudeCode, std::vector<std::filesystem::path>{"/mirror/.claude"});
    MachineScopedProvider scoped{scopedMachine, base};
};

} // namespace

TEST(MachineScopedProviderTest, MarksEverySessionKeyOnceWithThisMachine) {
    const std::string suffix = "@" + scopedMachine.rawValue();
    struct Case {
        std::string base;
        std::string expected;
    };
    // A mark is "@" and twelve lower-case hexadecimal digits at the end of the key. Text that only
    // looks like one belongs to the key and stays, so "claude:abc@0123456789AB" ends up with a
    // second "@" after it.
    const std::vector<Case> cases{
        {"claude:2b6f3c1e-0000-4000-8000-000000000001",
         "claude:2b6f3c1e-0000-4000-8000-000000000001" + suffix},
        // Already marked for this machine: not marked twice.
        {"claude:abc" + suffix, "claude:abc" + suffix},
        // Another machine's mark is replaced, not kept beside.
        {"claude:abc@ffffffffffff", "claude:abc" + suffix},
        // Not a mark: too short, or not lower-case hexadecimal.
        {"claude:@aaaaaaaaaaa", "claude:@aaaaaaaaaaa" + suffix},
        {"claude:abc@0123456789AB", "claude:abc@0123456789AB" + suffix},
        {"claude:abc@0123456789ag", "claude:abc@0123456789ag" + suffix},
    };

    Scoped fixture;
    // Captures the cases by reference, which holds because bootstrap calls it while the test is
    // still running.
    fixture.base->onBootstrap([&](const std::optional<IndexCursor> &) {
        std::vector<DiscoveredSession> sessions;
        for (const auto &c : cases)
            sessions.push_back(discoveredSession(scopedKey(c.base), "/srv/app"));
        ParseHealth health;
        health.filesSeen = 3;
        // The cursor state, the flag and the count of files have values of their own, so a wrapper
        // that rebuilt the batch and forgot one of them would fail below.
        return DiscoveryBatch(std::move(sessions), {chunk("claude:history", {"claude:abc"})},
                              IndexCursor{Date{}, Bytes{1, 2}}, true, health);
    });

    IndexPass pass;
    DiscoveryBatch batch = fixture.scoped.bootstrap(std::nullopt, pass);
    ASSERT_EQ(batch.sessions.size(), cases.size());
    // Compares by index, so the sessions must also come back in the order in which the base gave
    // them.
    for (std::size_t index = 0; index < cases.size(); ++index) {
        EXPECT_EQ(batch.sessions[index].key.rawValue(), cases[index].expected) << cases[index].base;
        EXPECT_EQ(batch.sessions[index].workingDirectory, std::filesystem::path("/srv/app"));
        // Only the key gains the mark. The provider's own session id stays the same as for the
        // unmarked key.
        EXPECT_EQ(batch.sessions[index].providerSessionID,
                  discoveredSession(scopedKey(cases[index].base)).providerSessionID);
    }
    EXPECT_TRUE(batch.hasMoreToRead);
    EXPECT_EQ(batch.cursor.providerState, (Bytes{1, 2}));
    EXPECT_EQ(batch.health.filesSeen, 3);
    ASSERT_EQ(batch.queryChunks.size(), 1u);
    EXPECT_EQ(batch.queryChunks[0].source.key, "0123456789ab/claude:history");
    // The prompts inside a chunk are filed under marked keys too; otherwise they would not match
    // the sessions they belong to.
    EXPECT_TRUE(batch.queryChunks[0].queries.contains(scopedKey("claude:abc" + suffix)));

    // Marking what is marked already changes nothing.
    DiscoveryBatch again = fixture.scoped.qualified(batch);
    for (std::size_t index = 0; index < cases.size(); ++index)
        EXPECT_EQ(again.sessions[index].key, batch.sessions[index].key);
}

TEST(MachineScopedProviderTest, HandsTheBaseOnlyThisMachinesSourceCursors) {
    Scoped fixture;
    IngestCursor mine;
    mine.byteOffset = 7;
    IngestCursor other;
    other.byteOffset = 9;
    IndexPass pass;
    // Three cursors go in: one of this machine, one of another and one with no machine at all. The
    // last two are held back, as the base could not tell them from its own once the prefix was
    // gone.
    fixture.scoped.discover(std::nullopt,
                            {{"0123456789ab/claude:transcript:s1", mine},
                             {"ffffffffffff/claude:transcript:s2", other},
                             {"claude:history", other}},
                            pass);

    auto reached = fixture.base->lastSourceCursors();
    ASSERT_EQ(reached.size(), 1u);
    EXPECT_EQ(reached.begin()->first, "claude:transcript:s1");
    EXPECT_EQ(reached.begin()->second, mine);
}

TEST(MachineScopedProviderTest, ReadsPromptsUnderTheBasesSourceKey) {
    Scoped fixture;
    // The answer is built from the key the base receives, so a prefix that slipped through would
    // turn up twice in the result.
    fixture.base->onReadQueries([](const QuerySource &source, const std::optional<IngestCursor> &) {
        return chunk(source.key, {"claude:s1", "claude:s2"});
    });

    // A source may arrive with the prefix or without it. Both forms reach the base bare, and both
    // come back with the prefix exactly once.
    for (const std::string given : {"0123456789ab/claude:transcript:s1", "claude:transcript:s1"}) {
        QuerySource source{given, ProviderID::claudeCode, QuerySource::Kind::transcript,
                           "/mirror/s1.jsonl"};
        QueryChunk read = fixture.scoped.readQueries(source, std::nullopt);

        auto asked = fixture.base->lastAskedSource();
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->key, "claude:transcript:s1") << given;
        // Only the key is translated; the file's location goes through as given.
        EXPECT_EQ(asked->url, source.url);
        EXPECT_EQ(read.source.key, "0123456789ab/claude:transcript:s1") << given;
        EXPECT_EQ(read.mode, QueryChunk::Mode::replaceAll);
        EXPECT_EQ(read.cursor.byteOffset, 42u);
        ASSERT_EQ(read.queries.size(), 2u);
        EXPECT_TRUE(read.queries.contains(scopedKey("claude:s1@0123456789ab")));
        EXPECT_TRUE(read.queries.contains(scopedKey("claude:s2@0123456789ab")));
    }
}

TEST(MachineScopedProviderTest, AsksTheBaseForASourceUnderItsOwnKey) {
    Scoped fixture;
    // The same holds for sessions: marked or not, the base is asked about "claude:s1".
    for (const std::string given : {"claude:s1@0123456789ab", "claude:s1"}) {
        auto source = fixture.scoped.querySource(discoveredSession(scopedKey(given)));
        EXPECT_EQ(fixture.base->lastAskedSession(), scopedKey("claude:s1")) << given;
        ASSERT_TRUE(source);
        // "fake:s1" is the fake's own name for the source, and the wrapper adds no more than the
        // machine's prefix.
        EXPECT_EQ(source->key, "0123456789ab/fake:s1");
    }
}

TEST(MachineScopedProviderTest, AnswersNothingForWhatBelongsToThisComputer) {
    Scoped fixture;
    // The base has to answer each of these first. Without that, the empty answers below could come
    // from the fake and would prove nothing about the wrapper.
    ASSERT_TRUE(fixture.base->planUsage());
    ASSERT_TRUE(fixture.base->installationUpdate());
    ASSERT_TRUE(fixture.base->planUsageCheck("/tmp"));
    ASSERT_TRUE(fixture.base->sessionReportFromStatusLine({}, Date{}));

    EXPECT_FALSE(fixture.scoped.planUsage());
    EXPECT_FALSE(fixture.scoped.installationUpdate());
    EXPECT_FALSE(fixture.scoped.planUsageCheck("/tmp"));
    EXPECT_FALSE(fixture.scoped.consoleLaunchSpec(
        "/tmp", ConsoleLaunchOptions("/h", "/s", "console", std::nullopt, {})));
    EXPECT_FALSE(fixture.scoped.sessionReportFromStatusLine({}, Date{}));

    // The id, the storage roots and the reading of a finished usage check still come from the
    // base.
    EXPECT_EQ(fixture.scoped.id(), ProviderID::claudeCode);
    EXPECT_EQ(fixture.scoped.storageRoots(), fixture.base->storageRoots());
    CommandResult result;
    EXPECT_EQ(fixture.scoped.planUsageCheckOutcome(result),
              fixture.base->planUsageCheckOutcome(result));
}
