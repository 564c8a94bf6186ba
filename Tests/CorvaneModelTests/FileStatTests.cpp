/*
 * Fixes how file locations, keys, times and stats are ordered, compared, hashed and written as
 * JSON. Paths and link targets compare by canonical equivalence, and hashing and ordering have to
 * agree with that, so that containers see one file once. The JSON tests pin the exact text written
 * as well as the input that decoders must refuse with DecodingError. Tests start from the shared
 * machine IDs and linkStat, and alter copies of their own.
 */
#include "model/FileLocation.h"
#include "model/FileStat.h"
#include "model/Json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unordered_set>

using namespace corvane;

namespace {

// The optional is dereferenced unchecked while the constants are initialised, so the text must be
// a valid ID. machineA must also sort before machineB, as the key ordering test relies on it.
const MachineID machineA = *MachineID::fromRawValue("0123456789ab");
const MachineID machineB = *MachineID::fromRawValue("abcdef012345");

// A regular file reached through a link: the kind is the target's, and the link shows only in
// symlinkTarget. Most numbers differ from each other, so fields swapped in the JSON would show up.
FileStat linkStat() {
    return FileStat(FileStat::Kind::regular, "../target", 42, 1024, {1700000000, 123456789}, 0644,
                    1, 501, 20, true);
}

} // namespace

TEST(FileTimeTest, OrdersBySecondsThenNanoseconds) {
    // Seconds decide first: 10 with 999999999 nanoseconds still comes before 11 with none.
    FileTime earlier{10, 999999999};
    FileTime later{11, 0};
    EXPECT_LT(earlier, later);
    EXPECT_GT(later, earlier);
    EXPECT_LT((FileTime{-1, 5}), (FileTime{0, 0}));

    FileTime a{10, 5};
    FileTime b{10, 6};
    EXPECT_NE(a, b);
    EXPECT_LT(a, b);
    EXPECT_LE(a, a);
    EXPECT_GE(b, a);
    // A difference in nanoseconds alone changes the stamp, so a rewrite within the same second
    // that keeps inode and size can still be noticed.
    EXPECT_NE((FileStamp{1, 2, a}), (FileStamp{1, 2, b}));
}

TEST(FileKeyTest, OrdersThisComputerFirstThenByMachineThenByPath) {
    // The machine outranks the path: "/zzz" on this computer, which has no machine ID, sorts
    // before "/b" on machineA.
    std::vector<FileKey> keys{
        {machineB, "/a"}, {machineA, "/z"},     {std::nullopt, "/zzz"},
        {machineA, "/b"}, {std::nullopt, "/a"},
    };
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<FileKey>{
                        {std::nullopt, "/a"},
                        {std::nullopt, "/zzz"},
                        {machineA, "/b"},
                        {machineA, "/z"},
                        {machineB, "/a"},
                    }));
    FileKey same{machineA, "/b"};
    // std::sort needs a strict ordering, in which no key is less than itself.
    EXPECT_FALSE(same < same);
    EXPECT_LE(same, same);
    EXPECT_EQ(same.location(), (FileLocation{machineA, "/b"}));
}

TEST(FileLocationTest, PathsCompareByCanonicalEquivalence) {
    FileLocation composed{std::nullopt, "/caf\u00e9"};
    FileLocation decomposed{std::nullopt, "/cafe\u0301"};
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(std::hash<FileLocation>{}(composed), std::hash<FileLocation>{}(decomposed));
    EXPECT_NE(composed, (FileLocation{machineA, "/caf\u00e9"}));
    // Canonical equivalence doesn't fold case, so the upper-case path is a different location.
    EXPECT_NE(composed, (FileLocation{std::nullopt, "/CAF\u00c9"}));

    FileKey keyComposed{machineA, "/caf\u00e9"};
    FileKey keyDecomposed{machineA, "/cafe\u0301"};
    EXPECT_EQ(keyComposed, keyDecomposed);
    // Neither key may be less than the other. Otherwise an ordered container would hold two
    // entries for keys that compare equal.
    EXPECT_FALSE(keyComposed < keyDecomposed || keyDecomposed < keyComposed);
    EXPECT_EQ(std::unordered_set<FileKey>({keyComposed, keyDecomposed}).size(), 1u);
}

TEST(FileLocationTest, JsonRoundTripsAndLeavesOutThisComputer) {
    FileLocation local{std::nullopt, "/home/me/a.txt"};
    // For this computer the machine key is left out, not written as null.
    EXPECT_EQ(json::dump(local.toJson()), R"({"path":"/home/me/a.txt"})");
    FileLocation readBack = FileLocation::fromJson(local.toJson());
    EXPECT_EQ(readBack, local);
    EXPECT_TRUE(readBack.isLocal());

    FileKey remote{machineA, "/srv/a"};
    EXPECT_EQ(json::dump(remote.toJson()), R"({"machine":"0123456789ab","path":"/srv/a"})");
    EXPECT_EQ(FileKey::fromJson(remote.toJson()), remote);
    // Reading is more lenient than writing: a null machine means this computer, and the unknown
    // key "x" is ignored.
    EXPECT_EQ(FileKey::fromJson(json::parse(R"({"machine":null,"path":"/a","x":1})")),
              (FileKey{std::nullopt, "/a"}));

    // In order: an ID with upper-case digits, an invalid ID with no path, a path that isn't text,
    // and an array in place of an object.
    for (const char *bad : {R"({"machine":"0123456789AB","path":"/a"})", R"({"machine":"x"})",
                            R"({"path":7})", R"([])"}) {
        EXPECT_THROW(FileLocation::fromJson(json::parse(bad)), DecodingError) << bad;
        EXPECT_THROW(FileKey::fromJson(json::parse(bad)), DecodingError) << bad;
    }
}

