#include "CorvaneCore/Remote/Mirror/FetchScript.h"
#include "CorvaneCore/Remote/Mirror/RemoteFetchStream.h"
#include "FilesFixture.h"
#include "MirrorTestSupport.h"
#include "model/StringWarnings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace corvane::core {
namespace {

using Dialect = RemoteConnectReport::StatDialect;
using testing::fetchMark;

RemoteFetchRequest request(std::string path, std::int64_t offset, std::int64_t length,
                           std::uint64_t inode = 0) {
    return {std::move(path), offset, length, inode, std::nullopt};
}

TEST(FetchScript, GroupsGrowAndStayWithinTheirPathBudget) {
    std::vector<RemoteFetchRequest> requests;
    for (int index = 0; index < 200; ++index) {
        requests.push_back(request("/f" + std::to_string(index), 0, 1));
    }
    const auto groups = FetchScript::groups(requests);
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0].front(), 0u);
    EXPECT_EQ(groups[1].front(), 8u);
    EXPECT_EQ(groups[2].front(), 40u);
    EXPECT_EQ(groups[3].front(), 168u);
    EXPECT_EQ(groups[3].back(), 199u);

    const std::string longPath = "/" + std::string(70'000, 'p');
    const auto byCost = FetchScript::groups(
        {request(longPath, 0, 1), request(longPath, 0, 1), request("/a", 0, 1)});
    EXPECT_EQ(byCost, (std::vector<std::vector<std::size_t>>{{0}, {1, 2}}));
    EXPECT_TRUE(FetchScript::groups({}).empty());
}

TEST(FetchScript, RefusesWhatCannotBeFramed) {
    const struct {
        std::vector<RemoteFetchRequest> requests;
        Dialect stat;
        std::string description;
    } cases[] = {
        {{request("/a\tb", 0, 1)}, Dialect::gnu, "\"/a\\tb\" cannot be framed"},
        {{request("/a\nb", 0, 1)}, Dialect::gnu, "\"/a\\nb\" cannot be framed"},
        {{request("/a\r\n", 0, 1)}, Dialect::bsd, "\"/a\\r\\n\" cannot be framed"},
        {{request("/ok", 0, 1), request("/a", 0, 0)},
         Dialect::gnu,
         "\"/a\" was asked for no bytes"},
        {{request("/a", -1, 5)}, Dialect::gnu, "\"/a\" was asked for no bytes"},
        {{request("/a\tb", 0, 1)},
         Dialect::unknown,
         "the computer's stat is neither GNU's nor BSD's"},
    };
    for (const auto &item : cases) {
        try {
            FetchScript(item.requests, "/run/x", item.stat, fetchMark);
            FAIL() << item.description;
        } catch (const FetchScript::Refusal &refusal) {
            EXPECT_EQ(std::string(refusal.what()), item.description);
        }
    }
}

TEST(FetchScript, SpreadsAGroupOverFourLanes) {
    std::vector<RemoteFetchRequest> requests;
    for (int index = 0; index < 5; ++index) {
        requests.push_back(request("/f" + std::to_string(index), 0, 1));
    }
    const FetchScript fetch(requests, "/run/x", Dialect::bsd, fetchMark);
    EXPECT_THAT(fetch.script.body, ::testing::HasSubstr("  { cv_stage 0 0; cv_stage 0 4; } &\n"
                                                        "  { cv_stage 0 1; } &\n"));
    EXPECT_THAT(fetch.script.body, ::testing::HasSubstr("stat -f '%i %z %N' --"));
    EXPECT_TRUE(fetch.stagingPrefix.starts_with("/run/x/fetch."));
    EXPECT_EQ(fetch.stagingPrefix.size(), std::string("/run/x/fetch.").size() + 16);
}

class FetchScriptRun : public testing::FilesTest {
protected:
    std::uint64_t inodeOf(const std::string &path) {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0);
        return status.st_ino;
    }

    // Runs the fetch with the local shell and gives the chunks, in order.
    std::vector<RemoteFetchChunk> fetch(const std::vector<RemoteFetchRequest> &requests) {
        std::filesystem::create_directories(at("run"));
        const FetchScript script(requests, at("run"), Dialect::gnu, fetchMark);
        const Bytes output = testing::runLocally(script.script.text(), root);
        RemoteFetchStream stream = RemoteFetchStream::withStartMark(fetchMark);
        RemoteFetchCollector collector(requests);
        auto chunks = collector.add(stream.feed(output));
        stream.finish();
        EXPECT_TRUE(std::filesystem::is_empty(at("run"))) << "staging files were left behind";
        return chunks;
    }
};

TEST_F(FetchScriptRun, AnEmptyBatchAnswersAnEmptyStream) {
    EXPECT_TRUE(fetch({}).empty());
}

TEST_F(FetchScriptRun, CopiesRangesOfAwkwardlyNamedFilesAndReportsWhatIsMissing) {
    const std::string spaced = write("it's a \"file\" name.jsonl", "0123456789");
    const std::string plain = write("b.jsonl", "abcdef");
    const std::string missing = at("never-there.jsonl");
    const std::vector<RemoteFetchRequest> requests = {
        request(spaced, 0, 4, inodeOf(spaced)),
        request(plain, 2, 3, inodeOf(plain)),
        request(missing, 0, 5, 1),
        request(spaced, 8, 5, inodeOf(spaced)),
    };
    const auto chunks = fetch(requests);
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[0],
              (RemoteFetchChunk{spaced, 0, bytes::fromText("0123"), inodeOf(spaced), 10}));
    EXPECT_EQ(chunks[1], (RemoteFetchChunk{plain, 2, bytes::fromText("cde"), inodeOf(plain), 6}));
    EXPECT_EQ(chunks[2], (RemoteFetchChunk{missing, 0, {}, std::nullopt, std::nullopt}));
    EXPECT_EQ(chunks[3], (RemoteFetchChunk{spaced, 8, bytes::fromText("89"), inodeOf(spaced), 10}));
    using Reason = RemoteFetchVerdict::Reason;
    EXPECT_EQ(requests[0].judge(chunks[0]), RemoteFetchVerdict::keep(bytes::fromText("0123"), 0));
    EXPECT_EQ(requests[2].judge(chunks[2]), RemoteFetchVerdict::discard(Reason::short_));
    EXPECT_EQ(requests[3].judge(chunks[3]), RemoteFetchVerdict::discard(Reason::short_));
}

CORVANE_STRING_WARNINGS_OFF
TEST_F(FetchScriptRun, ManyRequestsOverSeveralGroupsComeBackInOrder) {
    std::vector<RemoteFetchRequest> requests;
    for (int index = 0; index < 45; ++index) {
        const std::string file =
            write("f" + std::to_string(index), "content " + std::to_string(index));
        requests.push_back(request(file, 0, 9, inodeOf(file)));
    }
    const auto chunks = fetch(requests);
    ASSERT_EQ(chunks.size(), requests.size());
    for (std::size_t index = 0; index < chunks.size(); ++index) {
        EXPECT_EQ(requests[index].judge(chunks[index]).kind, RemoteFetchVerdict::Kind::keep)
            << index;
    }
}
CORVANE_STRING_WARNINGS_ON

} // namespace
} // namespace corvane::core
