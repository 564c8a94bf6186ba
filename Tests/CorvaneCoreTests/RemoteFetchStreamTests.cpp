/*
 * Checks how the output of a remote fetch turns into file chunks and how each chunk is then
 * judged. Bytes go through the stream, which skips to the start mark, unpacks gzip and gives
 * events; a collector joins the events into chunks, and a request decides whether a chunk is kept.
 * Stream and collector carry state between slices, so one pair must see the whole output in order,
 * and finish must follow the last slice. A failure can surface in feed or in finish, which is why
 * many tests put both calls in one try block.
 */
#include "CorvaneCore/Remote/Mirror/RemoteFetchStream.h"
#include "MirrorTestSupport.h"

#include <gtest/gtest.h>

namespace corvane::core {
namespace {

using testing::gzipped;
using testing::joined;
using FetchStream = RemoteFetchStream;

using testing::fetchMark;

// A frame is a "#fetch" line with path, offset and byte count, then exactly that many bytes, then
// a "#post" line. "line1\n" is 6 bytes, its line feed included. A "-" in both fields of "#post"
// reports a file that is gone.
const std::string twoFrames = "#fetch\t/h/a.jsonl\t0\t6\nline1\n#post\t/h/a.jsonl\t77\t6\n"
                              "#fetch\t/h/gone\t0\t0\n#post\t/h/gone\t-\t-\n";

// The login shell's text and the mark are plain, and compression starts right after the mark's
// line feed. The stream has to switch over at that byte, even within a slice.
Bytes answer(const std::string &plain) {
    return joined(bytes::fromText("motd from the login shell\n" + fetchMark + "\n"),
                  gzipped(plain));
}

// Feeds the output in slices cut at the given places and gathers chunks; the stream is
// finished at the end.
std::vector<RemoteFetchChunk> collect(const Bytes &output, const std::vector<std::size_t> &cuts) {
    // One stream and one collector serve all slices, since a mark, a gzip block or a frame may
    // begin in one slice and end in another.
    FetchStream stream = FetchStream::withStartMark(fetchMark);
    RemoteFetchCollector collector;
    std::vector<RemoteFetchChunk> chunks;
    std::size_t from = 0;
    std::vector<std::size_t> ends = cuts;
    // The cuts must ascend and lie within the output. The end is added as the last one, so with no
    // cuts the output goes in whole.
    ends.push_back(output.size());
    for (const std::size_t to : ends) {
        const auto events = stream.feed(Bytes(output.begin() + from, output.begin() + to));
        for (auto &chunk : collector.add(events)) {
            chunks.push_back(std::move(chunk));
        }
        from = to;
    }
    // Throws if the output stopped early, so a returned list also means that the stream ended
    // properly.
    stream.finish();
    return chunks;
}

// Slices follow the network's reads, not the format, so a cut may fall anywhere.
TEST(RemoteFetchStream, AnySplitOfTheOutputGivesTheSameChunks) {
    const Bytes output = answer(twoFrames);
    const std::vector<RemoteFetchChunk> expected = {
        {"/h/a.jsonl", 0, bytes::fromText("line1\n"), 77, 6},
        {"/h/gone", 0, {}, std::nullopt, std::nullopt},
    };
    EXPECT_EQ(collect(output, {}), expected);
    // Tries every cut that leaves two non-empty slices, which includes cuts inside the mark and
    // inside the gzip header and trailer.
    for (std::size_t cut = 1; cut < output.size(); ++cut) {
        ASSERT_EQ(collect(output, {cut}), expected) << "cut at " << cut;
    }
    EXPECT_EQ(collect(output, {5, 30, 31, 32, 40, 41, 60}), expected);
}

// What a fetch gave before it failed, fed in slices of one size (0 for whole).
struct FetchOutcome {
    std::vector<RemoteFetchChunk> chunks;
    std::optional<FetchStream::Failure::Kind> failure;
};

// Keeps what came out before the failure instead of losing it with the exception. When the whole
// output is one slice, feed must return the finished chunk and leave the failure to finish,
// because a feed that throws returns no events.
FetchOutcome feedUntilFailure(const Bytes &output, std::size_t slice) {
    FetchStream stream = FetchStream::withStartMark(fetchMark);
    RemoteFetchCollector collector;
    FetchOutcome outcome;
    try {
        for (std::size_t from = 0; from < output.size();) {
            // The last slice is shortened to what is left.
            const std::size_t to =
                slice == 0 ? output.size() : std::min(output.size(), from + slice);
            for (auto &chunk :
                 collector.add(stream.feed(Bytes(output.begin() + from, output.begin() + to))))
                outcome.chunks.push_back(std::move(chunk));
            from = to;
        }
        // Stands inside the try block because a failure held back by feed comes out here.
        stream.finish();
    } catch (const FetchStream::Failure &failure) {
        outcome.failure = failure.kind();
    }
    return outcome;
}

TEST(RemoteFetchStream, ChunksParsedBeforeAFailureComeOutWhateverTheSlices) {
    // "hello" is 5 bytes and has no line feed, so "#post" follows in the same line: the count, not
    // a line end, closes the data.
    const std::string frame = "#fetch\t/h/a.jsonl\t0\t5\nhello#post\t/h/a.jsonl\t1\t5\n";
    struct Case {
        const char *name;
        Bytes output;
        FetchStream::Failure::Kind failure;
    };
    for (const Case &c : std::vector<Case>{
             {"a bad line after the frame", answer(frame + "\t\n"),
              FetchStream::Failure::Kind::frame},
             {"damaged gzip after the frame", joined(answer(frame), bytes::fromText("garbage")),
              FetchStream::Failure::Kind::gzip},
         }) {
        // A slice of 0 feeds all at once, 1 cuts at every byte, and 7 gives cuts unrelated to the
        // format.
        for (const std::size_t slice : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
            const FetchOutcome outcome = feedUntilFailure(c.output, slice);
            ASSERT_EQ(outcome.chunks.size(), 1u) << c.name << ", slices of " << slice;
            EXPECT_EQ(outcome.chunks[0].data, bytes::fromText("hello")) << c.name;
            EXPECT_EQ(outcome.failure, c.failure) << c.name << ", slices of " << slice;
        }
    }
}

// The mark's text is there but its line feed is not, so the line is unfinished and doesn't count
// as the mark.
TEST(RemoteFetchStream, OutputWithoutItsMarkDidNotStart) {
    FetchStream stream = FetchStream::withStartMark(fetchMark);
    EXPECT_TRUE(stream.feed(bytes::fromText("only the login shell\n" + fetchMark)).empty());
    try {
        stream.finish();
        FAIL();
    } catch (const FetchStream::Failure &failure) {
        EXPECT_STREQ(failure.what(), "the fetch did not start");
    }
}

// The cases are too few fields, a negative count, a space before the number, a "#post" whose path
// differs from its "#fetch", and a line of another kind. The message shows tabs as "\t", so the
// fields can be told apart.
TEST(RemoteFetchStream, LinesThatAreNotFramesFailWithTheLineQuoted) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"#fetch\t/a\t0\n", "\"#fetch\\t/a\\t0\""},
        {"#fetch\t/a\t0\t-3\n", "\"#fetch\\t/a\\t0\\t-3\""},
        {"#fetch\t/a\t0\t 3\n", "\"#fetch\\t/a\\t0\\t 3\""},
        {"#fetch\t/a\t0\t1\nx#post\t/b\t1\t1\n", "\"#post\\t/b\\t1\\t1\""},
        {"hello\n", "\"hello\""},
    };
    for (const auto &[plain, quoted] : cases) {
        FetchStream stream = FetchStream::withStartMark(fetchMark);
        try {
            // Events parsed before the bad line come out first; the failure follows.
            stream.feed(answer(plain));
            stream.finish();
            FAIL() << plain;
        } catch (const FetchStream::Failure &failure) {
            EXPECT_EQ(failure.kind(), FetchStream::Failure::Kind::frame);
            EXPECT_EQ(std::string(failure.what()),
                      "the fetch sent a frame it should not have: " + quoted);
        }
    }
}

