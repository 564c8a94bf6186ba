/*
 * Checks that a text fed to Sha256Stream in pieces gives the digest sha256Hex gives for the whole,
 * and that reading the digest ends the stream. Two known digests anchor the comparison, since both
 * ways could otherwise agree on a wrong result.
 */
#include "model/Sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

// The digest of the text "abc" and of nothing, as published for SHA-256.
constexpr const char *abcDigest =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr const char *emptyDigest =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

TEST(Sha256Stream, APieceByPieceDigestIsTheDigestOfTheWhole) {
    std::string large;
    for (int i = 0; i < 300'000; ++i)
        large.push_back(static_cast<char>(i * 7 % 256));
    struct Case {
        std::string text;
        std::vector<std::size_t> cuts;
    };
    // Cuts are ascending offsets, and a repeated one adds an empty piece: 0, 1, 1, 3 on abc adds
    // nothing, a, nothing, bc and then an empty rest. In the large text 64 and 65 fall on and just
    // past a 64-byte SHA-256 block.
    for (const Case &c : std::vector<Case>{{"abc", {}},
                                           {"abc", {0, 1, 1, 3}},
                                           {"", {0}},
                                           {large, {1, 64, 65, 131'072, 299'999}}}) {
        Sha256Stream stream;
        std::size_t from = 0;
        for (std::size_t cut : c.cuts) {
            stream.add(std::string_view(c.text).substr(from, cut - from));
            from = cut;
        }
        stream.add(std::string_view(c.text).substr(from));
        EXPECT_EQ(stream.hex(), sha256Hex(c.text)) << c.text.size() << " bytes";
    }
    EXPECT_EQ(sha256Hex("abc"), abcDigest);
    EXPECT_EQ(sha256Hex(""), emptyDigest);
}

TEST(Sha256Stream, AFinishedDigestTakesNothingMore) {
    Sha256Stream stream;
    stream.add("abc");
    EXPECT_EQ(stream.hex(), abcDigest);
    EXPECT_THROW(stream.add("d"), std::logic_error);
    EXPECT_THROW(stream.hex(), std::logic_error);
}

} // namespace
} // namespace corvane
