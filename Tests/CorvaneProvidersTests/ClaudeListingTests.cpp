/*
 * Checks how a provider finds conversation files below its projects folder and what it reads out
 * of them. The listing tests run on a file system that counts directory listings and can refuse
 * chosen paths, so they can tell an update from a whole walk and a failed look from a missing
 * file. An IndexPass stands for one run: asking twice with the same pass gives the same listing,
 * and a pass made with changed paths lets the provider look at those alone where that is enough.
 * The remaining tests write transcript lines and compare the turns and queued prompts read back.
 */
#include "ClaudeFixture.h"
#include "CorvaneProviders/ClaudeCode/ClaudeRecords.h"
#include "MirrorLikeFileSystem.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace corvane::providers {
namespace {

using testing::ClaudeHome;
using testing::MirrorLikeFileSystem;
using Role = ConversationTurn::Role;

// The real file system, refusing to list or describe the paths it is told to.
class RefusingFileSystem final : public FileSystemReading {
public:
    std::vector<std::filesystem::path>
    contentsOfDirectory(const std::filesystem::path &folder) override {
        // Counted before the refusal, so a listing that fails counts as well.
        ++listings;
        if (refuseListing.count(folder))
            throw std::runtime_error("listing refused");
        return real.contentsOfDirectory(folder);
    }
    // A refusal throws instead of returning an empty optional, which keeps "could not be told"
    // apart from an ordinary answer.
    std::optional<FileMetadata> metadata(const std::filesystem::path &url) override {
        if (refuseMetadata.count(url))
            throw std::runtime_error("metadata refused");
        return real.metadata(url);
    }
    // Reads are not refused: only listing and metadata can be made to fail.
    Bytes read(const std::filesystem::path &url) override { return real.read(url); }
    Bytes read(const std::filesystem::path &url, std::uint64_t offset,
               std::int64_t maxCount) override {
        return real.read(url, offset, maxCount);
    }

    core::SystemFileSystem real;
    // Paths are matched exactly. Refusing a folder's listing does not refuse metadata for the
    // files inside it.
    std::set<std::filesystem::path> refuseListing;
    std::set<std::filesystem::path> refuseMetadata;
    int listings = 0;
};

class ClaudeListingTest : public ::testing::Test {
protected:
    // Both members are already built when this body runs. The test keeps its own shared pointer so
    // that it can set refusals and read the counter while the provider uses the same object.
    ClaudeListingTest() { home.context->fileSystem = fileSystem; }

