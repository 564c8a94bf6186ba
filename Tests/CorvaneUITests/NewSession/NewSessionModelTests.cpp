/*
 * Drives the model behind the new-session sheet, from the preset place to the launched session. A
 * test first sets up computers, agents and projects in the fixture and then builds a
 * NewSessionModel from servicesOf() and facetsOf(), because the model makes its first choices on
 * construction. Tests that change the computers under a living model call refreshMachine() before
 * they read it again. Starting goes through the window, so the effects are read from its flags,
 * its open session and the store, partly after settle().
 */
#include "NewSession/NewSessionFixture.h"
#include "WindowModel/WindowTestValues.h"

#include "CorvaneUI/Machines/RemoteFolderModel.h"
#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/WindowModel/NewSessionEntry.h"
#include "CorvaneUI/WindowModel/NewSessionModel.h"
#include "CorvaneUI/WindowModel/SessionStarting.h"
#include "CorvaneUI/WindowModel/WindowFlags.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using core::MachineState;
using core::RemoteTmuxSupport;
using testing::factsWith;
using testing::machineStatus;
using testing::NewSessionFixture;
using testing::remoteMachine;
using Path = std::optional<std::filesystem::path>;

const Machine rackStudio = remoteMachine("studio-identity", "studio", "server.rack");

// The model works with the window's own parts, so a project preset in the flags reaches it, and a
// start through it hides that window's sheet.
NewSessionModel::Facets facetsOf(AppModel &window) {
    return {window.flags(), window.starting(), window.newSessionEntry()};
}

// The fixture's computers, runner, projects and pool, as its window has them.
NewSessionModel::Services servicesOf(NewSessionFixture &f) {
    // These are pointers into the fixture, so the fixture has to outlive the model and is declared
    // before it in each test.
    return {.machines = &f.machines,
            .installations = f.actions.runner.parts().installations,
            .userProjects = &f.projects,
            .background = &f.actions.fixture.background};
}

using testing::installed;

// Sets the agents of this computer only. Those of a remote computer come from the facts in its
// status.
void setReady(NewSessionFixture &f, std::vector<ProviderID> agents) {
    std::unordered_map<ProviderInstance, ProviderAvailability> availability;
    // Every agent gets an entry, because one without an entry counts as still being checked and
    // not as missing.
    for (ProviderID agent : allProviderIDs)
        availability.insert_or_assign(ProviderInstance::local(agent),
                                      std::find(agents.begin(), agents.end(), agent) != agents.end()
                                          ? installed()
                                          : ProviderAvailability::notInstalled());
    f.actions.runner.parts().installations->setAvailability(std::move(availability));
}

// The choice is made on construction. With no agent ready it falls to Claude Code, which then
// cannot start; with only Codex ready it is Codex; with both, Claude Code comes first.
TEST(NewSessionModel, PreselectsTheFirstReadyAgentOnce) {
    struct Case {
        std::vector<ProviderID> ready;
        ProviderID chosen;
    } cases[] = {
        {{}, ProviderID::claudeCode},
        {{ProviderID::codex}, ProviderID::codex},
        {{ProviderID::claudeCode, ProviderID::codex}, ProviderID::claudeCode},
    };
    for (const Case &c : cases) {
        NewSessionFixture f;
        // Has to come before the model is built, or the preselection would not see these agents.
        setReady(f, c.ready);
        AppModel &window = f.window();
        NewSessionModel model(servicesOf(f), facetsOf(window), {std::nullopt, Path("/work/app")});
        EXPECT_EQ(model.provider(), c.chosen);
        EXPECT_EQ(model.canStart(), !c.ready.empty());
    }

    // Without setReady() nothing is known about the agents. When only Codex turns out to be there,
    // the choice stays with Claude Code and its status goes from checking to not installed.
    NewSessionFixture f;
    AppModel &window = f.window();
    NewSessionModel model(servicesOf(f), facetsOf(window), {std::nullopt, Path("/work/app")});
    EXPECT_EQ(model.status(), NewSessionAgentStatus::checking());
    setReady(f, {ProviderID::codex});
    EXPECT_EQ(model.provider(), ProviderID::claudeCode) << "an agent ready later changes nothing";
    EXPECT_EQ(model.status(), NewSessionAgentStatus::notInstalled());
}

