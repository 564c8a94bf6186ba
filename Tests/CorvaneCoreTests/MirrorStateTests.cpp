/*
 * Checks how remote paths become names of local copies, how the mirror's state is written and read
 * as JSON, and how loading reconciles that state with the files on disk. The state file lies in
 * the machine's folder and the copies in "mirror" below it. Loading trusts neither side alone: a
 * copy is kept only if the disk can still supply the recorded bytes, and files that no entry
 * claims are swept. The state-file tests write copies first, save the state, and then load it to
 * see what survived.
 */
#include "CorvaneCore/Remote/Mirror/MirrorFiles.h"
#include "CorvaneCore/Remote/Mirror/MirrorState.h"
#include "CorvaneCore/Remote/Mirror/MirrorStateFile.h"
#include "CorvaneCore/Remote/Scripts/MirrorPath.h"
#include "CorvaneCore/System/SystemError.h"
#include "FilesFixture.h"
#include "model/Json.h"
#include "model/Uuid.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace corvane::core {
namespace {

using Strings = std::vector<std::string>;

TEST(MirrorPath, CanonicalComponentsRelativePathsAndCopyNames) {
    // ".." removes the name before it: a and b are collected, b is dropped again, and c follows.
    // Empty and "." parts vanish.
    EXPECT_EQ(MirrorPath::components("/a/./b//../c/"), (Strings{"a", "c"}));
    // With nothing left to remove, ".." is ignored, so a path cannot climb above the top.
    EXPECT_EQ(MirrorPath::components("../../a"), (Strings{"a"}));
    EXPECT_EQ(MirrorPath::components("/"), Strings{});
    EXPECT_EQ(MirrorPath::canonical("/home/u//b/../a"), "/home/u/a");

    EXPECT_EQ(MirrorPath::relative("/r/a/b", "/r"), (Strings{"a", "b"}));
    // An empty list means the root itself, while nullopt means outside the root; callers must keep
    // the two apart.
    EXPECT_EQ(MirrorPath::relative("/r", "/r"), Strings{});
    // Whole names are compared, so "/rx" does not count as being under "/r".
    EXPECT_EQ(MirrorPath::relative("/rx/a", "/r"), std::nullopt);
    EXPECT_EQ(MirrorPath::relative("/x/y", "/"), (Strings{"x", "y"}));

    // The first part is 16 characters derived from the parent folder, the second the unchanged
    // file name. Files of one remote folder therefore share a local folder, as the "it's ü.jsonl"
    // case shows.
    EXPECT_EQ(MirrorPath::copyName("/home/me/notes/day.jsonl"), "f8ebe5589671474b/day.jsonl");
    EXPECT_EQ(MirrorPath::copyName("/home/me//notes/./day.jsonl"), "f8ebe5589671474b/day.jsonl");
    // Letter case counts, so folders differing only in case get separate copies.
    EXPECT_NE(MirrorPath::copyName("/home/Me/x").substr(0, 16),
              MirrorPath::copyName("/home/me/x").substr(0, 16));
    EXPECT_EQ(MirrorPath::copyName("/home/me/notes/it's ü.jsonl"), "f8ebe5589671474b/it's ü.jsonl");
    // A remote path can never name a copy outside its folder.
    EXPECT_EQ(MirrorPath::copyName("/a/../../../etc/passwd").find(".."), std::string::npos);
}

MirrorState sampleState() {
    MirrorState state = MirrorState::fresh("0123456789ab");
    state.hasCompleteListing = true;
    state.roots = {{"claude", "/h/.claude", {{"projects", 2, "*.jsonl", "appendOnly"}}}};
    state.retiredRoots = {{"codex", "/h/.codex", {}}};
    state.executables["/usr/bin/claude"] = {12, 3400, 1.5};
    // Filled by position, so the values must follow the order of Entry's fields. Together with the
    // small entry below, each optional part is set at least once, and the round trip covers them
    // all.
    MirrorState::Entry entry{
        "whole",
        MirrorState::Stat{9, 20, 100.25},
        MirrorState::Copy{20, 9, 101.0, 55, 100.75},
        MirrorState::Incoming{Uuid::random().lowercaseText() + ".part", 9, 4, 100.25},
        std::nullopt,
        true,
        false,
        2};
    state.files["/h/.claude/projects/p/a.jsonl"] = entry;
    state.files["/h/.claude/settings.json"] = {"small", std::nullopt, std::nullopt, std::nullopt,
                                               "{}",    false,        true,         0};
    state.deniedFolders = {"/h/.claude/locked"};
    state.existingFolders = {"/h/.claude/projects"};
    return state;
}

TEST(MirrorState, ReadsBackWhatItWroteExceptTheLoadFlag) {
    MirrorState state = sampleState();
    state.listedSinceLoad = true;
    // Goes through text, not just a Json object, so writing and parsing the numbers is covered
    // too. The fractions used, such as 100.25, have an exact binary form and can be compared for
    // equality.
    const MirrorState back = MirrorState::fromJson(Json::parse(state.toJson().dump()));
    EXPECT_EQ(back.version, 1);
    EXPECT_EQ(back.machine, state.machine);
    EXPECT_EQ(back.hasCompleteListing, true);
    EXPECT_EQ(back.roots, state.roots);
    EXPECT_EQ(back.retiredRoots, state.retiredRoots);
    EXPECT_EQ(back.executables, state.executables);
    EXPECT_EQ(back.files, state.files);
    EXPECT_EQ(back.deniedFolders, state.deniedFolders);
    EXPECT_EQ(back.existingFolders, state.existingFolders);
    // The flag tells of this run only: it is true before saving and must be false after reading,
    // because a loaded state has not been confirmed by a new listing.
    EXPECT_FALSE(back.listedSinceLoad);
}

TEST(MirrorState, RequiredKeysAndTypesDecideWhetherAFileReads) {
    const Json good = sampleState().toJson();
    const std::string entry = "/h/.claude/projects/p/a.jsonl";
    // Optional keys may be missing and unknown keys are ignored, but a missing required key, a
    // wrong type, a fraction in an integer or a negative inode makes the whole state unreadable.
    // Since unknown keys pass, the last case also shows that "isFirstSyncDone" is a key the reader
    // knows.
    const struct {
        const char *what;
        std::function<void(Json &)> change;
        bool reads;
    } cases[] = {
        {"no optional sets",
         [](Json &j) {
             j.erase("deniedFolders");
             j.erase("existingFolders");
             j.erase("retiredRoots");
         },
         true},
        {"no files", [](Json &j) { j.erase("files"); }, false},
        {"entry without failures", [&](Json &j) { j["files"][entry].erase("failures"); }, false},
        {"entry without optionals",
         [&](Json &j) {
             auto &e = j["files"][entry];
             e.erase("listed");
             e.erase("copy");
             e.erase("incoming");
         },
         true},
        {"copy without remoteModified",
         [&](Json &j) { j["files"][entry]["copy"].erase("remoteModified"); }, true},
        {"fractional integer", [&](Json &j) { j["files"][entry]["failures"] = 1.5; }, false},
        {"negative inode", [&](Json &j) { j["files"][entry]["listed"]["inode"] = -1; }, false},
        {"unknown key", [](Json &j) { j["later"] = 3; }, true},
        {"string for a flag", [](Json &j) { j["isFirstSyncDone"] = "no"; }, false},
    };
    for (const auto &item : cases) {
        // Each case changes its own copy, so no change carries over to the next.
        Json json = good;
        item.change(json);
        bool reads = true;
        // Only invalid_argument counts as a refusal; another exception type would fail the test.
        try {
            MirrorState::fromJson(json);
        } catch (const std::invalid_argument &) {
            reads = false;
        }
        EXPECT_EQ(reads, item.reads) << item.what;
    }
}

// Sets only the parts a case needs; the remaining fields keep Entry's defaults.
MirrorState::Entry entry(std::string kind, std::optional<MirrorState::Stat> listed = {},
                         std::optional<MirrorState::Copy> copy = {},
                         std::optional<MirrorState::Incoming> incoming = {},
                         std::optional<std::string> small = {}) {
    MirrorState::Entry value;
    value.kind = std::move(kind);
    value.listed = listed;
    value.copy = copy;
    value.incoming = std::move(incoming);
    value.small = std::move(small);
    return value;
}

TEST(MirrorState, CaughtUpByKind) {
    // Inode 9, 20 bytes, modified at 100. The cases vary the copy, or the listing, against these
    // values.
    const MirrorState::Stat listed{9, 20, 100.0};
    // modified is the date of the copy itself, remote the date the machine gave; remote may be
    // missing.
    auto copy = [](std::int64_t bytes, std::uint64_t inode, double modified,
                   std::optional<double> remote) {
        return MirrorState::Copy{bytes, inode, modified, 1, remote};
    };
    // Whole files compare remote dates by the second: 100.9 and 100.0 agree, 100.9 and 101.0 do
    // not. A missing remote date is replaced by the copy's own, here 100.4. Append-only files go
    // by size and inode, so a date of 0 does no harm. The unknown kind has matching size and inode
    // but falls in second 101, so it fails by the rule for whole files.
    const struct {
        const char *what;
        MirrorState::Entry entry;
        bool caughtUp;
    } cases[] = {
        {"whole, same second", entry("whole", listed, copy(20, 9, 5, 100.9)), true},
        {"whole, next second",
         entry("whole", MirrorState::Stat{9, 20, 101.0}, copy(20, 9, 5, 100.9)), false},
        {"whole, own time stands in", entry("whole", listed, copy(20, 9, 100.4, std::nullopt)),
         true},
        {"append, fewer bytes", entry("appendOnly", listed, copy(19, 9, 0, std::nullopt)), false},
        {"append, other inode", entry("appendOnly", listed, copy(20, 8, 0, std::nullopt)), false},
        {"append, caught up", entry("appendOnly", listed, copy(20, 9, 0, std::nullopt)), true},
        {"small without listing", entry("small", std::nullopt, std::nullopt, std::nullopt, "x"),
         true},
        {"append without listing", entry("appendOnly", std::nullopt, copy(20, 9, 0, std::nullopt)),
         false},
        {"unknown kind is whole", entry("odd", listed, copy(20, 9, 5, 101.2)), false},
    };
    for (const auto &item : cases) {
        EXPECT_EQ(item.entry.isCaughtUp(), item.caughtUp) << item.what;
    }
}

TEST(MirrorState, DeniedAndRetiredPaths) {
    MirrorState state = MirrorState::fresh("m");
    state.deniedFolders = {"/r/a"};
    // A denied folder covers itself and everything below it, but not "/r/ab", which merely begins
    // with the same letters.
    EXPECT_TRUE(state.isDenied("/r/a"));
    EXPECT_TRUE(state.isDenied("/r/a/b"));
    EXPECT_FALSE(state.isDenied("/r/ab"));
    // The live root "/r/x" lies inside the retired "/r". The live one wins for its own files, and
    // the rest of "/r" stays retired.
    state.retiredRoots = {{"codex", "/r", {}}};
    state.roots = {{"claude", "/r/x", {}}};
    EXPECT_FALSE(state.isRetired("/r/x/f"));
    EXPECT_TRUE(state.isRetired("/r/y/f"));
    EXPECT_FALSE(state.isRetired("/s/f"));
}

// Supplies a machine folder inside the test's own folder, with helpers that write copies where the
// mirror expects them.
class MirrorStateFileTest : public testing::FilesTest {
protected:
    std::string machine = "0123456789ab";
    std::filesystem::path folder() const { return at("machine"); }
    std::filesystem::path copies() const { return at("machine/mirror"); }

