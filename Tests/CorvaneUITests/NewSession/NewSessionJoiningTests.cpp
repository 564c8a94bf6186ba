/*
 * Checks the rules that connect a folder with a repository and with projects. The repository
 * search runs on real files in a temporary directory, while the next test swaps the reading for a
 * lambda that counts its calls. The start folder depends on the project and on a predicate for the
 * computers shown. The list of choices needs the fixture, because it is made from projects that
 * have been saved and loaded.
 */
#include "NewSession/NewSessionFixture.h"

#include "CorvaneUI/NewSession/NewSessionJoining.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace corvane::ui {
namespace {

using testing::NewSessionFixture;

// The parent folders are created first because an ofstream does not create them. Binary mode keeps
// "\r\n" as written, and the temporary stream closes at the end of the statement, so the file is
// complete when it is read.
void write(const std::filesystem::path &file, const std::string &text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

TEST(NewSessionJoining, FindsTheRepositoryOfALocalFolder) {
    QTemporaryDir temporary;
    // The temporary path may run through a symbolic link. The results are compared as text, so the
    // expected paths are built from the resolved one.
    const std::filesystem::path root = std::filesystem::canonical(temporary.path().toStdString());
    // A plain repository, a linked worktree of it and a submodule inside it.
    std::filesystem::create_directories(root / "main/.git/worktrees/feature");
    std::filesystem::create_directories(root / "main/src/deep");
    // The worktree takes two steps: feature/.git names main/.git/worktrees/feature, and from there
    // "../.." leads to main/.git, the directory shared with the main checkout.
    write(root / "main/.git/worktrees/feature/commondir", "../..\n");
    write(root / "feature/.git",
          "gitdir: " + (root / "main/.git/worktrees/feature").string() + "\n");
    std::filesystem::create_directories(root / "main/.git/modules/lib");
    // The pointer is relative to the folder that holds it, so from main/lib it leads to
    // main/.git/modules/lib. Without a commondir file there, that directory is the answer. Blank
    // lines, tabs, spaces and "\r\n" around the pointer must not matter.
    write(root / "main/lib/.git", "\r\n\r\ngitdir: \t ../.git/modules/lib \t\r\n");
    // The first line with text is no pointer, so the well-formed one after it must not be used.
    write(root / "odd/.git", "not a pointer\ngitdir: /elsewhere\n");
    std::filesystem::create_directories(root / "odd/inner");
    std::filesystem::create_directories(root / "plain");

    const std::string mainGit = (root / "main/.git").string();
    struct Case {
        std::string folder;
        std::optional<std::string> expected;
    } cases[] = {
        {(root / "main").string(), mainGit},
        {(root / "main/src/deep").string(), mainGit},
        {(root / "main").string() + "/", mainGit},
        {(root / "main/src/../src").string(), mainGit},
        {(root / "feature").string(), mainGit},
        {(root / "main/lib").string(), (root / "main/.git/modules/lib").string()},
        // The first ".git" found decides: nothing further up is looked at.
        {(root / "odd/inner").string(), std::nullopt},
        {"relative/path", std::nullopt},
        {"", std::nullopt},
    };
    // A closing slash or a ".." in the folder leads to the same repository, while a relative or
    // empty path gets no answer.
    for (const Case &c : cases)
        EXPECT_EQ(NewSessionJoining::readCommonGitDirectory(c.folder), c.expected) << c.folder;

    // A folder in no repository walks past its parents, up to the root, and finds nothing
    // (where the machine has no repository around the temporary folder).
    if (!NewSessionJoining::readCommonGitDirectory(root.parent_path())) {
        EXPECT_EQ(NewSessionJoining::readCommonGitDirectory(root / "plain"), std::nullopt);
    }
}

// A remote path means nothing to the local file system, so for another computer only a repository
// already known may be returned.
TEST(NewSessionJoining, TakesAKnownRepositoryAndNeverReadsARemoteFolder) {
    const MachineID studio = testing::studio();
    int reads = 0;
    // The suffix shows that an answer came from reading, and the text before it shows which path
    // was passed in.
    auto read = [&reads](const std::filesystem::path &folder) -> std::optional<std::string> {
        ++reads;
        return folder.string() + "#read";
    };
    ProjectRef known{"/srv/app", std::nullopt, std::nullopt, "/srv/app/.git/", false, studio};
    ProjectRef plain{"/work/app", std::nullopt, std::nullopt, std::nullopt, false, std::nullopt};

    // The known value "/srv/app/.git/" loses its closing slash, so one repository has one
    // spelling.
    EXPECT_EQ(NewSessionJoining::commonGitDirectory(ProjectKey(studio, "/srv/app"), known, read),
              "/srv/app/.git");
    EXPECT_EQ(
        NewSessionJoining::commonGitDirectory(ProjectKey(studio, "/srv/app"), std::nullopt, read),
        std::nullopt);
    // Covers both remote calls above, the one with a known repository and the one without.
    EXPECT_EQ(reads, 0);
    // The reader receives the key's folder with its closing slash, hence "/work/app/" in front of
    // the suffix.
    EXPECT_EQ(NewSessionJoining::commonGitDirectory(ProjectKey::local("/work/app"), plain, read),
              "/work/app/#read");
    EXPECT_EQ(reads, 1);
}

TEST(NewSessionJoining, StartsAProjectInItsRememberedOrFirstOfferedFolder) {
    const MachineID studio = testing::studio();
    const ProjectKey remote(studio, "/srv/app");
    const ProjectKey first = ProjectKey::local("/work/a");
    const ProjectKey second = ProjectKey::local("/work/b");
    // The rules keep the order of the folders given, and "first offered" in the cases below means
    // first in that order.
    auto project = [](std::vector<ProjectKey> folders, std::optional<ProjectKey> last) {
        std::vector<ProjectFolderRule> rules;
        for (auto &folder : folders)
            rules.push_back({folder, std::nullopt, ProjectFolderRule::includesExisting});
        return UserProject(UserProjectID::make(), "P", Date{}, std::nullopt, true, rules, last);
    };
    auto everything = [](const std::optional<MachineID> &) { return true; };
    // An empty optional stands for this computer, so only local folders pass.
    auto localOnly = [](const std::optional<MachineID> &machine) { return !machine; };
    // A remembered folder counts only if it is still a rule and its computer is shown. With rules
    // remote and /work/a, remote remembered and only this computer shown, the start is /work/a.
    struct Case {
        std::string what;
        UserProject project;
        std::function<bool(const std::optional<MachineID> &)> shows;
        std::optional<ProjectKey> start;
    } cases[] = {
        {"no rules", project({}, std::nullopt), everything, std::nullopt},
        {"no rule offered", project({remote}, std::nullopt), localOnly, std::nullopt},
        {"first offered", project({remote, first, second}, std::nullopt), localOnly, first},
        {"remembered", project({first, second}, second), everything, second},
        {"remembered not offered", project({remote, first}, remote), localOnly, first},
        {"remembered rule gone", project({first, second}, ProjectKey::local("/x")), everything,
         first},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NewSessionJoining::startFolder(c.project, c.shows), c.start) << c.what;
}

TEST(NewSessionJoining, ListsTheOpenedFromProjectFirstAndEveryProjectOnce) {
    NewSessionFixture f;
    const ProjectKey app = ProjectKey::local("/work/app");
    const UserProject byFolder = f.project("By folder", {app});
    // No rule of this project takes /work/app, so it can appear only by being the project the
    // sheet was opened from.
    const UserProject opened = f.project("Opened", {ProjectKey::local("/elsewhere")});
    const UserProject both = f.project("Both", {ProjectKey::local("/work")});
    // Has the same rule as "By folder", so it would turn up in every case with that folder if
    // archived projects were not left out.
    const UserProject archived = f.project("Archived", {app}, std::nullopt, true);
    const NewSessionJoining joining(f.projects);
    using Choice = NewSessionJoining::Choice;

    // The bool in a choice tells whether a rule takes the folder. /work/app is taken by "By
    // folder" directly and by "Both" through its parent /work. "Both" comes first in the loaded
    // order although it was saved later.
    struct Case {
        std::string what;
        std::optional<UserProjectID> from;
        std::optional<ProjectKey> folder;
        std::vector<Choice> expected;
    } cases[] = {
        {"no folder", opened.id(), std::nullopt, {{opened, false}}},
        {"nothing", std::nullopt, std::nullopt, {}},
        {"rules only, in the loaded order", std::nullopt, app, {{both, true}, {byFolder, true}}},
        {"opened from one that no rule takes",
         opened.id(),
         app,
         {{opened, false}, {both, true}, {byFolder, true}}},
        {"opened from one a rule takes as well",
         byFolder.id(),
         app,
         {{byFolder, true}, {both, true}}},
        {"archived opened-from is left out", archived.id(), app, {{both, true}, {byFolder, true}}},
        {"unknown opened-from is left out", UserProjectID::make(), std::nullopt, {}},
    };
    // A project that is opened from and also taken by a rule moves to the front and is not
    // repeated further down.
    for (const Case &c : cases)
        EXPECT_EQ(joining.choices(c.from, c.folder, std::nullopt), c.expected) << c.what;
}

} // namespace
} // namespace corvane::ui