TEST(NewSessionModel, FallsBackToThisComputerWhenTheChosenOneGoes) {
    NewSessionFixture f;
    AppModel &window = f.window();
    // The computer has not been applied yet. The folder is dropped with it, since /srv/app was
    // meant for that computer.
    NewSessionModel gone(servicesOf(f), facetsOf(window), {rackStudio.id(), Path("/srv/app")});
    EXPECT_EQ(gone.machine(), std::nullopt) << "a computer removed since the sheet was asked for";
    EXPECT_EQ(gone.directory(), std::nullopt);

    f.machines.apply({machineStatus(rackStudio, MachineState::connected(), factsWith({}))}, true);
    NewSessionModel model(servicesOf(f), facetsOf(window), {std::nullopt, Path("/work/app")});
    // No folder has been set for this computer so far, so the directory is empty and does not
    // carry over /work/app.
    model.select(rackStudio.id());
    EXPECT_EQ(model.directory(), std::nullopt);
    // The model keeps one folder per computer: /srv/site for studio and /work/app for this one,
    // and each returns when its computer is selected again.
    model.setDirectory(Path("/srv/site"));
    model.select(std::nullopt);
    EXPECT_EQ(model.directory(), Path("/work/app")) << "this computer's folder comes back";
    model.select(rackStudio.id());
    EXPECT_EQ(model.directory(), Path("/srv/site")) << "and so does the computer's";

    // Applying an empty list takes the computer away while it is selected. The refresh then goes
    // back to this computer and to the folder kept for it.
    f.machines.apply({}, true);
    f.settle();
    model.refreshMachine();
    EXPECT_EQ(model.machine(), std::nullopt);
    EXPECT_EQ(model.directory(), Path("/work/app"));
}

TEST(NewSessionModel, OffersThisComputerAndTheShownComputers) {
    NewSessionFixture f;
    AppModel &window = f.window();
    // With no other computer there is nothing to choose between, so the list is empty and does not
    // even hold this computer.
    EXPECT_TRUE(NewSessionModel(servicesOf(f), facetsOf(window), {}).machineChoices().empty())
        << "no remote computers";

    // The icon differs from studio's because the choices are looked up by icon below.
    const Machine busy = remoteMachine("busy-identity", "busy", "desktopcomputer");
    f.machines.apply({machineStatus(rackStudio, MachineState::connected()),
                      machineStatus(busy, MachineState::connecting())},
                     true);
    NewSessionModel model(servicesOf(f), facetsOf(window), {});
    const auto choices = model.machineChoices();
    ASSERT_EQ(choices.size(), 3u);
    EXPECT_EQ(choices[0],
              (NewSessionMachineChoice{std::nullopt, "This computer", "laptopcomputer", true}));
    EXPECT_EQ(choices[0].id(), "");
    // This computer must come first, but the order of the others is not part of the check, so they
    // go into a map keyed by their icons.
    std::map<std::string, NewSessionMachineChoice> byName;
    for (std::size_t i = 1; i < choices.size(); ++i)
        byName[choices[i].icon] = choices[i];
    EXPECT_EQ(byName["server.rack"],
              (NewSessionMachineChoice{rackStudio.id(), "studio", "server.rack", true}));
    // A computer that is still connecting is listed as well. Its label carries the state, and its
    // last value is false where the connected one has true.
    EXPECT_EQ(
        byName["desktopcomputer"],
        (NewSessionMachineChoice{busy.id(), "busy \u00b7 connecting", "desktopcomputer", false}));
}

