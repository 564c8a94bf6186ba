/*
 * Checks how a remote project's files are listed, from the shell script to the words shown when a
 * listing fails. The fixture tests build real folders under a test root, run the listing script
 * there with the local shell, and hand its output to the answer reader that came with the same
 * request. The later tests need no disk: they feed hand-built compressed answers straight to the
 * parser, or exceptions to the function that turns them into a sentence.
 */
#include "ChangedWorkTree.h"
#include "CorvaneCore/Remote/Files/RemoteFileScripts.h"
#include "CorvaneCore/Remote/Files/RemoteProjectFileSystem.h"
#include "FilesFixture.h"
#include "MirrorTestSupport.h"
#include "Support/DefaultLocale.h"
#include "model/ProjectFileError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane::core {
namespace {

namespace scripts = RemoteFileScripts;
using ::testing::UnorderedElementsAreArray;

// A null git gives a dialect without git, which leaves the script only the folder walk. The home
// path matters too, because outside a work tree the script refuses to list it.
RemoteFileDialect gnuDialect(std::optional<std::string> git, std::string home) {
    RemoteFileDialect dialect;
    dialect.system = {RemoteConnectReport::System::Kind::linux, {}};
    dialect.flavour = RemoteFileDialect::Flavour::gnu;
    dialect.headTakesNUL = true;
    dialect.git = std::move(git);
    dialect.home = std::move(home);
    return dialect;
}

class RemoteProjectListing : public testing::FilesTest {
protected:
    // Runs the listing script with the local shell, as the machine would.
    ProjectFileListing listed(const std::string &folder, bool showingHidden,
                              const RemoteFileDialect &dialect) {
        // The request pairs the script with the function that reads its answer, so both come from
        // the same folder, hidden setting and dialect. Output is taken by the script's start mark;
        // when that yields nothing, empty bytes go on to the reader, which has to deal with them.
        const auto request = scripts::listProject(folder, showingHidden, dialect);
        const Bytes output = testing::runLocally(request.script.text(), root);
        RemoteRunResult result;
        result.output = RemoteScript::output(output, request.script.startMark).value_or(Bytes{});
        return request.answer(result);
    }

