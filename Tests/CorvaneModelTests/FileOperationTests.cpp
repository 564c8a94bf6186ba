/*
 * Pins the equality, hashing and decoding rules of the model's value types for file work, from
 * save outcomes and folder listings to errors, copies and watch events. Most tests hand
 * expectAllDistinct a list of values that must all differ, then assert equality separately for
 * pairs that must match. Accented text appears in two Unicode spellings because names and paths
 * compare by canonical equivalence, not by bytes. The tests share only constants and the stat
 * helper, so they don't depend on running order.
 */
#include "ModelTestValues.h"
#include "ValueChecks.h"
#include "model/FileOperation.h"
#include "model/FolderListing.h"
#include "model/Json.h"
#include "model/ProjectFileError.h"
#include "model/ProjectFileEvent.h"
#include "model/SaveOutcome.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace corvane;

namespace {

using corvane::modeltest::remote;

// Varies only the kind, so two results differ in nothing else. No link target is passed: a test
// that needs a link sets symlinkTarget afterwards.
FileStat stat(FileStat::Kind kind) {
    return FileStat(kind, 7, 10, {1, 2}, 0755, 1, 501, 20, true);
}

using corvane::modeltest::expectAllDistinct;

} // namespace

TEST(SaveLossTest, SetOperationsOnTheRawBits) {
    SaveLoss both{SaveLoss::group, SaveLoss::attributes};
    // The two flags are disjoint and together make 3, so one holds the bit worth 1 and the other
    // the bit worth 2. A new flag needs a bit of its own.
    EXPECT_EQ(both.rawValue(), 3);
    EXPECT_TRUE(SaveLoss().isEmpty());
    EXPECT_EQ(SaveLoss().rawValue(), 0);
    EXPECT_TRUE(both.contains(SaveLoss::group));
    EXPECT_FALSE(SaveLoss::group.contains(SaveLoss::attributes));
    EXPECT_TRUE(SaveLoss::group.isSubset(both));
    EXPECT_FALSE(both.isSubset(SaveLoss::group));
    EXPECT_TRUE(SaveLoss::group.isDisjoint(SaveLoss::attributes));
    EXPECT_EQ(both.subtracting(SaveLoss::group), SaveLoss::attributes);
    EXPECT_EQ(both & SaveLoss::attributes, SaveLoss::attributes);
    EXPECT_EQ(SaveLoss::group | SaveLoss::attributes, both);

    SaveLoss loss;
    loss.insert(SaveLoss::attributes);
    // Removing a flag that was never inserted must leave the rest of the set as it was.
    loss.remove(SaveLoss::group);
    EXPECT_EQ(loss, SaveLoss::attributes);

    // The set is written as a bare number, so the bit given to a flag is part of the JSON format.
    EXPECT_EQ(json::dump(both.toJson()), "3");
    EXPECT_EQ(SaveLoss::fromJson(both.toJson()), both);
    // Out-of-range numbers have to throw instead of being narrowed. Cut to eight bits, 256 would
    // become 0, an empty set that reports no loss, and -1 would turn on every bit. Numeric text
    // and null are refused too.
    for (const Json &bad : {Json(256), Json(-1), Json("3"), Json(nullptr)}) {
        EXPECT_THROW(SaveLoss::fromJson(bad), DecodingError) << bad.dump();
    }
}

TEST(SaveOutcomeTest, ExpectationsTellNoFileFromAnEmptyFile) {
    // nullopt stands for no file and empty Bytes for a file of length zero. If they compared
    // equal, an empty file would pass for an absent one.
    expectAllDistinct(std::vector<SaveExpectation>{
        SaveExpectation::contents(std::nullopt),
        SaveExpectation::contents(Bytes{}),
        SaveExpectation::contents(Bytes{'a'}),
    });
    EXPECT_EQ(SaveExpectation::contents(Bytes{'a', 'b'}),
              SaveExpectation::contents(Bytes{'a', 'b'}));
}

