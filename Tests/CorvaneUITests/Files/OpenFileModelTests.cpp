/*
 * Drives OpenFileModel through project listings and queries and checks the rows, selection and
 * notice it ends with. The fixture pairs the model with two fake file systems, one for this
 * computer and one for another machine. Its load() and type() wait for the background work, so a
 * test can check the result straight after them. Tests of what happens in between call the model
 * directly instead, holding a listing or sending several queries before they settle.
 */
#include "Files/FileServicesFixture.h"
#include "Support/FakeProjectFileSystem.h"

#include "CorvaneUI/Files/Finders/OpenFileModel.h"
#include "model/StringWarnings.h"

#include <gtest/gtest.h>

namespace corvane::ui::testing {
namespace {

using corvane::testing::FakeProjectFileSystem;

using OpenFileResult = OpenFileModel::Result;

std::vector<std::string> openFilePaths(const std::vector<OpenFileResult> &results) {
    std::vector<std::string> shown;
    for (const OpenFileResult &result : results)
        shown.push_back(result.path);
    return shown;
}

struct OpenFileFixture : FileServicesFixture {
    OpenFileModel model{&background};
    std::shared_ptr<FakeProjectFileSystem> files = std::make_shared<FakeProjectFileSystem>();
    // Declared before remote, whose initializer reads it: members are initialised in the order of
    // their declaration.
    MachineID machine = MachineID::fromRawValue("0123456789ab").value();
    std::shared_ptr<FakeProjectFileSystem> remote =
        std::make_shared<FakeProjectFileSystem>(machine);

