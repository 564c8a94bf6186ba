/*
 * Splits paths purely as text and checks two readings: the names as written, and the names left
 * once "." and ".." are worked out.
 */
#include "model/PathPieces.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

using Pieces = std::vector<std::string_view>;

TEST(PathPieces, ReadsNamesBetweenSlashesAsText) {
    struct Case {
        std::string_view path;
        Pieces nonEmpty;
        Pieces resolved;
    };
    // In "/a/../../b/.." the first ".." removes "a", the second has nothing to remove and
    // vanishes, and the last removes "b".
    const Case cases[] = {
        {"", {}, {}},
        {"/", {}, {}},
        {"/a//b/", {"a", "b"}, {"a", "b"}},
        {"a/./b", {"a", ".", "b"}, {"a", "b"}},
        {"/a/b/../c", {"a", "b", "..", "c"}, {"a", "c"}},
        {"/../a", {"..", "a"}, {"a"}},
        {"/a/../../b/..", {"a", "..", "..", "b", ".."}, {}},
        {"...", {"..."}, {"..."}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(pathpieces::nonEmpty(c.path), c.nonEmpty) << c.path;
        EXPECT_EQ(pathpieces::resolved(c.path), c.resolved) << c.path;
    }
}

} // namespace