// Three ways to stop early: a complete gzip stream whose frame promises 10 bytes and brings 3, a
// gzip stream without the last 3 bytes of its trailer, and a "#post" line without its line feed.
// The second may already have given all its data and is still refused.
TEST(RemoteFetchStream, AnAnswerStoppedInsideAFrameOrTheGzipStreamIsCutOff) {
    const Bytes whole = gzipped("#fetch\t/a\t0\t10\nabc");
    const Bytes insideGzip = gzipped(twoFrames);
    const std::vector<Bytes> cases = {
        whole,
        Bytes(insideGzip.begin(), insideGzip.end() - 3),
        gzipped("#fetch\t/a\t0\t1\nx#post\t/a\t1"),
    };
    for (const Bytes &compressed : cases) {
        // This stream begins at the compressed bytes, with no mark to look for. The empty list
        // means that no record names are known.
        FetchStream stream = FetchStream::afterStartMark({});
        stream.feed(compressed);
        try {
            stream.finish();
            FAIL();
        } catch (const FetchStream::Failure &failure) {
            EXPECT_STREQ(failure.what(), "the fetch was cut off");
        }
    }
}

TEST(RemoteFetchStream, RecordsAreKnownOnlyBetweenFrames) {
    FetchStream stream = FetchStream::afterStartMark({"#x"});
    const auto events = stream.feed(gzipped("#x\ta\t\n"));
    ASSERT_EQ(events.size(), 1u);
    // The tab before the line feed opens a second field, which is kept as an empty string.
    EXPECT_EQ(std::get<FetchStream::Record>(events[0]), (FetchStream::Record{"#x", {"a", ""}}));
    EXPECT_NO_THROW(stream.finish());

    // The frame holds 0 bytes but stays open until its "#post", so a record name that is known
    // elsewhere is a bad line here.
    FetchStream inFrame = FetchStream::afterStartMark({"#x"});
    // The frame's start comes out; the record inside it fails the stream.
    EXPECT_EQ(inFrame.feed(gzipped("#fetch\t/a\t0\t0\n#x\ta\t\n")).size(), 1u);
    EXPECT_THROW(inFrame.finish(), FetchStream::Failure);
}