    // Gives the inode the disk really assigned, for entries that must describe an existing file.
    std::uint64_t inodeOf(const std::filesystem::path &path) const {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0);
        return status.st_ino;
    }

    // Writes a copy of the remote path with the text and gives its entry.
    MirrorState::Entry copyEntry(const std::string &remote, const std::string &text) const {
        const auto file = copies() / MirrorPath::copyName(remote);
        // Offset 0 and the final true create the file if it is missing; with false the file must
        // already exist.
        MirrorFiles::write(bytes::fromText(text), file, 0, true);
        // The listed inode, 7, belongs to the remote file, while inodeOf(file) identifies the
        // local copy; an entry keeps both.
        return entry("appendOnly", MirrorState::Stat{7, static_cast<std::int64_t>(text.size()), 1},
                     MirrorState::Copy{static_cast<std::int64_t>(text.size()), 7, 1, inodeOf(file),
                                       std::nullopt});
    }
};

TEST_F(MirrorStateFileTest, LoadChecksEveryCopyAndSweepsTheRest) {
    MirrorState state = MirrorState::fresh(machine);
    state.files["/r/long"] = copyEntry("/r/long", "0123456789");
    state.files["/r/short"] = copyEntry("/r/short", "0123456789");
    state.files["/r/kept"] = copyEntry("/r/kept", "abc");
    state.files["/r/small"] = entry("small", std::nullopt, std::nullopt, std::nullopt, "{}");
    // The long copy grew since the save, the short one lost a byte.
    MirrorFiles::write(bytes::fromText("0123456789+more+more"),
                       copies() / MirrorPath::copyName("/r/long"), 0, false);
    // Writing nothing at offset 9 cuts the 10-byte file to 9 bytes.
    MirrorFiles::write({}, copies() / MirrorPath::copyName("/r/short"), 9, false);
    // No entry claims this file, the empty folder or the part file, so loading should remove all
    // three.
    MirrorFiles::write(bytes::fromText("stray"), copies() / "0000000000000000/stray", 0, true);
    std::filesystem::create_directories(copies() / "empty-folder");
    MirrorFiles::write(bytes::fromText("half"), copies() / "0000000000000001/.x.part", 0, true);
    // Saved after the files were changed, but the state still records 10 bytes for both copies;
    // that difference is what loading has to settle.
    MirrorStateFile::save(state, folder());

    const MirrorState loaded = MirrorStateFile::load(machine, folder(), copies());
    // The surplus can be cut off, leaving the 10 recorded bytes, so the copy stays usable.
    ASSERT_TRUE(loaded.files.at("/r/long").copy.has_value());
    EXPECT_EQ(std::filesystem::file_size(copies() / MirrorPath::copyName("/r/long")), 10u);
    // A lost byte cannot be restored, so the copy is forgotten and its file deleted. The entry
    // itself remains, or at() would throw.
    EXPECT_FALSE(loaded.files.at("/r/short").copy.has_value());
    EXPECT_FALSE(std::filesystem::exists(copies() / MirrorPath::copyName("/r/short")));
    EXPECT_EQ(loaded.files.at("/r/kept"), state.files.at("/r/kept"));
    // The text of a small file does not survive loading, although its entry does.
    EXPECT_FALSE(loaded.files.at("/r/small").small.has_value());
    // The folders go as well, not only the files that were in them.
    EXPECT_FALSE(std::filesystem::exists(copies() / "0000000000000000"));
    EXPECT_FALSE(std::filesystem::exists(copies() / "empty-folder"));
    EXPECT_FALSE(std::filesystem::exists(copies() / "0000000000000001"));
}

