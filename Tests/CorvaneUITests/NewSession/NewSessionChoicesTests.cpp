/*
 * Pins the rules behind the new-session form: what an agent's status says, when a session may
 * start, and which folders are offered under which names. Statuses are read from a runner's
 * recorded availability and then worded or fed to the start rule. Folder lists are built from a
 * chosen folder, project folders and recents, with an injected test for existence, so the outcome
 * does not depend on the disk. The menu is then laid out from those lists. Most checks are tables
 * in which a row changes one input.
 */
#include "Runner/RunnerFixture.h"

#include "CorvaneUI/NewSession/NewSessionChoices.h"
#include "CorvaneUI/NewSession/NewSessionProjects.h"
#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Views/NewSession/NewSessionFormPresentation.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using Status = NewSessionAgentStatus;

TEST(NewSessionChoices, ReadsAnAgentsStatusFromTheRunner) {
    testing::Runner fixture;
    AgentInstallations &installations = fixture.runner->installations();
    const ProviderInstance claude = ProviderInstance::local(ProviderID::claudeCode);
    const ProviderInstance codex = ProviderInstance::local(ProviderID::codex);
    // Same agent as `claude` but on another computer. Statuses belong to the pair, so below one is
    // ready while the other is not installed.
    const ProviderInstance remote{testing::studio(), ProviderID::claudeCode};

    EXPECT_EQ(Status::of(claude, nullptr), Status::notInstalled()) << "no runner";
    // Having a runner without a record means the check is still pending, which must not be shown
    // as not installed.
    EXPECT_EQ(Status::of(claude, &installations), Status::checking()) << "nothing recorded yet";

    installations.setAvailability(
        {{claude, ProviderAvailability::installed("/bin/claude", "2.0", {})},
         {codex, ProviderAvailability::unusable("Codex needs a newer Node.")},
         {remote, ProviderAvailability::notInstalled("/usr/bin")}});
    EXPECT_EQ(Status::of(claude, &installations), Status::ready());
    EXPECT_EQ(Status::of(codex, &installations), Status::unusable("Codex needs a newer Node."));
    // The searched PATH travels with the status, so the message can quote it.
    EXPECT_EQ(Status::of(remote, &installations), Status::notInstalled("/usr/bin"));
}