    ClaudeHome home;
    std::shared_ptr<RefusingFileSystem> fileSystem = std::make_shared<RefusingFileSystem>();
};

// A projects folder that is not there is no failure: unlisted stays empty too, unlike for the
// refused folders in the next test.
TEST_F(ClaudeListingTest, NoProjectsFolderIsAnEmptyListing) {
    EXPECT_EQ(home.provider().transcriptListing(), TranscriptListing{});
}

TEST_F(ClaudeListingTest, WhatCouldNotBeLookedAtIsNeverTakenForGone) {
    auto projects = home.root() / "projects";
    auto a = home.write("projects/-a/s1.jsonl", "{}\n");
    // The next three files must not turn up in the listing: one has another extension, one has the
    // extension in capitals, and one lies a level deeper in a folder named after the conversation.
    home.write("projects/-a/notes.txt", "x");
    home.write("projects/-a/S3.JSONL", "{}\n");
    home.write("projects/-a/s1/custom-title.json", "{}");
    auto unsure = home.write("projects/-a/s2.jsonl", "{}\n");
    home.write("projects/-b/s4.jsonl", "{}\n");
    home.write("projects/stray-file", "x");
    fileSystem->refuseListing.insert(projects / "-b");
    fileSystem->refuseMetadata.insert(unsure);
    testing::setModified(a, 100);

    auto listing = home.provider().transcriptListing();
    ASSERT_EQ(listing.files.size(), 1u);
    // The key is the file name without its extension. The size is 3, the two braces and the line
    // break.
    EXPECT_EQ(listing.files.at("s1"), (TranscriptFile{a, date::fromSecondsSince1970(100), 3}));
    // The file was seen in its folder but its metadata was refused, so it is reported here instead
    // of being left out silently.
    EXPECT_EQ(listing.unsure, (std::map<std::string, std::filesystem::path>{{"s2", unsure}}));
    // The plain file beside the project folders is no folder that failed to list.
    EXPECT_EQ(listing.unlisted, std::vector<std::filesystem::path>{projects / "-b"});

    // Once the projects folder itself is refused it is the only path reported. The project folder
    // below it, still refused, is not reached.
    fileSystem->refuseListing.insert(projects);
    listing = home.provider().transcriptListing();
    EXPECT_TRUE(listing.files.empty());
    EXPECT_TRUE(listing.unsure.empty());
    EXPECT_EQ(listing.unlisted, std::vector<std::filesystem::path>{projects});
}

TEST_F(ClaudeListingTest, APlainFileIsNoFolderWhicheverPortTellsIt) {
    home.write("projects/-a/s1.jsonl", "{}\n");
    home.write("projects/stray-file", "x");
    for (std::shared_ptr<FileSystemReading> port :
         {std::shared_ptr<FileSystemReading>(fileSystem),
          std::shared_ptr<FileSystemReading>(std::make_shared<MirrorLikeFileSystem>())}) {
        // The provider is taken after the swap, so that it works on this port. Both ports must
        // give one transcript and no folder that failed to list.
        home.context->fileSystem = port;
        auto listing = home.provider().transcriptListing();
        EXPECT_EQ(listing.files.size(), 1u);
        EXPECT_TRUE(listing.unlisted.empty());
    }
}

// Both files have the key "s", and the listing has room for one of them.
TEST_F(ClaudeListingTest, TheNewerCopyOfAConversationWins) {
    auto older = home.write("projects/-a/s.jsonl", "{}\n");
    auto newer = home.write("projects/-b/s.jsonl", "{}\n");
    testing::setModified(older, 100);
    testing::setModified(newer, 200);
    EXPECT_EQ(home.provider().transcriptListing().files.at("s").url, newer);
    // Equal times: the greater path.
    testing::setModified(newer, 100);
    // Both times are now 100, so -b wins over -a by path, and the result does not depend on the
    // order in which folders are read.
    EXPECT_EQ(home.provider().transcriptListing().files.at("s").url, newer);
}

TEST_F(ClaudeListingTest, OneWalkPerPass) {
    home.write("projects/-a/s.jsonl", "{}\n");
    auto provider = home.provider();
    IndexPass pass;
    auto first = provider.transcriptListing(pass);
    home.write("projects/-a/later.jsonl", "{}\n");
    // Taken after the first walk, so that a second one would show as a higher count.
    int listings = fileSystem->listings;
    EXPECT_EQ(provider.transcriptListing(pass), first);
    EXPECT_EQ(fileSystem->listings, listings);
    // A new pass carries no earlier answer, so it finds the file that was written in between.
    IndexPass next;
    EXPECT_EQ(provider.transcriptListing(next).files.size(), 2u);
}

TEST_F(ClaudeListingTest, ARunToldWhatChangedLooksAtThatAlone) {
    auto projects = home.root() / "projects";
    auto appended = home.write("projects/-a/s1.jsonl", "{}\n");
    home.write("projects/-a/s2.jsonl", "{}\n");
    auto provider = home.provider();
    {
        // The block ends this pass before the changes are made. The provider is left with a
        // finished walk to update, and nothing holds its listing any more.
        IndexPass first;
        provider.transcriptListing(first);
    }
    home.write("projects/-a/s1.jsonl", "{}\n{}\n");
    testing::setModified(appended, 500);
    auto added = home.write("projects/-a/s3.jsonl", "{}\n");
    // This file, the deeper one and the history outside the projects folder are reported as
    // changed too. They must neither enter the listing nor set off a walk.
    auto beside = home.write("projects/-a/notes.txt", "x");
    auto deeper = home.write("projects/-a/s1/part.jsonl", "{}\n");
    auto history = home.write("history.jsonl", "{}\n");

    int listings = fileSystem->listings;
    IndexPass changed({appended, added, beside, deeper, history});
    auto listing = provider.transcriptListing(changed);
    // Checked before the comparison below, because the call without a pass may list folders itself
    // and raise the count.
    EXPECT_EQ(fileSystem->listings, listings);
    EXPECT_EQ(listing, provider.transcriptListing());
    // The size went from 3 to 6 with the second line, which shows that the changed file was looked
    // at again.
    EXPECT_EQ(listing.files.at("s1"),
              (TranscriptFile{appended, date::fromSecondsSince1970(500), 6}));
}

// A run brings the latest walk up to date where it lies, unless a run before still holds it: a
// listing handed out never changes under its holder. A run that must walk everything after all
// leaves nothing of its half-made update behind.
TEST_F(ClaudeListingTest, AListingHandedOutStaysAsItWasWhileLaterRunsUpdateTheirOwn) {
    auto appended = home.write("projects/-a/s1.jsonl", "{}\n");
    home.write("projects/-a/s2.jsonl", "{}\n");
    auto provider = home.provider();
    // This pass lives to the end of the test, so its listing can be checked again after each kind
    // of update.
    IndexPass held;
    // A copy, not a reference. Otherwise a listing changed in place would be compared with itself
    // and the test could not fail.
    const TranscriptListing before = provider.transcriptListing(held);

    home.write("projects/-a/s1.jsonl", "{}\n{}\n");
    testing::setModified(appended, 500);
    auto added = home.write("projects/-a/s3.jsonl", "{}\n");
    {
        // This pass ends with its block and lets go of the newer listing, which the next step
        // depends on.
        IndexPass changed({appended, added});
        EXPECT_EQ(provider.transcriptListing(changed), provider.transcriptListing());
    }
    EXPECT_EQ(provider.transcriptListing(held), before);

    // Nothing holds the latest walk now: the next run updates it in place.
    home.write("projects/-a/s2.jsonl", "{}\n{}\n{}\n");
    auto second = home.root() / "projects/-a/s2.jsonl";
    testing::setModified(second, 700);
    {
        IndexPass changed({second});
        int listings = fileSystem->listings;
        auto listing = provider.transcriptListing(changed);
        // The count is unchanged, so the update was made from the one reported path without
        // listing a folder.
        EXPECT_EQ(fileSystem->listings, listings);
        EXPECT_EQ(listing, provider.transcriptListing());
    }

    // The first path is taken in, then a new project folder asks for a whole walk.
    home.write("projects/-a/s3.jsonl", "{}\n{}\n");
    testing::setModified(added, 900);
    home.write("projects/-b/s4.jsonl", "{}\n");
    {
        // The order matters: the changed transcript comes first, so that an update has already
        // begun when the new folder calls for a whole walk.
        IndexPass changed({added, home.root() / "projects/-b"});
        EXPECT_EQ(provider.transcriptListing(changed), provider.transcriptListing());
    }
    home.write("projects/-a/s1.jsonl", "{}\n");
    testing::setModified(appended, 1100);
    // One more small update after that walk. Anything left over from the abandoned update would
    // show here as a difference from a listing taken without a pass.
    IndexPass changed({appended});
    EXPECT_EQ(provider.transcriptListing(changed), provider.transcriptListing());
    EXPECT_EQ(provider.transcriptListing(held), before);
}

TEST_F(ClaudeListingTest, AChangeOnlyAWholeWalkTellsWalksEverything) {
    struct Case {
        const char *name;
        // Makes the change in the given home and returns the path to report for it. The first four
        // cases write the same new transcript and differ only in the reported path, which is its
        // folder or something above it and so does not name the file.
        std::function<std::filesystem::path(ClaudeHome &)> change;
    };
    const std::vector<Case> cases{
        {"a new project folder",
         [](ClaudeHome &home) {
             home.write("projects/-b/s4.jsonl", "{}\n");
             return home.root() / "projects/-b";
         }},
        {"the projects folder",
         [](ClaudeHome &home) {
             home.write("projects/-b/s4.jsonl", "{}\n");
             return home.root() / "projects";
         }},
        {"the root after lost events",
         [](ClaudeHome &home) {
             home.write("projects/-b/s4.jsonl", "{}\n");
             return home.root();
         }},
        {"the whole computer",
         [](ClaudeHome &home) {
             home.write("projects/-b/s4.jsonl", "{}\n");
             return std::filesystem::path("/");
         }},
        // The same conversation in another folder counts once this copy has gone.
        {"a listed transcript gone",
         [](ClaudeHome &home) {
             // The copy in -a is the newer one and hides the copy in -c. Once it is removed, the
             // listing must fall back to the other, which the reported path says nothing about.
             auto gone = home.root() / "projects/-a/s1.jsonl";
             std::filesystem::remove(gone);
             return gone;
         }},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        // Each case gets its own home, so no files from an earlier case remain. The file system
        // and its counter are shared, which is why the count is taken anew each time.
        ClaudeHome fresh;
        fresh.context->fileSystem = fileSystem;
        auto older = fresh.write("projects/-c/s1.jsonl", "{}\n");
        testing::setModified(older, 100);
        fresh.write("projects/-a/s1.jsonl", "{}\n");
        auto provider = fresh.provider();
        {
            IndexPass first;
            provider.transcriptListing(first);
        }
        // The change is made while the pass is being built: after the first walk, so that it is
        // news to the provider, and before the count is taken.
        IndexPass changed({test.change(fresh)});
        int listings = fileSystem->listings;
        auto listing = provider.transcriptListing(changed);
        EXPECT_GT(fileSystem->listings, listings);
        EXPECT_EQ(listing, provider.transcriptListing());
    }
}

std::vector<std::pair<Role, std::string>> roles(const ConversationTurns &turns) {
    std::vector<std::pair<Role, std::string>> result;
    for (const auto &turn : turns.turns)
        result.emplace_back(turn.role, turn.text);
    return result;
}

TEST_F(ClaudeListingTest, TurnsOfTheRecordedPrintRun) {
    home.copyFixtures();
    auto file =
        home.root() / "projects/-tmp-cfx-home-proj-app/d09912ea-c6b1-49e5-b763-e060a9c9bc61.jsonl";
    // The ID "x" does not match the file's name, yet the turns are found: they come from the file
    // that is passed in.
    auto turns = home.provider().turns(ProviderSessionID("x"), file, std::nullopt);
    EXPECT_TRUE(turns.isComplete);
    // The newest turn comes first, so the answer stands before the question.
    EXPECT_EQ(roles(turns), (std::vector<std::pair<Role, std::string>>{
                                {Role::assistant, "Not logged in · Please run /login"},
                                {Role::user, "what does main.c do"}}));
    EXPECT_EQ(turns.turns[1].timestamp,
              ClaudeTranscriptRecord::dateFromISO8601("2026-12-16T20:50:20.364Z"));
}

TEST_F(ClaudeListingTest, WhichLinesAreTurns) {
    // The content goes in as raw JSON, so callers write the quotes of a string themselves or pass
    // an array. The extra text starts with a comma and lands beside "message", not inside it.
    auto line = [](const char *type, const std::string &content, const std::string &extra = "") {
        return std::string(R"({"type":")") + type + R"(","message":{"content":)" + content + "}" +
               extra + "}\n";
    };
    // Ten lines give four turns. Blank text, a system reminder from the user, a system line, a
    // meta line, a bare tool result and the broken line give none. Two images in one message
    // become a single "[image]", the same reminder is kept when the assistant says it, and "
    // answer  " is trimmed while the tool use beside it is ignored.
    auto file = home.write(
        "projects/-a/s.jsonl",
        line("user", R"("  \n ")") + line("user", R"([{"type":"image"},{"type":"image"}])") +
            line("user", R"("<system-reminder>be brief</system-reminder>")") +
            line("assistant", R"("<system-reminder>quoted</system-reminder>")") +
            line("system", R"("status")") + line("user", R"("meta")", R"(,"isMeta":true)") +
            line("user", R"([{"type":"tool_result","content":"x"}])") +
            line("assistant", R"([{"type":"text","text":"  answer  "},{"type":"tool_use"}])") +
            "{broken\n" + line("user", R"("last")"));
    auto turns = home.provider().turns(ProviderSessionID("s"), file, std::nullopt);
    EXPECT_EQ(roles(turns), (std::vector<std::pair<Role, std::string>>{
                                {Role::user, "last"},
                                {Role::assistant, "answer"},
                                {Role::assistant, "<system-reminder>quoted</system-reminder>"},
                                {Role::user, "[image]"}}));
    // Two of the four turns are returned, and isComplete tells the caller that there are more.
    auto limited = home.provider().turns(ProviderSessionID("s"), file, 2);
    EXPECT_EQ(limited.turns.size(), 2u);
    EXPECT_FALSE(limited.isComplete);
}

TEST_F(ClaudeListingTest, QueuedPrompts) {
    // Without content the whole field is left out of the line, which is not the same as an empty
    // string.
    auto queue = [](const std::string &operation, const std::optional<std::string> &content,
                    const std::string &extra = "") {
        std::string line = R"({"type":"queue-operation","operation":")" + operation + "\"";
        if (content)
            line += R"(,"content":")" + *content + "\"";
        return line + R"(,"timestamp":"2026-01-01T00:00:00Z")" + extra + "}\n";
    };
    // The same file is overwritten on each call, so every case starts from an empty queue.
    // Positions must count up from 0 without gaps, whatever was taken out before.
    auto prompts = [&](const std::string &contents) {
        auto file = home.write("projects/-a/q.jsonl", contents);
        std::vector<std::string> texts;
        for (const auto &prompt : home.provider().queuedPrompts(ProviderSessionID("q"), file)) {
            EXPECT_EQ(prompt.position, static_cast<std::int64_t>(texts.size()));
            texts.push_back(prompt.text);
        }
        return texts;
    };
    using Texts = std::vector<std::string>;
    // A dequeue names no prompt and takes the oldest: A goes, B and C stay.
    EXPECT_EQ(prompts(queue("enqueue", "A") + queue("enqueue", "B") + queue("enqueue", "C") +
                      queue("dequeue", std::nullopt)),
              (Texts{"B", "C"}));
    EXPECT_EQ(prompts(queue("enqueue", "A") + queue("enqueue", "B") + queue("remove", "B")),
              (Texts{"A"}));
    // Removing a text that is not queued changes nothing.
    EXPECT_EQ(prompts(queue("enqueue", "A") + queue("remove", "Z")), (Texts{"A"}));
    EXPECT_EQ(
        prompts(queue("enqueue", "A") + queue("popAll", std::nullopt) + queue("enqueue", "D")),
        (Texts{"D"}));
    EXPECT_EQ(prompts(queue("enqueue", std::nullopt) +
                      queue("enqueue", "S", R"(,"isSidechain":true)") +
                      queue("dequeue", std::nullopt)),
              (Texts{}));
    // Of two equal prompts the earlier one is removed, so A, B, A becomes B, A and not A, B. The
    // junk line and the unknown operation are passed over.
    EXPECT_EQ(prompts(queue("enqueue", "A") + queue("enqueue", "B") + queue("enqueue", "A") +
                      queue("remove", "A") + "junk\n" + queue("shuffle", "B")),
              (Texts{"B", "A"}));

    auto file = home.write("projects/-a/q.jsonl", queue("enqueue", "A"));
    auto one = home.provider().queuedPrompts(ProviderSessionID("q"), file);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].queuedAt, ClaudeTranscriptRecord::dateFromISO8601("2026-01-01T00:00:00Z"));
    // A file that does not exist gives an empty queue, not an error.
    EXPECT_TRUE(home.provider()
                    .queuedPrompts(ProviderSessionID("q"), home.root() / "projects/-a/none.jsonl")
                    .empty());

    // Only the last MiB is read: operations further back are not seen.
    std::string filler = R"({"type":"system","pad":")" + std::string(1000, 'x') + "\"}\n";
    std::string big = queue("enqueue", "early");
    // The filler puts the only prompt about 3 MiB before the end, well outside the part that is
    // read.
    while (big.size() < 3 * 1024 * 1024)
        big += filler;
    EXPECT_EQ(prompts(big), (Texts{}));
}

} // namespace
} // namespace corvane::providers