TEST_F(MirrorStateFileTest, AForeignOrUnreadableStateThrowsTheCopiesAway) {
    // Three states that cannot be used: one of another machine, one that does not parse, and one
    // with a version other than 1.
    const std::vector<std::string> files = {
        [] {
            auto j = sampleState().toJson();
            j["machine"] = "ba9876543210";
            return j.dump();
        }(),
        "{ not json",
        [] {
            auto j = MirrorState::fresh("0123456789ab").toJson();
            j["version"] = 2;
            return j.dump();
        }(),
    };
    for (const std::string &text : files) {
        // Written anew for each state because every load removes the whole copies folder.
        MirrorFiles::write(bytes::fromText("old"), copies() / "0000000000000000/x", 0, true);
        MirrorFiles::write(bytes::fromText(text), folder() / "mirror-state.json", 0, true);
        const MirrorState loaded = MirrorStateFile::load(machine, folder(), copies());
        EXPECT_TRUE(loaded.files.empty());
        EXPECT_EQ(loaded.machine, machine);
        EXPECT_FALSE(std::filesystem::exists(copies()));
    }
    // No state file at all is not an error either; it gives an empty state.
    EXPECT_TRUE(MirrorStateFile::load(machine, at("nothing"), at("nothing/mirror")).files.empty());
}