TEST(NewSessionChoices, WordsEachStatus) {
    // A ready agent needs no text. The searched PATH is quoted for this computer but left out once
    // a computer is named, where the text points to that computer's own settings instead. An
    // unusable agent's reason is passed through unchanged.
    struct Case {
        Status status;
        ProviderID agent;
        std::optional<std::string> computer;
        std::optional<std::string> text;
    } cases[] = {
        {Status::ready(), ProviderID::claudeCode, std::nullopt, std::nullopt},
        {Status::checking(), ProviderID::codex, std::nullopt, "Checking Codex\u2026"},
        {Status::updating(), ProviderID::codex, std::nullopt, "Codex is being updated."},
        {Status::notInstalled(), ProviderID::claudeCode, std::nullopt,
         "Claude Code was not found. If it is installed, set where in Settings \u203a Agents."},
        {Status::notInstalled("/home/u/bin:/usr/bin"), ProviderID::claudeCode, std::nullopt,
         "Claude Code was not found on the login shell's PATH (/home/u/bin:/usr/bin). If it is "
         "installed, set where in Settings \u203a Agents."},
        {Status::notInstalled("/home/u/bin"), ProviderID::claudeCode, "studio",
         "Claude Code was not found. If it is installed, set where in Settings \u203a Remote "
         "Computers \u203a studio."},
        {Status::unusable("Its login has expired."), ProviderID::codex, "studio",
         "Its login has expired."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.status.reason(c.agent, c.computer), c.text) << c.text.value_or("(none)");
    // Checking and updating pass by themselves; a missing agent stays missing until something is
    // done about it.
    EXPECT_TRUE(Status::checking().isTransient());
    EXPECT_TRUE(Status::updating().isTransient());
    EXPECT_FALSE(Status::notInstalled().isTransient());
}

TEST(NewSessionChoices, StartsOnlyWithAFolderAReadyAgentAndNoMachineNote) {
    const std::optional<std::filesystem::path> folder = "/work/app";
    // The first row meets all three conditions, and each later row breaks exactly one. A machine
    // note blocks the start even when the folder is set and the agent is ready.
    struct Case {
        std::optional<std::filesystem::path> directory;
        Status status;
        std::optional<std::string> note;
        bool canStart;
    } cases[] = {
        {folder, Status::ready(), std::nullopt, true},
        {std::nullopt, Status::ready(), std::nullopt, false},
        {folder, Status::checking(), std::nullopt, false},
        {folder, Status::updating(), std::nullopt, false},
        {folder, Status::notInstalled(), std::nullopt, false},
        {folder, Status::unusable("x"), std::nullopt, false},
        {folder, Status::ready(), "studio is not connected", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NewSessionRules::canStart(c.directory, c.status, c.note), c.canStart);
}

TEST(NewSessionChoices, ShowsTheHomeFolderAsTilde) {
    struct Case {
        std::string path;
        std::string shown;
    } cases[] = {
        {"/home/ann", "~"},
        {"/home/ann/work/app", "~/work/app"},
        {"/home/anna/work", "/home/anna/work"},
        {"/srv/app", "/srv/app"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NewSessionRules::abbreviated(c.path, "/home/ann"), c.shown) << c.path;
}

ProjectRef recent(const std::string &path, std::optional<MachineID> machine = std::nullopt) {
    return {path, std::nullopt, std::nullopt, std::nullopt, false, std::move(machine)};
}

TEST(NewSessionProjects, OffersExistingProjectFoldersOnceThenOtherRecents) {
    // Stands in for the disk: a path containing "gone" does not exist, every other path does.
    auto exists = [](const std::filesystem::path &folder) {
        return folder.string().find("gone") == std::string::npos;
    };
    // "/work/app/" and "/work/app" are one folder, so the first spelling is kept and the second
    // dropped, and "/work/gone/" fails the existence test. The recent "/work/app" goes too, since
    // it is already offered as a project folder.
    const NewSessionProjects projects(
        std::nullopt, {"/work/app/", "/work/gone/", "/work/app", "/work/lib/"},
        {recent("/work/app"), recent("/work/site"), recent("/work/site")}, exists, std::nullopt,
        std::nullopt, std::nullopt);
    EXPECT_EQ(projects.projectFolders(),
              (std::vector<std::filesystem::path>{"/work/app/", "/work/lib/"}));
    EXPECT_EQ(projects.recents(), (std::vector<std::filesystem::path>{"/work/site", "/work/site"}))
        << "recents are only cleared of project folders";
    // With no folder chosen there is nothing to offer beyond the two lists.
    EXPECT_FALSE(projects.other());

    // `other` holds the chosen folder just when neither list has it. A trailing slash makes no
    // difference: "/work/site/" matches the recent "/work/site".
    struct Case {
        std::optional<std::filesystem::path> chosen;
        std::optional<std::filesystem::path> other;
    } cases[] = {
        {"/work/app", std::nullopt},
        {"/work/site/", std::nullopt},
        {"/tmp/scratch", "/tmp/scratch"},
    };
    for (const Case &c : cases) {
        const NewSessionProjects with(c.chosen, {"/work/app/"}, {recent("/work/site")}, exists,
                                      std::nullopt, std::nullopt, std::nullopt);
        EXPECT_EQ(with.other(), c.other) << c.chosen->string();
    }
}

TEST(NewSessionProjects, TitlesAndHelpsNameThePlaceWhereNamesRepeat) {
    const MachineID studio = testing::studio();
    auto always = [](const std::filesystem::path &) { return true; };
    // Two folders are called "app", so their titles add the parent folder; "lib" is unique and
    // stands alone.
    const NewSessionProjects local(std::nullopt, {"/work/a/app/", "/work/b/app/", "/work/lib/"}, {},
                                   always, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(local.title("/work/lib/"), "lib");
    EXPECT_EQ(local.title("/work/a/app/"), "app \u2014 /work/a");
    EXPECT_EQ(local.help("/work/a/app/"), "/work/a/app");
    EXPECT_EQ(local.pickerHelp(), "Your projects' folders and recent folders");
    EXPECT_EQ(local.chooseHelp(), "Choose any folder on disk");
    EXPECT_EQ(local.line(std::nullopt), "No folder chosen");

    // The project list holds a single "app" here. The name repeats because the chosen folder,
    // "/home/dev/b/app", counts as well.
    const NewSessionProjects remote("/home/dev/b/app", {"/home/dev/a/app"}, {}, always, studio,
                                    "studio", "/home/dev");
    // Titles and lines shorten the remote home "/home/dev" to "~", while the help text keeps the
    // full path and puts the computer's name in front.
    EXPECT_EQ(remote.title("/home/dev/a/app"), "app \u2014 ~/a");
    EXPECT_EQ(remote.help("/home/dev/a/app/"), "studio: /home/dev/a/app");
    EXPECT_EQ(remote.line(std::filesystem::path("/home/dev/b/app/")), "~/b/app");
    EXPECT_EQ(remote.pickerHelp(), "Your projects' folders and recent folders on studio");
    EXPECT_EQ(remote.chooseHelp(), "Type the path of a folder on studio");
    // A key is the computer's raw id, a colon and the path without its trailing slash. `folder`
    // reverses this and gives nothing for a key that lacks this computer's id, so a key kept from
    // another computer cannot select a folder here.
    EXPECT_EQ(remote.keyText("/home/dev/a/app/"), studio.rawValue() + ":/home/dev/a/app");
    EXPECT_EQ(remote.folder(studio.rawValue() + ":/home/dev/a/app"),
              std::filesystem::path("/home/dev/a/app"));
    EXPECT_EQ(remote.folder("/home/dev/a/app"), std::nullopt) << "a key of another computer";
}

TEST(NewSessionProjects, TheFolderMenuListsSectionsAndPlaceholders) {
    using Item = NewSessionFormPresentation::FolderItem;
    using Kind = Item::Kind;
    auto always = [](const std::filesystem::path &) { return true; };
    // A chosen folder found in neither list comes first, followed by a divider. One that is listed
    // gets no entry of its own, even if its spelling differs by a slash. A section without folders
    // has no header, and the line for no recent folders appears only when both lists are empty.
    struct Case {
        std::string what;
        std::optional<std::filesystem::path> chosen;
        std::vector<std::filesystem::path> projectFolders;
        std::vector<ProjectRef> recents;
        std::vector<Item> items;
    } cases[] = {
        {"nothing at all",
         std::nullopt,
         {},
         {},
         {{Kind::placeholder, "Select a Folder", ""}, {Kind::empty, "No Recent Folders", ""}}},
        {"a chosen folder in neither list",
         "/tmp/x",
         {"/work/app"},
         {recent("/work/site")},
         {{Kind::folder, "x", "/tmp/x"},
          {Kind::divider, "", ""},
          {Kind::header, "Project Folders", ""},
          {Kind::folder, "app", "/work/app"},
          {Kind::header, "Recent Folders", ""},
          {Kind::folder, "site", "/work/site"}}},
        {"a chosen project folder",
         "/work/app/",
         {"/work/app"},
         {},
         {{Kind::header, "Project Folders", ""}, {Kind::folder, "app", "/work/app"}}},
        {"a chosen folder and empty lists",
         "/tmp/x",
         {},
         {},
         {{Kind::folder, "x", "/tmp/x"},
          {Kind::divider, "", ""},
          {Kind::empty, "No Recent Folders", ""}}},
    };
    for (const Case &c : cases) {
        const NewSessionProjects projects(c.chosen, c.projectFolders, c.recents, always,
                                          std::nullopt, std::nullopt, std::nullopt);
        // Whole lists are compared, so the order of the items counts as much as their text.
        EXPECT_EQ(NewSessionFormPresentation::folderMenu(projects, c.chosen.has_value()), c.items)
            << c.what;
    }
}

} // namespace
} // namespace corvane::ui