TEST(NewSessionModel, NotesWhyAComputerCannotTakeTheSessionOrKeepItRunning) {
    const std::string holdStart = "Not kept running: this session ends when the connection to "
                                  "studio does.";
    // The machine note tells why no session can start there, while the hold note only warns that a
    // session will not survive the connection. A case with a hold note can therefore still start.
    struct Case {
        std::string what;
        MachineState state;
        // Without facts the agents count as still being checked, even on a connected computer, and
        // nothing can start.
        std::optional<core::MachineFacts> facts;
        std::optional<bool> runtimeSafe;
        std::optional<std::string> machineNote;
        std::optional<std::string> holdNote;
        // Describes the agent alone. In the "off" case it is ready from the facts at hand, yet
        // canStart is false because the computer is not connected.
        NewSessionAgentStatus claude;
        // Refers to the preselected agent, which need not be Claude Code: where the facts name
        // only Codex, Codex is chosen and can start although Claude Code is not installed.
        bool canStart;
    } cases[] = {
        {"connected", MachineState::connected(), factsWith({ProviderID::claudeCode}), true,
         std::nullopt, std::nullopt, NewSessionAgentStatus::ready(), true},
        {"connected, unsafe folder", MachineState::connected(), factsWith({ProviderID::claudeCode}),
         false,
         "Corvane's folder on studio has a ' or \\ in its path, so sessions there can be listed "
         "but not started.",
         std::nullopt, NewSessionAgentStatus::ready(), false},
        {"connected, no status facts", MachineState::connected(), std::nullopt, std::nullopt,
         std::nullopt, std::nullopt, NewSessionAgentStatus::checking(), false},
        {"connected, agent missing, no tmux", MachineState::connected(),
         factsWith({ProviderID::codex}, RemoteTmuxSupport::missing()), true, std::nullopt,
         holdStart + " Install tmux there to keep sessions running.",
         NewSessionAgentStatus::notInstalled(), true /* Codex is there and preselected */},
        {"off", MachineState::off(), factsWith({ProviderID::claudeCode}), true,
         "studio is not connected, so a session can't start there now. Connect it in Settings "
         "\u203a Remote Computers.",
         std::nullopt, NewSessionAgentStatus::ready(), false},
        {"connecting", MachineState::connecting(), std::nullopt, std::nullopt,
         "studio is still connecting, so a session can't start there now.", std::nullopt,
         NewSessionAgentStatus::checking(), false},
    };
    for (const Case &c : cases) {
        NewSessionFixture f;
        f.machines.apply({machineStatus(rackStudio, c.state, c.facts, c.runtimeSafe)}, true);
        AppModel &window = f.window();
        NewSessionModel model(servicesOf(f), facetsOf(window), {rackStudio.id(), Path("/srv/app")});
        EXPECT_EQ(model.machineName(), "studio");
        EXPECT_EQ(model.machineNote(), c.machineNote) << c.what;
        const auto hold = model.holdNote();
        // Only the text is compared here, so that a case can state "no note" and a note's wording
        // in the same field. The icon is checked separately.
        EXPECT_EQ(hold ? std::optional(hold->text) : std::nullopt, c.holdNote) << c.what;
        if (hold) {
            EXPECT_EQ(hold->icon, "server.rack");
        }
        EXPECT_EQ(model.statuses().at(ProviderID::claudeCode), c.claude) << c.what;
        EXPECT_EQ(model.canStart(), c.canStart) << c.what;
    }
}

// The model is built while the computer is still connecting and must become able to start without
// being built again.
TEST(NewSessionModel, FollowsAComputerThatConnectsWhileTheSheetIsOpen) {
    NewSessionFixture f;
    f.machines.apply({machineStatus(rackStudio, MachineState::connecting())}, true);
    AppModel &window = f.window();
    NewSessionModel model(servicesOf(f), facetsOf(window), {rackStudio.id(), Path("/srv/app")});
    EXPECT_FALSE(model.canStart());
    // The status now brings the facts and a passed folder check as well. They name Claude Code,
    // the agent a model begins with when none is known to be ready.
    f.machines.apply({machineStatus(rackStudio, MachineState::connected(),
                                    factsWith({ProviderID::claudeCode}), true)},
                     true);
    // The model is asked to take in the new status before its note and canStart() are read.
    model.refreshMachine();
    EXPECT_EQ(model.machineNote(), std::nullopt);
    EXPECT_TRUE(model.canStart());
}