    void load(const FileLocation &at, std::vector<std::string> unsaved = {},
              std::vector<std::string> recent = {}) {
        // The location's machine decides both the file system and the name: a remote one comes
        // with "Lab", which notices then use, a local one with no name.
        const bool onMachine = at.machine.has_value();
        model.load(at, onMachine ? remote : files, false, std::move(unsaved), std::move(recent),
                   onMachine ? std::optional<std::string>("Lab") : std::nullopt);
        // Listing and ranking finish after load() returns, so the rows are complete only once this
        // has waited for them.
        settle();
    }
    void type(const std::string &query) {
        model.setQuery(query);
        settle();
    }
    FileLocation here() const { return {std::nullopt, root.string()}; }
};

TEST(OpenFileModelTest, AnEmptyQueryShowsUnsavedThenExistingRecentThenShortestListedEachOnce) {
    OpenFileFixture f;
    // Recent files on this computer are checked on disk, so docs/readme.md has to be written, and
    // gone.txt drops out because it never was. Listed files need no such check: a.txt and b.txt
    // show without existing.
    f.write("src/new.txt", "");
    f.write("docs/readme.md", "");
    f.files->setProjectFiles(
        {"src/deep/far/away.txt", "b.txt", "src/new.txt", "a.txt", "docs/readme.md"});
    // A recent file deleted since is left out; one both unsaved and recent shows once, first.
    f.load(f.here(), {"src/new.txt"}, {"gone.txt", "docs/readme.md", "src/new.txt"});
    EXPECT_FALSE(f.model.isLoading());
    // The unsaved file comes first, then the one recent file left, then the rest of the listing
    // from the shortest path up. a.txt comes before b.txt although the listing has them the other
    // way round.
    EXPECT_EQ(openFilePaths(f.model.results()),
              (std::vector<std::string>{"src/new.txt", "docs/readme.md", "a.txt", "b.txt",
                                        "src/deep/far/away.txt"}));
    for (const OpenFileResult &result : f.model.results()) {
        EXPECT_EQ(result.score, 0);
        EXPECT_TRUE(result.matched.empty());
    }
    f.type(" \t ");
    EXPECT_EQ(openFilePaths(f.model.results()).front(), "src/new.txt")
        << "blanks are an empty query";
}

CORVANE_STRING_WARNINGS_OFF
TEST(OpenFileModelTest, RowsForAnEmptyQueryStopAtTheLimit) {
    // Each row starts with a score and a matched position, so the check below can tell that both
    // lists are built afresh without the old score.
    std::vector<OpenFileResult> rest;
    for (int at = 0; at < 60; ++at)
        rest.push_back({"f" + std::to_string(at), 7, {0}});
    // "u" and "f1" are unsaved, the recent list adds only "r", and 59 of the 60 others remain once
    // f1 is taken. That makes 62 candidates, cut at 50.
    const auto rows = OpenFileModel::unqueried({"u", "f1"}, {"f1", "r"}, rest, 50);
    ASSERT_EQ(rows.size(), 50u);
    EXPECT_EQ(openFilePaths({rows.begin(), rows.begin() + 4}),
              (std::vector<std::string>{"u", "f1", "r", "f0"}));
    EXPECT_EQ(rows[4].path, "f2") << "f1 was taken already";
    EXPECT_EQ(rows[4].score, 0);

    OpenFileFixture f;
    std::vector<std::string> many;
    // The names run from 80 letters down to one, so the shortest is listed last. It can be the
    // front row only if sorting comes before the cut at the limit.
    for (int at = 0; at < 80; ++at)
        many.push_back(std::string(static_cast<std::size_t>(80 - at), 'x') + ".txt");
    f.files->setProjectFiles(many);
    f.load(f.here());
    ASSERT_EQ(f.model.results().size(), OpenFileModel::limit);
    EXPECT_EQ(f.model.results().front().path, "x.txt") << "the shortest first";
    f.type("x");
    EXPECT_EQ(f.model.results().size(), OpenFileModel::limit);
}
CORVANE_STRING_WARNINGS_ON

TEST(OpenFileModelTest, AQueryRanksIgnoringBlanksAndPutsTheSelectionBackOnTheFirstRow) {
    OpenFileFixture f;
    f.files->setProjectFiles({"src/main.cpp", "src/model.h", "docs/main.md", "Makefile"});
    f.load(f.here());
    f.type("main");
    ASSERT_EQ(f.model.results().size(), 2u);
    f.model.selectNext();
    EXPECT_EQ(f.model.selection(), 1);
    f.model.selectNext();
    EXPECT_EQ(f.model.selection(), 1) << "no wrapping past the last row";
    // Without its blank the query is "main" again and finds the same two rows, yet the selection
    // goes from 1 back to 0: a new query resets it even when the rows stay equal.
    f.type("ma in");
    EXPECT_EQ(f.model.selection(), 0);
    EXPECT_EQ(openFilePaths(f.model.results()).size(), 2u) << "inner blanks are left out";
    f.model.selectPrevious();
    EXPECT_EQ(f.model.selection(), 0) << "no wrapping above the first row";
    EXPECT_EQ(f.model.selectedPath(), f.model.results().front().path);
    f.type("zzz");
    EXPECT_TRUE(f.model.results().empty());
    EXPECT_EQ(f.model.selectedPath(), std::nullopt);
}

TEST(OpenFileModelTest, OnlyTheRankingOfTheLastQueryEverReachesTheRows) {
    OpenFileFixture f;
    f.files->setProjectFiles({"alpha.txt", "beta.txt", "gamma.txt"});
    f.load(f.here());
    std::vector<std::vector<std::string>> published;
    // Copies the rows at every signal, so rows that were shown only briefly are caught as well.
    QObject::connect(&f.model, &OpenFileModel::resultsChanged, &f.model,
                     [&] { published.push_back(openFilePaths(f.model.results())); });
    // No settling in between, so the first two queries are replaced while their rankings may still
    // be under way.
    f.model.setQuery("alp");
    f.model.setQuery("bet");
    f.model.setQuery("gam");
    f.settle();
    // How often the rows are published is left open, but without this check the loop below could
    // pass on nothing.
    ASSERT_FALSE(published.empty());
    for (const auto &rows : published)
        EXPECT_EQ(rows, std::vector<std::string>{"gamma.txt"});
}

TEST(OpenFileModelTest, TheSameRootKeepsTheQueryWhileAnotherRootStartsEmpty) {
    OpenFileFixture f;
    f.files->setProjectFiles({"one.txt", "two.txt"});
    f.load(f.here());
    f.type("one");
    f.files->holdProjectListing();
    // Goes past the fixture's load(), which would settle, so the state during the held listing can
    // be looked at.
    f.model.load(f.here(), f.files, false, {}, {}, std::nullopt);
    EXPECT_TRUE(f.model.isLoading());
    EXPECT_EQ(f.model.query(), "one");
    EXPECT_EQ(openFilePaths(f.model.results()), std::vector<std::string>{"one.txt"})
        << "the rows stay until the listing arrives";
    f.model.load({std::nullopt, (f.root / "other").string()}, f.files, false, {}, {}, std::nullopt);
    EXPECT_EQ(f.model.query(), "");
    EXPECT_TRUE(f.model.results().empty());
    // The files known so far belong to the old root and must not be given out for the new one.
    EXPECT_EQ(f.model.listedPaths({std::nullopt, (f.root / "other").string()}), std::nullopt);
    f.files->releaseProjectListing();
    f.settle();
    EXPECT_EQ(f.model.root()->path, (f.root / "other").string());
}

TEST(OpenFileModelTest, AnUnreachableComputerKeepsTheFilesListedBefore) {
    OpenFileFixture f;
    const FileLocation lab{f.machine, "/srv/app/"};
    const std::string notice = "The computer didn't answer.";

    // Without earlier files only the unsaved and recent ones show, recent ones unchecked.
    f.remote->failProjectListing(notice);
    f.load(lab, {"edited.c"}, {"gone-here-too.c"});
    EXPECT_FALSE(f.model.isComplete());
    // The shown notice names the computer as load() was told, "Lab", where the listing's own
    // notice says "The computer".
    EXPECT_EQ(f.model.notice(), "Lab didn't answer.");
    EXPECT_EQ(openFilePaths(f.model.results()),
              (std::vector<std::string>{"edited.c", "gone-here-too.c"}));

    f.remote->setProjectFiles({"main.c", "util.c"});
    f.load(lab);
    EXPECT_TRUE(f.model.isComplete());
    EXPECT_EQ(f.model.notice(), std::nullopt);
    f.remote->failProjectListing(notice);
    f.load(lab);
    EXPECT_FALSE(f.model.isComplete());
    // The second sentence appears only now, because this time files from an earlier listing are
    // still there to show.
    EXPECT_EQ(f.model.notice(), "Lab didn't answer. These are the files as last listed.");
    EXPECT_EQ(openFilePaths(f.model.results()), (std::vector<std::string>{"main.c", "util.c"}));
    EXPECT_EQ(f.remote->listedProjects.back(), "/srv/app")
        << "the root is listed without trailing /";
}

TEST(OpenFileModelTest, ListedPathsAnswerOnlyForTheListedRoot) {
    OpenFileFixture f;
    EXPECT_EQ(f.model.listedPaths(f.here()), std::nullopt) << "before any listing";
    f.files->setProjectFiles({"b.txt", "a.txt"});
    f.load(f.here());
    // The paths keep the order of the listing, b.txt first, unlike the rows, which are sorted. A
    // root matches only with the same machine and the same folder: the same path elsewhere or a
    // folder below it gives nothing.
    EXPECT_EQ(f.model.listedPaths({std::nullopt, f.root.string() + "/"}),
              (std::vector<std::string>{"b.txt", "a.txt"}))
        << "listing order, trailing / ignored";
    EXPECT_EQ(f.model.listedPaths({f.machine, f.root.string()}), std::nullopt);
    EXPECT_EQ(f.model.listedPaths({std::nullopt, (f.root / "b").string()}), std::nullopt);
}

TEST(OpenFileModelTest, StopEndsTheListingButKeepsWhatIsShown) {
    OpenFileFixture f;
    f.files->setProjectFiles({"kept.txt"});
    f.load(f.here());
    f.files->setProjectFiles({"late.txt"});
    f.files->holdProjectListing();
    f.model.load(f.here(), f.files, false, {}, {}, std::nullopt);
    // Has to come while the listing is held. Once released, the listing would otherwise replace
    // kept.txt with late.txt.
    f.model.stop();
    EXPECT_FALSE(f.model.isLoading());
    f.files->releaseProjectListing();
    f.settle();
    EXPECT_EQ(openFilePaths(f.model.results()), std::vector<std::string>{"kept.txt"})
        << "a stopped listing never arrives";
    EXPECT_FALSE(f.model.isLoading());
}

} // namespace
} // namespace corvane::ui::testing