    void git(const std::string &folder, const std::string &arguments) {
        // Single quotes let the folder hold spaces, but a quote inside the path would end them
        // early. The arguments are left unquoted so the shell splits them.
        const std::string command = "cd '" + folder + "' && git " + arguments + " >/dev/null 2>&1";
        // ASSERT_EQ returns from this helper only, so the calling test carries on after a failed
        // git command, with the failure recorded.
        ASSERT_EQ(std::system(command.c_str()), 0) << arguments;
    }
};

TEST_F(RemoteProjectListing, ListsAWorkTreeThroughGit) {
    const std::string repository = folder("repository");
    git(repository, "init -q");
    write("repository/a.txt");
    write("repository/sub/d.txt");
    write("repository/.gitignore", "*.log\n");
    write("repository/.github/workflows/ci.yml");
    write("repository/untracked.txt");
    write("repository/ignored.log");
    write("repository/sub/.DS_Store");
    // Nothing is committed, as the index is enough for git to list tracked files. untracked.txt
    // and ignored.log stay out of the index: the first must still be listed, the second must not.
    git(repository, "add a.txt sub/d.txt .gitignore .github sub/.DS_Store");
    const auto dialect = gnuDialect("git", "/nonexistent-home");

    const auto plain = listed(repository, false, dialect);
    EXPECT_TRUE(plain.isComplete);
    EXPECT_EQ(plain.notice, std::nullopt);
    EXPECT_THAT(plain.paths, UnorderedElementsAreArray({"a.txt", "sub/d.txt", "untracked.txt"}));
    // Showing hidden files adds the dot files but not sub/.DS_Store, although that one is tracked.
    EXPECT_THAT(listed(repository, true, dialect).paths,
                UnorderedElementsAreArray({"a.txt", "sub/d.txt", "untracked.txt", ".gitignore",
                                           ".github/workflows/ci.yml"}));
    // Inside a work tree, even the home folder is listed through git.
    EXPECT_TRUE(listed(repository, false, gnuDialect("git", repository)).isComplete);
}

// Renamed and deleted on disk, the index left as it was: only the files there are listed, a
// file in conflict once.
TEST_F(RemoteProjectListing, ListsOnlyTheFilesOfAWorkTreeThatAreThere) {
    const std::string repository = folder("repository");
    // The callbacks change the disk through std::filesystem, not through git, so the index never
    // learns of it. The paths returned are the ones the listing must match.
    const auto present = testing::changedWorkTree(
        repository,
        {[](const std::string &from, const std::string &to) { std::filesystem::rename(from, to); },
         [](const std::string &path) { std::filesystem::remove_all(path); }});
    const auto listing = listed(repository, false, gnuDialect("git", "/nonexistent-home"));
    EXPECT_TRUE(listing.isComplete);
    EXPECT_THAT(listing.paths, UnorderedElementsAreArray(present));
}

TEST_F(RemoteProjectListing, WalksOtherFoldersSkippingBuildFoldersAndStagingFiles) {
    const std::string project = folder("project");
    write("project/main.c");
    // A line break in a name shows that the names cannot be split at line ends.
    write("project/line\nbreak.txt");
    write("project/deep/node_modules/x.js");
    write("project/target/out.o");
    write("project/.config/settings");
    write("project/.env");
    // This name has 32 hex digits and is left out even when hidden files are shown. The next has
    // 31, so it counts as an ordinary hidden file.
    write("project/.corvane-save-0123456789abcdef0123456789abcdef.part");
    write("project/.corvane-save-0123456789abcdef0123456789abcde.part");
    // With git, the script finds no work tree here and falls back to the walk; without git it
    // walks at once. Both must give the same files.
    for (const auto &dialect :
         {gnuDialect("git", "/nonexistent-home"), gnuDialect(std::nullopt, "/nonexistent-home")}) {
        const auto plain = listed(project, false, dialect);
        EXPECT_TRUE(plain.isComplete);
        EXPECT_THAT(plain.paths, UnorderedElementsAreArray({"main.c", "line\nbreak.txt"}));
        EXPECT_THAT(
            listed(project, true, dialect).paths,
            UnorderedElementsAreArray({"main.c", "line\nbreak.txt", ".config/settings", ".env",
                                       ".corvane-save-0123456789abcdef0123456789abcde.part"}));
    }
}

TEST_F(RemoteProjectListing, NeverWalksTheHomeFolderAndSaysWhenAFolderIsMissing) {
    const std::string home = folder("home");
    write("home/notes.txt");
    // The folders above home are refused as well, since walking them would reach it. Inside the
    // loop, folder is the path and hides the fixture's method of that name.
    for (const std::string &folder : {home, root, std::string("/")}) {
        const auto listing = listed(folder, false, gnuDialect(std::nullopt, home));
        EXPECT_EQ(listing, (ProjectFileListing{{},
                                               false,
                                               "Open File doesn\u2019t list the home folder. Use "
                                               "the file panel to find files here."}))
            << folder;
    }
    // A missing folder also comes back as an incomplete listing with a notice, not as an
    // exception.
    EXPECT_EQ(listed(at("missing"), false, gnuDialect("git", home)),
              (ProjectFileListing{{}, false, "The project's folder is not there."}));
}

RemoteRunResult answerOf(const std::string &plain, bool truncated = false) {
    RemoteRunResult result;
    result.output = testing::gzipped(plain);
    result.isTruncated = truncated;
    return result;
}

std::string pieces(const std::vector<std::string> &parts) {
    std::string text;
    for (const std::string &part : parts) {
        // Every piece ends with a NUL, the last one included. The NUL is added as a one-character
        // string because appending the literal "\0" would add nothing.
        text += part + std::string(1, '\0');
    }
    return text;
}

TEST(RemoteProjectListingAnswers, ReadsCutAndOddAnswers) {
    // Stays in force for the whole test, since the expected notices are in English and one has a
    // grouped number, 20,000.
    const corvane::testing::DefaultLocale english("en_US");
    const std::string token = "CORVANE_LIST_0123";
    const std::string walkCut = "Only the first 20,000 files of this folder are listed.";
    const std::string repository = "The repository lists more files than Open File can show.";
    // An answer names its method, git or walk, then gives its names, then the token with an exit
    // status. In the second case "? a" is kept, "R b" cancels "H b", the two "M c" give one c, and
    // "H d\xff" is not valid UTF-8, so it is only counted in the notice. Status 128 from git is
    // fine if a walk follows.
    const struct {
        RemoteRunResult result;
        // Null means the parser must throw, with the text in failure.
        std::optional<ProjectFileListing> listing;
        std::string failure;
    } cases[] = {
        {answerOf(pieces({"git", "H a", "H b"}), true),
         ProjectFileListing{{"a", "b"}, false, repository}, ""},
        {answerOf(pieces({"git", "? a", "H b", "R b", "M c", "M c", "H d\xff", token + "\t0"})),
         ProjectFileListing{{"a", "c"}, false, "1 name can't be shown"}, ""},
        {answerOf(pieces({"git", token + "\t0"})), ProjectFileListing{{}, true, std::nullopt}, ""},
        {answerOf(pieces({"git", "H a", token + "\t128", "walk", "./a", token + "\t0"})),
         ProjectFileListing{{"a"}, true, std::nullopt}, ""},
        {answerOf(pieces({"git", token + "\t128"})), std::nullopt,
         "Open File's list stopped after git"},
        {answerOf(pieces({"git", token + "\t128"}), true),
         ProjectFileListing{{}, false, "Open File's list was cut off."}, ""},
        {answerOf(pieces({"walk", "./a"})), ProjectFileListing{{"a"}, false, walkCut}, ""},
        {answerOf(pieces({"walk", "./a\xff", "./b", "./c\xfe", token + "\t0"})),
         ProjectFileListing{{"b"}, false, "2 names can't be shown"}, ""},
        {answerOf(pieces({"walk", "./\xff", token + "\t0"})),
         ProjectFileListing{{}, false, "1 name can't be shown"}, ""},
        {answerOf(pieces({"elsewhere"})), std::nullopt, "Open File's list answered something else"},
        {answerOf("walk"), std::nullopt, "Open File's list stopped before it began"},
        {RemoteRunResult{}, std::nullopt, "Open File's list did not read"},
    };
    for (const auto &c : cases) {
        try {
            const auto listing = scripts::parseProjectList(c.result, token, false);
            // Wrapping the listing makes a normal return fail the cases that expect a throw.
            EXPECT_EQ(std::optional(listing), c.listing) << c.failure;
        } catch (const ProjectFileError &error) {
            // Cases that expect a listing have an empty failure, so an unexpected throw fails here
            // and prints its text.
            EXPECT_EQ(error.text(), c.failure);
        }
    }

    std::vector<std::string> many = {"walk"};
    // Runs from f0 to f20000, which is 20,001 names, one over the limit.
    for (int index = 0; index <= 20'000; ++index) {
        many.push_back("./f" + std::to_string(index));
    }
    many.push_back(token + "\t0");
    const auto cut = scripts::parseProjectList(answerOf(pieces(many)), token, false);
    EXPECT_EQ(cut.paths.size(), 20'000u);
    // The names keep their order and the one past the limit is dropped, even though the walk
    // itself ended with status 0.
    EXPECT_EQ(cut.paths.back(), "f19999");
    EXPECT_EQ(cut.notice, walkCut);
    // The last piece is the token, so this removes f20000 and leaves exactly 20,000 names, which
    // is still a complete listing.
    many.erase(many.end() - 2);
    EXPECT_TRUE(scripts::parseProjectList(answerOf(pieces(many)), token, false).isComplete);
}

TEST(RemoteProjectListingAnswers, SaysWhyAFolderCannotBeListed) {
    // The parameter is auto because make_exception_ptr stores the static type; a common base type
    // would slice the error.
    const auto sentence = [](auto error) {
        return RemoteProjectFileSystem::unlisted(std::make_exception_ptr(error));
    };
    EXPECT_EQ(sentence(ProjectFileError::machineNotConnected(MachineID::fromIdentity("m"))),
              "The computer is not connected, so its files can't be listed.");
    EXPECT_EQ(sentence(ProjectFileError::machineUnreachable(MachineID::fromIdentity("m"))),
              "The computer didn't answer, so its files can't be listed.");
    // The error's own reason is set into the sentence, which adds the full stop.
    EXPECT_EQ(sentence(ProjectFileError::denied("no way")), "Its files can't be listed: no way.");
    EXPECT_EQ(sentence(ProjectFileError::failed("Open File's list did not read")),
              "Its files can't be listed: Open File's list did not read.");
    EXPECT_EQ(sentence(ProjectFileError::tooManyChannels()),
              "The computer has too many open terminals for its files to be listed; close one.");
    // Errors without a sentence of their own get the general one, and the text of a foreign
    // exception, here "x", is not shown.
    EXPECT_EQ(sentence(ProjectFileError::exists()), "Its files can't be listed.");
    EXPECT_EQ(sentence(std::runtime_error("x")), "Its files can't be listed.");
}

} // namespace
} // namespace corvane::core