// Three results are kept apart: no field when there are no projects at all, an empty field when
// none applies, and entries otherwise.
TEST(NewSessionModel, BuildsTheProjectsFieldFromTheFolderAndTheOpenedFromProject) {
    NewSessionFixture f;
    AppModel &window = f.window();
    EXPECT_EQ(NewSessionModel(servicesOf(f), facetsOf(window), {std::nullopt, Path("/work/app")})
                  .projectsField(),
              std::nullopt)
        << "no projects at all: no field";

    // /elsewhere does not contain /work/app, so this project exists without applying to the
    // folder.
    const UserProject other = f.project("Other", {ProjectKey::local("/elsewhere")});
    EXPECT_EQ(NewSessionModel(servicesOf(f), facetsOf(window), {std::nullopt, Path("/work/app")})
                  .projectsField(),
              NewSessionProjectsField{})
        << "projects, none of them applies: an empty field";

    // Applies because /work contains /work/app, so a rule also takes folders below its own.
    const UserProject rule = f.project("Rule", {ProjectKey::local("/work")});
    NewSessionModel model(servicesOf(f), facetsOf(window), {std::nullopt, Path("/work/app")},
                          other.id());
    using Entry = NewSessionProjectsField::Entry;
    // The project opened from comes first and both start ticked. Each entry's last text gives the
    // reason it is listed, and the toggles below rely on "Rule" being at index 1.
    EXPECT_EQ(model.projectsField(),
              (NewSessionProjectsField{
                  {Entry{other.id(), "Other", true, "Opened from Other."},
                   Entry{rule.id(), "Rule", true, "Sessions started in this folder join Rule."}}}));
    model.toggleProject(rule.id());
    EXPECT_FALSE(model.projectsField()->entries[1].isOn);
    model.toggleProject(rule.id());
    EXPECT_TRUE(model.projectsField()->entries[1].isOn);
}

TEST(NewSessionModel, OffersTheOpenedFromProjectsFoldersFirst) {
    NewSessionFixture f;
    // Real folders are needed because the model looks them up on disk. "gone" is deliberately not
    // created, while "c" exists, so only being archived can keep it out.
    QTemporaryDir here;
    const std::string root = here.path().toStdString();
    for (const char *name : {"a", "b", "c"})
        std::filesystem::create_directories(root + "/" + name);
    const UserProject first = f.project("A first", {ProjectKey::local(root + "/a")});
    const UserProject second =
        f.project("B second", {ProjectKey::local(root + "/b"), ProjectKey::local(root + "/gone")});
    f.project("C archived", {ProjectKey::local(root + "/c")}, std::nullopt, true);
    AppModel &window = f.window();
    // The project is preset through the flag and not passed to the constructor, as happens when
    // the sheet is opened from a project.
    window.flags().setNewSessionProject(second.id());
    NewSessionModel model(servicesOf(f), facetsOf(window), {});
    EXPECT_EQ(model.fromProject(), second.id()) << "the entry point's preset";
    auto offeredNames = [&model] {
        std::vector<std::string> folders;
        // Held in a variable so that it lives through the loop, whatever projectFolders() returns
        // from inside it.
        const NewSessionProjects offered = model.projects();
        for (const auto &folder : offered.projectFolders())
            folders.push_back(std::filesystem::path(folder).parent_path().filename().string());
        return folders;
    };
    // The folders are looked at off the main thread (a hung mount must not freeze the
    // window): until then each counts as there.
    EXPECT_EQ(offeredNames(), (std::vector<std::string>{"b", "gone", "a"}));
    // Lets the folder lookup finish, after which "gone" drops out and the order of the others
    // stays the same.
    f.settle();
    EXPECT_EQ(offeredNames(), (std::vector<std::string>{"b", "a"}))
        << "missing folders and archived projects are not offered";
}