TEST(FileStatTest, SymlinkStampAndEquality) {
    FileStat stat = linkStat();
    EXPECT_TRUE(stat.isSymlink());
    EXPECT_EQ(stat.stamp(), (FileStamp{42, 1024, {1700000000, 123456789}}));

    // Having a target makes it a link, even if that target is empty. Only resetting the optional
    // makes it a plain file.
    FileStat emptyTarget = stat;
    emptyTarget.symlinkTarget = "";
    EXPECT_TRUE(emptyTarget.isSymlink());
    FileStat plain = stat;
    plain.symlinkTarget.reset();
    EXPECT_FALSE(plain.isSymlink());

    // The stamp is built from inode, size and modification time only, so a change of permission
    // alters the stat but not its stamp.
    FileStat readOnly = stat;
    readOnly.isWritable = false;
    EXPECT_NE(readOnly, stat);
    EXPECT_EQ(readOnly.stamp(), stat.stamp());

    for (const FileStat &other : {emptyTarget, plain}) {
        EXPECT_NE(other, stat);
    }
    FileStat decomposedTarget = stat;
    decomposedTarget.symlinkTarget = "cafe\u0301";
    FileStat composedTarget = stat;
    composedTarget.symlinkTarget = "caf\u00e9";
    EXPECT_EQ(decomposedTarget, composedTarget);
    EXPECT_EQ(std::hash<FileStat>{}(decomposedTarget), std::hash<FileStat>{}(composedTarget));
}

TEST(FileStatTest, JsonRoundTripsInFieldOrder) {
    FileStat stat = linkStat();
    // Comparing the dumped text pins the order of the keys too. The mode appears in decimal: octal
    // 0644 is 6*64 + 4*8 + 4 = 420.
    EXPECT_EQ(json::dump(stat.toJson()),
              R"({"kind":"regular","symlinkTarget":"../target","inode":42,"size":1024,)"
              R"("modified":{"seconds":1700000000,"nanoseconds":123456789},"mode":420,)"
              R"("linkCount":1,"uid":501,"gid":20,"isWritable":true})");
    EXPECT_EQ(FileStat::fromJson(stat.toJson()), stat);

    FileStat missing = stat;
    missing.kind = FileStat::Kind::missing;
    missing.symlinkTarget.reset();
    missing.isWritable = false;
    EXPECT_FALSE(missing.toJson().contains("symlinkTarget"));
    EXPECT_EQ(FileStat::fromJson(missing.toJson()), missing);

    FileStamp stamp = stat.stamp();
    EXPECT_EQ(FileStamp::fromJson(stamp.toJson()), stamp);
    EXPECT_EQ(fromRawValue<FileStat::Kind>("folder"), FileStat::Kind::folder);
    // Raw values match by exact case, so "Folder" gives nullopt instead of the folder kind.
    EXPECT_EQ(fromRawValue<FileStat::Kind>("Folder"), std::nullopt);
}

TEST(FileStatTest, RejectsMalformedJson) {
    struct Case {
        const char *key;
        Json value;
    };
    // Each case spoils one field of an otherwise valid object. 65536, 4294967296 and 2147483648
    // lie one past the largest unsigned 16-bit, unsigned 32-bit and signed 32-bit values, so they
    // must throw rather than wrap. The number 1 doesn't pass for a boolean, nor the text "1" for a
    // size.
    for (const Case &c : {
             Case{"kind", "Regular"},
             Case{"kind", "symlink"},
             Case{"inode", -1},
             Case{"size", "1"},
             Case{"mode", 65536},
             Case{"uid", 4294967296},
             Case{"gid", -1},
             Case{"isWritable", 1},
             Case{"modified", {{"seconds", 1}, {"nanoseconds", 2147483648}}},
             Case{"modified", {{"seconds", 1}}},
             Case{"linkCount", nullptr},
         }) {
        Json object = linkStat().toJson();
        object[c.key] = c.value;
        EXPECT_THROW(FileStat::fromJson(object), DecodingError) << c.key << " " << c.value.dump();
    }
    // A missing key is tested apart from the table because it has to be erased, not replaced.
    Json withoutSize = linkStat().toJson();
    withoutSize.erase("size");
    EXPECT_THROW(FileStat::fromJson(withoutSize), DecodingError);
}