// A flood with no line feed is refused once it passes the limit, whether it arrives in one
// slice or in many, and however it would have ended.
TEST(RemoteFetchStream, ALineLongerThanTheLimitIsRefusedBeforeItEnds) {
    // One byte more than the longest line allowed.
    const std::string flood(FetchStream::longestLine + 1, 'x');
    const std::string expected =
        "the fetch sent a line longer than " + std::to_string(FetchStream::longestLine) + " bytes";
    // The flood comes without an end, with one, and inside a "#post" line, so the limit also holds
    // within a frame.
    for (const std::string &plain :
         {flood, flood + "\n", "#fetch\t/a\t0\t0\n#post\t/a\t" + flood}) {
        FetchStream stream = FetchStream::afterStartMark({});
        try {
            stream.feed(gzipped(plain));
            stream.finish();
            FAIL();
        } catch (const FetchStream::Failure &failure) {
            EXPECT_EQ(failure.kind(), FetchStream::Failure::Kind::frame);
            EXPECT_EQ(failure.what(), expected);
        }
    }
    FetchStream sliced = FetchStream::afterStartMark({});
    const Bytes compressed = gzipped(flood);
    const std::size_t half = compressed.size() / 2;
    // The first half must pass and the second must throw from feed itself, which shows that the
    // length is counted across slices and not left for finish to find.
    EXPECT_NO_THROW(sliced.feed(Bytes(compressed.begin(), compressed.begin() + half)));
    EXPECT_THROW(sliced.feed(Bytes(compressed.begin() + half, compressed.end())),
                 FetchStream::Failure);
}