// Follows three projects through one start: the one opened from, one joined through its rule, and
// one whose rule applies but which was unticked.
TEST(NewSessionModel, StartsTheSessionWithTheTickedProjectsAndKeepsOutUntickedRuleProjects) {
    NewSessionFixture f;
    setReady(f, {ProviderID::claudeCode});
    const SessionKey launched = SessionKey::launch(testing::executionID(1));
    // Queues the launcher's answer beforehand, so the key of the session is known and can be
    // looked for in the window and in the store.
    f.actions.runner.launcher->launches.push_back(
        {testing::execution(1, ExecutionHost::tmux("/s", "a")), launched});
    // Two rules are needed here: a project remembers its last folder only when it has several rule
    // folders and the folder used is one of them.
    const UserProject opened =
        f.project("Opened", {ProjectKey::local("/elsewhere"), ProjectKey::local("/work/app")});
    const UserProject joined = f.project("Joined", {ProjectKey::local("/work")});
    const UserProject kept = f.project("Kept out", {ProjectKey::local("/work/app")});
    AppModel &window = f.window();
    // Raises the sheet and presets the project in the flags. The model below gets its folder
    // directly and takes the project from there.
    window.newSessionEntry().showInProject(opened);
    NewSessionModel model(servicesOf(f), facetsOf(window), {std::nullopt, Path("/work/app")});
    model.toggleProject(kept.id());

    ASSERT_TRUE(model.start());
    // Checked before settle(), so the sheet has to be gone without waiting for the launch.
    EXPECT_FALSE(window.flags().newSessionVisible()) << "the window hides the sheet";
    f.settle();
    ASSERT_TRUE(window.tabs().openSession());
    EXPECT_EQ(window.tabs().openSession()->key(), launched);
    // Has three outcomes: true for a member, false for a session recorded as kept out, and an
    // empty optional when the project has no entry for it.
    auto membership = [&](const UserProjectID &project) -> std::optional<bool> {
        const auto snapshot = f.actions.fixture.store.snapshot(project);
        for (const UserProjectMember &member : snapshot->members)
            if (member.session == launched)
                return member.isMember;
        return std::nullopt;
    };
    EXPECT_EQ(membership(opened.id()), true);
    EXPECT_EQ(membership(joined.id()), true);
    // Must be false and not empty: the rule for /work/app would take the session in, so the
    // refusal has to be recorded.
    EXPECT_EQ(membership(kept.id()), false);
    // The remembered folder is read from the loaded list, which may be updated later than the
    // memberships read from the store above.
    f.settle();
    EXPECT_EQ(f.projects.project(opened.id())->lastFolder, ProjectKey::local("/work/app"))
        << "the opened-from project remembers the folder";
}

TEST(NewSessionModel, AnUntickedOpenedFromProjectIsSimplyNotJoined) {
    NewSessionFixture f;
    setReady(f, {ProviderID::claudeCode});
    const SessionKey launched = SessionKey::launch(testing::executionID(1));
    f.actions.runner.launcher->launches.push_back(
        {testing::execution(1, ExecutionHost::tmux("/s", "a")), launched});
    // Its rule does not cover /work/app, so nothing would bring the session in by itself.
    // Unticking then needs no record, and the member list stays empty, unlike that of a rule
    // project which was unticked.
    const UserProject opened = f.project("Opened", {ProjectKey::local("/elsewhere")});
    AppModel &window = f.window();
    NewSessionModel model(servicesOf(f), facetsOf(window), {std::nullopt, Path("/work/app")},
                          opened.id());
    model.toggleProject(opened.id());
    ASSERT_TRUE(model.start());
    f.settle();
    EXPECT_TRUE(f.actions.fixture.store.snapshot(opened.id())->members.empty());
}

// The agent is ready, so the absent folder is the one thing that stops the start. The sheet stays
// up for the user to choose one.
TEST(NewSessionModel, RefusesToStartWithoutAFolder) {
    NewSessionFixture f;
    setReady(f, {ProviderID::claudeCode});
    AppModel &window = f.window();
    // With no session selected or open there is no folder to suggest, and the sheet appears
    // without one.
    window.newSessionEntry().show();
    NewSessionModel model(servicesOf(f), facetsOf(window), {});
    EXPECT_FALSE(model.start());
    EXPECT_TRUE(window.flags().newSessionVisible());
}

