/*
 * Checks which paths ProjectFileLister offers for a project and when it calls the list incomplete.
 * Inside a repository the paths come from git ls-files, whose tagged output presentPaths reduces
 * to files that are there; elsewhere, or without git, walk reads the folders itself. Both ways
 * leave out transient names and, unless asked for, hidden paths. Most tests use real trees and a
 * real git, while the cut-off output is scripted through FakeCommandRunner.
 */
#include "ChangedWorkTree.h"
#include "CorvaneCore/Files/LocalProjectFileSystem.h"
#include "CorvaneCore/Files/ProjectFileLister.h"
#include "CorvaneCore/System/SystemCommandRunner.h"
#include "FilesFixture.h"
#include "Support/FakeCommandRunner.h"

#include <algorithm>
#include <sys/stat.h>

using namespace corvane;
using namespace corvane::core;
using namespace std::chrono_literals;

namespace {

const std::filesystem::path gitProgram = "/usr/bin/git";

using corvane::testing::FakeCommandRunner;

class ProjectFileListerTest : public corvane::core::testing::FilesTest {
protected:
    // GIT_CONFIG_NOSYSTEM and the nonexistent HOME keep the machine's and the home folder's git
    // settings out of the listing; a personal ignore file there could otherwise remove expected
    // paths. LC_ALL keeps git's messages untranslated.
    static GitCommands git() {
        GitCommands commands;
        commands.executable = gitProgram;
        commands.inheritsEnvironment = true;
        commands.environment = {
            {"GIT_CONFIG_NOSYSTEM", "1"}, {"HOME", "/nonexistent"}, {"LC_ALL", "C"}};
        return commands;
    }

    // The folder "home" below the root plays the home folder, so the rule about it can be tested
    // without the real one.
    ProjectFileLister lister(GitCommands commands = git()) const {
        return ProjectFileLister(std::make_shared<SystemCommandRunner>(100ms), commands,
                                 root + "/home");
    }

    // The line goes through the shell with each argument in single quotes, so no argument may
    // contain one. A failed assertion leaves only this helper; the test calling it goes on.
    void gitIn(const std::string &folder, std::vector<std::string> arguments) const {
        std::string line = gitProgram.string() + " -C '" + folder + "'";
        for (const auto &argument : arguments)
            line += " '" + argument + "'";
        ASSERT_EQ(std::system((line + " >/dev/null 2>&1").c_str()), 0) << line;
    }

    // The tests that use this compare which paths are listed, not their order.
    static std::vector<std::string> sorted(std::vector<std::string> paths) {
        std::sort(paths.begin(), paths.end());
        return paths;
    }
};

TEST_F(ProjectFileListerTest, ListsTrackedAndUntrackedFilesThroughGit) {
    std::string repository = folder("repo");
    gitIn(repository, {"init", "-q"});
    write("repo/.gitignore", "node_modules/\n*.log\n");
    write("repo/src/main.c");
    write("repo/src/.env");
    write("repo/src/env");
    write("repo/.github/workflows/ci.yml");
    write("repo/node_modules/pkg/index.js");
    write("repo/debug.log");
    write("repo/src/notes.md.tmp.1a2b3c4d");
    // Only main.c enters the index; src/env is found as an untracked file. The ignore file keeps
    // node_modules and debug.log out, but git knows nothing against notes.md.tmp.1a2b3c4d, which
    // the lister must drop itself.
    gitIn(repository, {"add", "src/main.c"});

    auto listing = lister().files(repository, false);
    EXPECT_EQ(sorted(listing.paths), (std::vector<std::string>{"src/env", "src/main.c"}));
    EXPECT_TRUE(listing.isComplete);
    EXPECT_EQ(listing.notice, std::nullopt);

    auto all = lister().files(repository, true);
    EXPECT_EQ(sorted(all.paths), (std::vector<std::string>{".github/workflows/ci.yml", ".gitignore",
                                                           "src/.env", "src/env", "src/main.c"}));
    // A subfolder lists only its own part, relative to itself.
    EXPECT_EQ(sorted(lister().files(repository + "/src", false).paths),
              (std::vector<std::string>{"env", "main.c"}));
}

TEST_F(ProjectFileListerTest, GitOutputCutAtTheLimitDropsThePartialPath) {
    CommandResult result;
    // The length must be given because the text contains NUL bytes, at which a plain C string
    // would end: 8 bytes for the first piece, 10 for the second and 12 for the unfinished third
    // make 30.
    result.standardOutput = bytes::fromText(std::string("H a.txt\0H b/c.txt\0H partial/pa", 30));
    result.isTruncated = true;
    auto runner = std::make_shared<FakeCommandRunner>(FakeCommandRunner::answering(result));
    ProjectFileLister cut(runner, git(), root + "/home");
    auto listing = cut.files(root, true);
    EXPECT_EQ(listing.paths, (std::vector<std::string>{"a.txt", "b/c.txt"}));
    EXPECT_FALSE(listing.isComplete);
    EXPECT_EQ(listing.notice, "The repository lists more files than Open File can show.");
    const auto commands = runner->commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].arguments,
              (std::vector<std::string>{"-C", root, "ls-files", "-z", "-t", "--cached", "--deleted",
                                        "--others", "--exclude-standard"}));
    EXPECT_EQ(commands[0].timeout, 10s);
    EXPECT_EQ(commands[0].outputLimit, 16 * 1024 * 1024);
}