TEST_F(MirrorStateFileTest, ADamagedPartNameCannotCutAFileOutsideItsFolder) {
    // The text is 23 bytes long, which the size check after loading relies on.
    const std::string victim = write("outside/precious.txt", "keep every byte of this");
    const std::string goodName = Uuid::random().lowercaseText() + ".part";
    // Holds 10 bytes while its entry below records 4, so loading has a reason to cut it.
    MirrorFiles::write(bytes::fromText("0123456789"), copies() / ".incoming" / goodName, 0, true);
    MirrorState state = MirrorState::fresh(machine);
    // None of these is a plain UUID followed by ".part", the only form here that loading accepts,
    // even though the last one begins like it.
    const std::vector<std::string> badNames = {
        "../../outside/precious.txt",
        "../../../" + root + "/outside/precious.txt",
        "precious.txt",
        Uuid::random().lowercaseText() + ".part/../../../outside/precious.txt",
    };
    for (std::size_t index = 0; index < badNames.size(); ++index) {
        // Each claims 2 bytes, so following a name to the outside file would show as a size of 2
        // instead of 23.
        state.files["/r/bad" + std::to_string(index)] = entry(
            "whole", std::nullopt, std::nullopt, MirrorState::Incoming{badNames[index], 1, 2, 0});
    }
    state.files["/r/good"] =
        entry("whole", std::nullopt, std::nullopt, MirrorState::Incoming{goodName, 1, 4, 0});
    MirrorStateFile::save(state, folder());

    const MirrorState loaded = MirrorStateFile::load(machine, folder(), copies());
    EXPECT_EQ(std::filesystem::file_size(victim), 23u);
    for (std::size_t index = 0; index < badNames.size(); ++index) {
        // Only the unfinished transfer is dropped; the file's entry stays in the state.
        EXPECT_FALSE(loaded.files.at("/r/bad" + std::to_string(index)).incoming.has_value());
    }
    ASSERT_TRUE(loaded.files.at("/r/good").incoming.has_value());
    // The accepted part is cut to its recorded length, so that a transfer could go on from byte 4.
    EXPECT_EQ(std::filesystem::file_size(copies() / ".incoming" / goodName), 4u);
}

TEST_F(MirrorStateFileTest, WritesCutAtTheirOffset) {
    const std::filesystem::path file = write("f", std::string(150, 'a'));
    // The 20 bytes go in at offset 100 and the file ends right after them: 100 + 20 = 120, and the
    // last 30 of the old 150 bytes are gone.
    MirrorFiles::write(bytes::fromText(std::string(20, 'b')), file, 100, false);
    EXPECT_EQ(std::filesystem::file_size(file), 120u);
    try {
        // Without permission to create, a missing file fails at the open step, and the error names
        // that operation.
        MirrorFiles::write(bytes::fromText("x"), at("missing"), 0, false);
        FAIL();
    } catch (const SystemError &error) {
        EXPECT_EQ(error.operation(), "open");
    }
}

} // namespace
} // namespace corvane::core
