/*
 * Checks how a gzip stream that arrives in slices is unpacked. decode() takes the next slice and
 * returns the bytes it yields, isAtEnd() tells whether the input so far ends on a complete member,
 * and finish() throws if it doesn't. The decoder keeps its state between calls, so slices have to
 * be passed in order, and several members in a row give one joined output.
 */
#include "CorvaneCore/Remote/Scripts/GzipStreamDecoder.h"
#include "MirrorTestSupport.h"
#include "TestText.h"

#include <gtest/gtest.h>

namespace corvane::core {
namespace {

using corvane::testing::text;

using testing::gzipped;
using testing::joined;

TEST(GzipStreamDecoder, EmptySlicesChangeNothingAndANewDecoderIsNotComplete) {
    GzipStreamDecoder decoder;
    EXPECT_TRUE(decoder.decode(Bytes{}).empty());
    EXPECT_FALSE(decoder.isAtEnd());
    EXPECT_THROW(decoder.finish(), GzipStreamDecoder::Failure);

    // The same decoder goes on after finish() threw, so a failed finish() leaves it usable. Even
    // empty text packs to a member with header and trailer, which is why the decoder reaches the
    // end without giving a byte.
    const Bytes empty = gzipped("");
    EXPECT_TRUE(decoder.decode(empty).empty());
    EXPECT_TRUE(decoder.isAtEnd());
    EXPECT_NO_THROW(decoder.finish());
    EXPECT_TRUE(decoder.decode(Bytes{}).empty());
    EXPECT_TRUE(decoder.isAtEnd());
}

TEST(GzipStreamDecoder, AnySplitOfAMemberGivesTheSameBytes) {
    const std::string plain = "#fetch\t/a b\t0\t5\nhello#post\t/a b\t12\t5\n";
    const Bytes member = gzipped(plain);
    // Both ends are included: cut 0 makes the first slice empty and cut member.size() the second.
    // How many bytes each half yields is left open; only their sum is checked.
    for (std::size_t cut = 0; cut <= member.size(); ++cut) {
        GzipStreamDecoder decoder;
        std::string out = text(decoder.decode(Bytes(member.begin(), member.begin() + cut)));
        out += text(decoder.decode(Bytes(member.begin() + cut, member.end())));
        EXPECT_EQ(out, plain) << "cut at " << cut;
        EXPECT_NO_THROW(decoder.finish()) << "cut at " << cut;
    }
}

TEST(GzipStreamDecoder, MembersBackToBackJoinInOneSliceOrAcrossSlices) {
    const Bytes first = gzipped("one\n");
    const Bytes second = gzipped("two\n");
    GzipStreamDecoder together;
    EXPECT_EQ(text(together.decode(joined(first, second))), "one\ntwo\n");
    EXPECT_TRUE(together.isAtEnd());
    EXPECT_NO_THROW(together.finish());

    GzipStreamDecoder apart;
    EXPECT_EQ(text(apart.decode(first)), "one\n");
    EXPECT_TRUE(apart.isAtEnd());
    // Three bytes are less than the ten-byte gzip header, so nothing comes out, but a member has
    // begun and the decoder is no longer at its end.
    const Bytes head(second.begin(), second.begin() + 3);
    EXPECT_EQ(text(apart.decode(head)), "");
    EXPECT_FALSE(apart.isAtEnd());
    EXPECT_THROW(apart.finish(), GzipStreamDecoder::Failure);
    EXPECT_EQ(text(apart.decode(Bytes(second.begin() + 3, second.end()))), "two\n");
    EXPECT_NO_THROW(apart.finish());
}

TEST(GzipStreamDecoder, AStreamCutInItsTrailerGivesItsBytesButIsTruncated) {
    const Bytes member = gzipped("all of it");
    GzipStreamDecoder decoder;
    // The trailer has eight bytes, a checksum and then the length. Cutting four leaves the packed
    // data whole, so all the text comes out and only finish() can notice the loss.
    EXPECT_EQ(text(decoder.decode(Bytes(member.begin(), member.end() - 4))), "all of it");
    try {
        decoder.finish();
        FAIL() << "a stream without its trailer finished";
    } catch (const GzipStreamDecoder::Failure &failure) {
        EXPECT_EQ(failure, GzipStreamDecoder::Failure::truncated());
        EXPECT_STREQ(failure.what(), "the fetch's gzip stream was cut off");
    }
}

TEST(GzipStreamDecoder, DataThatIsNotGzipIsDamaged) {
    // In the second case a good member comes first. What follows is read as the header of another
    // member, so both cases fail with the same message.
    const std::vector<Bytes> cases = {
        bytes::fromText("this is not gzip at all\n"),
        joined(gzipped("fine"), bytes::fromText("garbage after a member")),
    };
    for (const Bytes &input : cases) {
        GzipStreamDecoder decoder;
        try {
            decoder.decode(input);
            FAIL() << "damaged data decoded";
        } catch (const GzipStreamDecoder::Failure &failure) {
            EXPECT_EQ(failure.kind(), GzipStreamDecoder::Failure::Kind::corrupt);
            EXPECT_EQ(std::string(failure.what()),
                      "the fetch's gzip stream is damaged: incorrect header check");
        }
    }
}

TEST(GzipStreamDecoder, OutputLargerThanItsBufferComesWholeFromOneCall) {
    // The 17 extra bytes make the output end in a partly filled buffer after three full ones. A
    // run of one letter packs very small, so a short input has to fill the buffer several times
    // within one call.
    const std::string plain(3 * GzipStreamDecoder::outputBufferSize + 17, 'z');
    const Bytes member = gzipped(plain);
    ASSERT_LT(member.size(), 10'000u);
    GzipStreamDecoder decoder;
    EXPECT_EQ(decoder.decode(member).size(), plain.size());
    EXPECT_NO_THROW(decoder.finish());
}

} // namespace
} // namespace corvane::core