TEST(SaveOutcomeTest, OutcomesCompareCaseAndPayload) {
    // Covers each case with different payloads, including the nullopt and empty contents that must
    // stay apart inside changedOnDisk.
    expectAllDistinct(std::vector<SaveOutcome>{
        SaveOutcome::saved({}),
        SaveOutcome::saved(SaveLoss::group),
        SaveOutcome::saved({SaveLoss::group, SaveLoss::attributes}),
        SaveOutcome::changedOnDisk(std::nullopt),
        SaveOutcome::changedOnDisk(Bytes{}),
        SaveOutcome::changedOnDisk(Bytes{'x'}),
        SaveOutcome::splitsHardLink(2),
        SaveOutcome::splitsHardLink(3),
        SaveOutcome::asksAboutACL(),
        SaveOutcome::unknown(),
    });
    EXPECT_EQ(SaveOutcome::changedOnDisk(std::nullopt), SaveOutcome::changedOnDisk(std::nullopt));
    // A save that lost nothing gives a present but empty set, while an outcome that isn't a save
    // gives nullopt. Callers have to tell these two apart before dereferencing.
    EXPECT_TRUE(SaveOutcome::saved({}).lost()->isEmpty());
    EXPECT_EQ(SaveOutcome::splitsHardLink(2).linkCount(), 2);
    EXPECT_EQ(SaveOutcome::unknown().lost(), std::nullopt);
    EXPECT_EQ(SaveOutcome::changedOnDisk(Bytes{'x'}).current(), Bytes{'x'});
}

TEST(FolderListingTest, EntriesCountLinksToFoldersAsFolders) {
    // The stat's kind describes what the link leads to, while symlinkTarget records that it is a
    // link. So this entry counts as a folder although it is a link.
    FolderListing::Entry linkToFolder{"docs", "/p/docs", "/data/docs", stat(FileStat::Kind::folder),
                                      false};
    linkToFolder.stat.symlinkTarget = "/data/docs";
    // A link whose target is gone has kind missing and no resolvedPath, but keeps its
    // symlinkTarget. It must not count as a folder.
    FolderListing::Entry brokenLink{"old", "/p/old", std::nullopt, stat(FileStat::Kind::missing),
                                    false};
    brokenLink.stat.symlinkTarget = "/gone";
    FolderListing::Entry file{".env", "/p/.env", "/p/.env", stat(FileStat::Kind::regular), true};

    EXPECT_TRUE(linkToFolder.isFolder());
    EXPECT_FALSE(brokenLink.isFolder());
    EXPECT_FALSE(brokenLink.resolvedPath);
    EXPECT_FALSE(file.isFolder());
    EXPECT_EQ(file.id(), "/p/.env");

    // The first spelling is "e" plus a combining accent, six bytes in UTF-8, and the second a
    // single accented letter, five bytes. The entries must be equal all the same, and equal values
    // must hash alike or an unordered container would keep both.
    FolderListing::Entry decomposed = file;
    decomposed.name = "cafe\u0301";
    FolderListing::Entry composed = file;
    composed.name = "caf\u00e9";
    EXPECT_EQ(decomposed, composed);
    EXPECT_EQ(std::hash<FolderListing::Entry>{}(decomposed),
              std::hash<FolderListing::Entry>{}(composed));

    FolderListing listing{{linkToFolder, brokenLink, file}, 0, true, true};
    FolderListing noticed = listing;
    // The listing is built without a notice, and setting an empty one must already make it
    // unequal.
    noticed.notice = "";
    FolderListing reordered = listing;
    // Entry order is part of a listing's value, so the same entries in another order make a
    // different listing.
    std::swap(reordered.entries[0], reordered.entries[1]);
    FolderListing hiddenFlipped = listing;
    hiddenFlipped.entries[2].isHidden = false;
    expectAllDistinct(std::vector<FolderListing>{listing, noticed, reordered, hiddenFlipped});
    EXPECT_EQ(FolderListing::limit, 20000);
}

TEST(FileReadingTest, ComparesStatBytesAndWholeness) {
    FileReading whole{stat(FileStat::Kind::regular), Bytes{'a', 'b'}, true};
    // Same stat and same bytes: only the flag tells a complete reading from one that was cut
    // short.
    FileReading cut = whole;
    cut.isWhole = false;
    FileReading other = whole;
    other.data = Bytes{'a', 'c'};
    expectAllDistinct(std::vector<FileReading>{whole, cut, other});
    EXPECT_EQ(FileReading::peekLength, 8000);
    // A single zero byte is content, so it must not compare equal to having read nothing.
    EXPECT_NE((FilePeek{stat(FileStat::Kind::regular), {}}),
              (FilePeek{stat(FileStat::Kind::regular), Bytes{0}}));
}