TEST(NewSessionModel, FilesEachComputersFolderListsUnderThatComputer) {
    NewSessionFixture f;
    f.machines.apply({machineStatus(rackStudio, MachineState::connected())}, true);
    f.addIndexed("claude:local", "/work/app");
    AppModel &window = f.window();
    NewSessionModel model(servicesOf(f), facetsOf(window), {});
    // The first load is still pending when the computer changes, and the second when it changes
    // back. Each result must be filed under the computer it was asked for and not under the one
    // selected when it arrives.
    detach(model.loadProjects(), "test");
    model.select(rackStudio.id());
    detach(model.loadProjects(), "test");
    model.select(std::nullopt);
    f.settle();
    ASSERT_TRUE(model.lists().contains(std::nullopt));
    ASSERT_TRUE(model.lists().contains(rackStudio.id()));
    EXPECT_EQ(model.lists().at(std::nullopt).recents.size(), 1u);
    // An entry with no folders, as opposed to no entry, shows that the load for this computer
    // finished.
    EXPECT_TRUE(model.lists().at(rackStudio.id()).recents.empty());
    EXPECT_EQ(model.projects().recents(), (std::vector<std::filesystem::path>{"/work/app/"}));
}

// Whether the picker opens depends on the computer alone: studio is connected but its facts list
// no agent, and the picker still opens there.
TEST(NewSessionModel, OpensTheRemoteFolderPickerOnlyWhereASessionCanStart) {
    NewSessionFixture f;
    const Machine away = remoteMachine("away-identity", "away");
    f.machines.apply({machineStatus(rackStudio, MachineState::connected(), factsWith({})),
                      machineStatus(away, MachineState::off())},
                     true);
    AppModel &window = f.window();
    // Records what the model passes to the maker, so the test can check the path shown and count
    // how many pickers were made.
    struct Made {
        std::string path;
        std::optional<std::string> home;
    };
    std::vector<Made> made;
    // Stands in for the usual way of making a picker. The lookup answers that the folder is
    // missing without asking a computer.
    auto maker = [&](MachineID machine, std::string name, std::string path,
                     std::optional<std::string> home) {
        made.push_back({path, home});
        RemoteFolderModel::LookUp lookUp = [](std::string,
                                              MachineID) -> QCoro::Task<core::RemoteFolderAnswer> {
            co_return core::RemoteFolderAnswer{core::RemoteFolderAnswer::Missing{}};
        };
        return std::make_shared<RemoteFolderModel>(machine, name, path, home, nullptr, lookUp,
                                                   f.actions.fixture.sleeper);
    };

    NewSessionModel model(servicesOf(f), facetsOf(window), {rackStudio.id(), std::nullopt});
    model.folderPickerMaker = maker;
    model.chooseOnMachine();
    ASSERT_TRUE(model.folderSheet());
    EXPECT_EQ(model.folderSheet()->answer(), RemoteFolderModel::Answer{})
        << "no folder chosen: nothing checked";
    // Choosing does two things at once: it sets the model's directory and closes the picker.
    model.chose("/srv/new");
    EXPECT_EQ(model.directory(), Path("/srv/new"));
    EXPECT_FALSE(model.folderSheet());

    // With /home/dev as the home folder from the facts, /home/dev/site reaches the picker as
    // ~/site. Since there is a path this time, the picker has an answer to show right after
    // opening.
    model.setDirectory(Path("/home/dev/site"));
    model.chooseOnMachine();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[1].path, "~/site") << "the home folder shows as ~";
    EXPECT_NE(model.folderSheet()->answer(), RemoteFolderModel::Answer{}) << "checked at once";
    // Closing without a choice must leave the folder as it was.
    model.closeFolderSheet();
    EXPECT_EQ(model.directory(), Path("/home/dev/site"));

    model.select(away.id());
    model.chooseOnMachine();
    EXPECT_FALSE(model.folderSheet()) << "not on a computer that cannot take a session";
    // The count is unchanged, so the maker was not even called for the computer that is off.
    EXPECT_EQ(made.size(), 2u);
    // Lets the lookup begun by the second picker finish while the fixture still exists.
    f.settle();
}

} // namespace
} // namespace corvane::ui