// The request asks for 4 bytes and the frame announces 100000. The collector must not hold bytes
// nobody asked for, but still gives the chunk, empty, so that the request can judge it: 0 bytes
// are fewer than 4.
TEST(RemoteFetchCollector, AFrameLargerThanItsRequestIsNotBufferedAndJudgedShort) {
    const RemoteFetchRequest request{"/h/a", 0, 4, 9, std::nullopt};
    const std::string huge(100'000, 'x');
    const std::string plain = "#fetch\t/h/a\t0\t100000\n" + huge + "#post\t/h/a\t9\t100000\n";
    FetchStream stream = FetchStream::afterStartMark({});
    RemoteFetchCollector collector({request});
    const auto chunks = collector.add(stream.feed(gzipped(plain)));
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_TRUE(chunks[0].data.empty());
    EXPECT_EQ(request.judge(chunks[0]),
              RemoteFetchVerdict::discard(RemoteFetchVerdict::Reason::short_));
}

TEST(RemoteFetchRequest, JudgesEachChunkByTheFirstRuleThatApplies) {
    using Reason = RemoteFetchVerdict::Reason;
    // Of the 10 bytes at most 4 are asked for, so the request starts at 0 with a length of 4.
    const RemoteFetchRequest whole = RemoteFetchRequest::whole("/f", 10, 7, 4);
    EXPECT_EQ(whole, (RemoteFetchRequest{"/f", 0, 4, 7, std::nullopt}));
    // The 6 known bytes are fetched again to compare them, which moves the start from 6 back to 0.
    // The length then runs to 9, well below the limit of 100.
    const RemoteFetchRequest append =
        RemoteFetchRequest::append("/f", 6, bytes::fromText("abcdef"), 9, 7, 100);
    EXPECT_EQ(append, (RemoteFetchRequest{"/f", 0, 9, 7, bytes::fromText("abcdef")}));

    const Bytes four = bytes::fromText("abcd");
    // The discarded chunks differ from the kept one in a single value: path, offset, length, a
    // missing or other identity (8 for 7), or a size of 3, below the 4 bytes asked for. For the
    // append request the first 6 bytes must match; they are cut off and "ghi" is kept at offset 6.
    // With an X among them the file was rewritten, and the verdict is to fetch it whole.
    const struct {
        RemoteFetchRequest request;
        RemoteFetchChunk chunk;
        RemoteFetchVerdict verdict;
    } cases[] = {
        {whole, {"/g", 0, four, 7, 10}, RemoteFetchVerdict::discard(Reason::notAsked)},
        {whole, {"/f", 1, four, 7, 10}, RemoteFetchVerdict::discard(Reason::notAsked)},
        {whole,
         {"/f", 0, bytes::fromText("abc"), 7, 10},
         RemoteFetchVerdict::discard(Reason::short_)},
        {whole, {"/f", 0, four, std::nullopt, 10}, RemoteFetchVerdict::discard(Reason::gone)},
        {whole, {"/f", 0, four, 8, 10}, RemoteFetchVerdict::discard(Reason::replaced)},
        {whole, {"/f", 0, four, 7, 3}, RemoteFetchVerdict::discard(Reason::shrank)},
        {whole, {"/f", 0, four, 7, 10}, RemoteFetchVerdict::keep(four, 0)},
        {append,
         {"/f", 0, bytes::fromText("abcdefghi"), 7, 9},
         RemoteFetchVerdict::keep(bytes::fromText("ghi"), 6)},
        {append, {"/f", 0, bytes::fromText("abcXefghi"), 7, 9}, RemoteFetchVerdict::fetchWhole()},
    };
    for (const auto &item : cases) {
        EXPECT_EQ(item.request.judge(item.chunk), item.verdict) << item.chunk.path;
    }
}

} // namespace
} // namespace corvane::core