TEST(ProjectFileErrorTest, CasesAndPayloadsAreDistinct) {
    // The same text recurs under denied, failed and readOnlyFileSystem, which shows that the case
    // counts as well as the message. The two unreachable errors differ only in their machine.
    expectAllDistinct(std::vector<ProjectFileError>{
        ProjectFileError::machineNotConnected(remote),
        ProjectFileError::machineUnreachable(remote),
        ProjectFileError::machineUnreachable(*MachineID::fromRawValue("abcdefabcdef")),
        ProjectFileError::denied("Permission denied"),
        ProjectFileError::denied("Operation not permitted"),
        ProjectFileError::failed("Permission denied"),
        ProjectFileError::readOnlyFileSystem("Permission denied"),
        ProjectFileError::notRegular(),
        ProjectFileError::protected_(),
        ProjectFileError::exists(),
        ProjectFileError::corrupt(),
        ProjectFileError::tooManyChannels(),
    });
    // Each accessor gives its payload for a case that carries one. A case without text, such as
    // exists, gives nullopt rather than an empty string.
    EXPECT_EQ(ProjectFileError::denied("x").text(), "x");
    EXPECT_EQ(ProjectFileError::exists().text(), std::nullopt);
    EXPECT_EQ(ProjectFileError::machineNotConnected(remote).machine(), remote);

    // The failure has to carry both the removal and the cause through the throw, so that a handler
    // can read what was replaced as well as why the copy failed.
    try {
        throw FileCopyFailure({FileRemoval::Kind::trashed, "/p/a"}, ProjectFileError::corrupt());
    } catch (const FileCopyFailure &failure) {
        EXPECT_EQ(failure.replaced, (FileRemoval{FileRemoval::Kind::trashed, "/p/a"}));
        EXPECT_EQ(failure.error, ProjectFileError::corrupt());
    }
    try {
        throw ProjectFileError::failed("no space left");
    } catch (const std::exception &error) {
        EXPECT_NE(std::string(error.what()).find("no space left"), std::string::npos);
    }
}

TEST(FileOperationTest, ValuesCompareAllFields) {
    // One path with nothing replaced, with a trashed file and with a deleted file gives three
    // different results.
    expectAllDistinct(std::vector<FileCopy>{
        {"/p/a", std::nullopt},
        {"/p/a", FileRemoval{FileRemoval::Kind::trashed, "/p/a"}},
        {"/p/a", FileRemoval{FileRemoval::Kind::deleted, "/p/a"}},
        {"/p/b", std::nullopt},
    });
    // Swapping the two paths gives the opposite move, so the fields must be compared in position.
    expectAllDistinct(std::vector<FileMove>{{"/a", "/b"}, {"/b", "/a"}, {"/a", "/c"}});
    expectAllDistinct(std::vector<FileCopyProgress>{{1, 10}, {2, 10}, {1, 11}});
    EXPECT_EQ((FileMove{"/caf\u00e9", "/b"}), (FileMove{"/cafe\u0301", "/b"}));
    // The lookup goes by hash first, so the other spelling is found only if the hash, and not just
    // equality, treats both forms as one path.
    std::unordered_set<FileRemoval> removals{{FileRemoval::Kind::deleted, "/caf\u00e9"}};
    EXPECT_TRUE(removals.contains({FileRemoval::Kind::deleted, "/cafe\u0301"}));
}

TEST(ProjectFileEventTest, ChangesCompareInOrderAndByEveryField) {
    Date at = date::fromSecondsSince1970(1700000000);
    ProjectFileChange change{"/p/a", at, FileChangeFlags::mustRescan};
    // One microsecond is enough to make two changes differ, so times must not be rounded when
    // compared.
    ProjectFileChange later{"/p/a", at + std::chrono::microseconds(1), FileChangeFlags::mustRescan};
    ProjectFileChange plain{"/p/a", at, {}};
    ProjectFileChange other{"/p/b", at, FileChangeFlags::mustRescan};
    expectAllDistinct(std::vector<ProjectFileChange>{change, later, plain, other});
    EXPECT_EQ((ProjectFileChange{"/caf\u00e9", at, {}}),
              (ProjectFileChange{"/cafe\u0301", at, {}}));

    // The order of changes within a batch counts, so the same two changes reversed make another
    // event.
    expectAllDistinct(std::vector<ProjectFileEvent>{
        ProjectFileEvent::changes({change, other}),
        ProjectFileEvent::changes({other, change}),
        ProjectFileEvent::changes({}),
        ProjectFileEvent::startFailed("no watch"),
        ProjectFileEvent::startFailed("other"),
    });
    EXPECT_EQ(ProjectFileEvent::startFailed("caf\u00e9"),
              ProjectFileEvent::startFailed("cafe\u0301"));
}