// Renamed and deleted through the file panel's own operations, which change the disk and leave
// the index as it was: only the files there are listed, a file in conflict once.
TEST_F(ProjectFileListerTest, ListsOnlyTheFilesOfTheWorkTreeThatAreThere) {
    const std::string repository = folder("repo");
    auto files = std::make_shared<LocalProjectFileSystem>(
        std::make_shared<ProjectFileLister>(lister()), nullptr,
        std::vector<std::filesystem::path>{}, root + "/home", true,
        [](const std::filesystem::path &item) { std::filesystem::remove_all(item); });
    const auto present = corvane::core::testing::changedWorkTree(
        repository,
        {[&](const std::string &from, const std::string &to) { files->moveEntry(from, to); },
         [&](const std::string &path) { files->removeEntry(path); }});
    const auto listing = files->listProject(repository, false);
    // Duplicates survive the sorting, so a conflicted file listed once per index stage would fail
    // here.
    EXPECT_EQ(sorted(listing.paths), sorted(present));
    EXPECT_TRUE(listing.isComplete);
}

// git's tagged pieces as `presentPaths` reads them.
TEST(ProjectFileListerPieces, KeepsWhatIsThereOnceInGitsOrder) {
    // A piece is a one-letter tag, a blank and a path; R marks a file deleted from the work tree.
    // "H b.txt" followed by "R b.txt" therefore yields nothing, and three M pieces for both.txt
    // yield it once. Pieces without a tag, blank or path are skipped, and only the first blank
    // separates, so "H  two blanks" keeps a leading blank in its name.
    const struct {
        std::vector<std::string_view> tagged;
        std::vector<std::string_view> present;
    } cases[] = {
        {{"? new.txt", "H a.txt", "H b.txt", "R b.txt", "H c.txt"}, {"new.txt", "a.txt", "c.txt"}},
        {{"M both.txt", "M both.txt", "M both.txt", "H d.txt"}, {"both.txt", "d.txt"}},
        {{"M gone.txt", "R gone.txt", "M gone.txt", "R gone.txt"}, {}},
        {{"H last.txt", "R last.txt"}, {}},
        {{"S sparse.txt", "C changed.txt"}, {"sparse.txt", "changed.txt"}},
        {{"R lone.txt", "H x"}, {"x"}},
        {{"", "H", "H ", "Hno-tag", "H  two blanks"}, {" two blanks"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ProjectFileLister::presentPaths(c.tagged), c.present) << c.tagged.size();
}

TEST_F(ProjectFileListerTest, OutsideARepositoryWalksButNeverTheHomeFolder) {
    write("home/file");
    write("home/project/a.txt");
    auto homeListing = lister().files(root + "/home", false);
    EXPECT_EQ(homeListing,
              (ProjectFileListing{{},
                                  false,
                                  "Open File doesn\u2019t list the home folder. Use the file panel "
                                  "to find files here."}));
    // The root holds nothing but the home folder, and a walk that starts above it does not go in.
    // A project inside the home folder is walked as usual.
    EXPECT_EQ(lister().files(root, false).paths, std::vector<std::string>{});
    EXPECT_EQ(lister().files(root + "/home/project", false).paths,
              std::vector<std::string>{"a.txt"});
    // Without git a repository is walked like any folder.
    std::string repository = folder("home/repo");
    gitIn(repository, {"init", "-q"});
    write("home/repo/x.c");
    GitCommands none;
    EXPECT_EQ(lister(none).files(repository, false).paths, std::vector<std::string>{"x.c"});
}

TEST_F(ProjectFileListerTest, TheWalkSkipsToolFoldersLinksAndTemporaries) {
    // The project itself bears the name of a skipped folder: the rule applies to folders below the
    // start, at any depth, and minds case, so "Build" is kept.
    std::string project = folder("build");
    write("build/src/a.c");
    write("build/build/out.o");
    write("build/src/build/gen.c");
    write("build/Build/kept.c");
    write("build/node_modules/x.js");
    write("build/.hidden/secret");
    write("build/.env");
    write("build/x.tmp.17.0123456789ab");
    link("build/link-to-file", project + "/src/a.c");
    link("build/link-to-folder", project + "/src");
    auto listing = ProjectFileLister::walk(project, false, ProjectFileLister::walkLimit);
    EXPECT_EQ(sorted(listing.paths), (std::vector<std::string>{"Build/kept.c", "src/a.c"}));
    EXPECT_TRUE(listing.isComplete);
    // Asking for hidden files brings back .env and .hidden only; tool folders, links and transient
    // names stay out.
    auto all = ProjectFileLister::walk(project, true, ProjectFileLister::walkLimit);
    EXPECT_EQ(sorted(all.paths),
              (std::vector<std::string>{".env", ".hidden/secret", "Build/kept.c", "src/a.c"}));
}

TEST_F(ProjectFileListerTest, TheWalkStopsAtItsLimitWithANotice) {
    for (int i = 0; i < 3; ++i)
        write("p/f" + std::to_string(i));
    // Reaching the limit already counts as incomplete, even though these three files are all there
    // are. With room for a fourth the walk ends by itself and gives no notice.
    auto exact = ProjectFileLister::walk(at("p"), false, 3);
    EXPECT_EQ(exact.paths.size(), 3u);
    EXPECT_FALSE(exact.isComplete);
    EXPECT_EQ(exact.notice, "Only the first 3 files of this folder are listed.");
    auto roomy = ProjectFileLister::walk(at("p"), false, 4);
    EXPECT_TRUE(roomy.isComplete);
    EXPECT_EQ(roomy.notice, std::nullopt);
}

TEST_F(ProjectFileListerTest, AnUnreadableProjectIsIncompleteNotEmpty) {
    auto missing = ProjectFileLister::walk(at("missing"), false, 10);
    EXPECT_TRUE(missing.paths.empty());
    EXPECT_FALSE(missing.isComplete);
    EXPECT_TRUE(missing.notice.has_value());
    // Permission bits do not stop root, so the closed folder below would be read and the listing
    // would be complete.
    if (isRoot())
        GTEST_SKIP() << "root reads folders without permission";
    write("p/open/a");
    write("p/closed/b");
    ::chmod(at("p/closed").c_str(), 0);
    // A folder that can't be read does not end the walk: the files found elsewhere are kept, and
    // the notice tells that some are absent.
    auto partial = ProjectFileLister::walk(at("p"), false, 10);
    EXPECT_EQ(partial.paths, std::vector<std::string>{"open/a"});
    EXPECT_FALSE(partial.isComplete);
    EXPECT_TRUE(partial.notice.has_value());
}

TEST(ProjectFileListerPathsTest, HiddenPathsByComponent) {
    struct Case {
        const char *path;
        bool hidden;
    };
    // One component that begins with a dot hides the whole path. Empty components, as in "a//.b/",
    // do not count, nor does a dot inside a name such as "b.c".
    for (const Case &c :
         {Case{".github/workflows/ci.yml", true}, Case{"src/.env", true}, Case{"src/env", false},
          Case{"", false}, Case{"a//.b/", true}, Case{"a/b.c/", false}})
        EXPECT_EQ(ProjectFileLister::isHiddenPath(c.path), c.hidden) << c.path;
}

} // namespace
