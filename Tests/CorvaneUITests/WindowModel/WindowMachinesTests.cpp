/*
 * Checks what a window does with sessions and folders on other computers: how it names them,
 * shortens their paths, filters by them, relocates their folders and lets go of them when a
 * computer is removed. Most tests use windows that share one machines model, fed with a published
 * list of two computers. A removal goes through that model to the handlers the windows have
 * registered, or straight to one window when only its own reaction matters. The last tests check
 * the texts that tell where a session runs and what ends it.
 */
#include "WindowModel/ActionsFixture.h"
#include "WindowModel/WindowTestValues.h"

#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Presentation/SessionPresentation.h"
#include "CorvaneUI/Views/Common/SessionTexts.h"
#include "CorvaneUI/Views/Sheets/StopSessionQuestion.h"
#include "CorvaneUI/Views/Window/ViewServices.h"
#include "CorvaneUI/WindowModel/TabClosing.h"
#include "CorvaneUI/WindowModel/TabNavigation.h"
#include "CorvaneUI/WindowModel/WindowMachines.h"
#include "CorvaneUI/WindowModel/WindowQuestions.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"
#include "Machines/PublishedMachines.h"

#include "CorvaneCore/Files/FilePaths.h"

#include <QDir>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::ActionsFixture;
using testing::key;
using testing::on;
using testing::PublishedMachines;
using testing::SessionRow;

const Machine studio("studio-identity", "Studio", "me@studio", "pc", true, {}, Date{});
const Machine attic("attic-identity", "Attic", "me@attic", "pc", true, {}, Date{});
// Never published to the machines model, so sessions with this identity stand for a computer the
// settings do not know.
const MachineID stranger = MachineID::fromIdentity("stranger-identity");

constexpr const char *notInSettings = "On a computer that is not in Settings › Remote Computers";

// The key alone decides where the session lives: one built with on() belongs to that computer, a
// plain one such as "claude:a" to this computer. The key must parse, as the result is dereferenced
// without a test.
SessionSummary remoteSession(const std::string &k, std::optional<std::filesystem::path> folder,
                             SessionAvailability availability = SessionAvailability::ok,
                             std::vector<std::string> earlier = {}) {
    return SessionSummary(*SessionKey::fromRawValue(k), ProviderID::claudeCode, "A session",
                          SessionSummary::DisplayNameSource::firstQuery, std::nullopt,
                          std::move(folder), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, Date{}, std::nullopt, SessionOrigin::interactive,
                          availability, false, false, {}, std::nullopt, 1, std::move(earlier), {});
}

core::MachineStatus connected(const Machine &machine, std::optional<std::string> home) {
    core::MachineStatus status{machine, core::MachineState::connected(), std::nullopt, {}, {},
                               true};
    // Without a home the facts stay unset, as for a computer that is connected but has not
    // reported them yet.
    if (home) {
        status.facts = core::MachineFacts{};
        status.facts->home = *home;
    }
    return status;
}

// Windows over a machines model whose computers the test publishes: Studio (home /home/u/)
// and Attic (no home reported yet).
struct MachineWindows {
    ActionsFixture f;
    PublishedMachines port;
    // Declared after the port and the fixture because it holds on to the port and the fixture's
    // background, and so has to be destroyed before them.
    MachinesModel machines{port, f.fixture.background};

    MachineWindows() {
        machines.start();
        // The model subscribes some time after start(). A list published before a feed exists
        // would have nobody to reach, so wait for the feed first; port.feeds is read under the
        // port's lock.
        EXPECT_TRUE(f.fixture.waitFor([&] {
            std::lock_guard guard(port.lock);
            return !port.feeds.empty();
        }));
        port.publish({connected(studio, "/home/u/"), connected(attic, std::nullopt)});
        // Tests count on both names from their first line, so wait until the published list has
        // arrived in the model.
        EXPECT_TRUE(f.fixture.waitFor([&] { return machines.badges().size() == 2; }));
    }
    ~MachineWindows() {
        // The order matters: the windows go first, since their contexts point to the machines
        // model, then the model stops, and the last settle() lets the ended tasks finish while the
        // pool still exists.
        f.windows.clear();
        machines.stop();
        f.settle();
    }
    // Makes a further window on each call, not started. The reference stays valid when more are
    // added, because the vector holds pointers, and ends when the window is taken out of
    // f.windows.
    AppModel &window(const WindowID &id = WindowID::primary()) {
        WindowContext context = f.context();
        context.machines = &machines;
        f.windows.push_back(std::make_unique<AppModel>(id, context));
        f.windows.back()->setWindows(&f.fixture.peers);
        return *f.windows.back();
    }
    // The folder the store holds for a session (the one it was located in), if any.
    std::optional<std::string> folderOf(const std::string &k) {
        const auto stored = f.fixture.store.session(key(k));
        // An unknown session and one without a project both give nullopt, so a test expecting
        // nullopt must make sure that the session exists.
        if (!stored || !stored->project())
            return std::nullopt;
        // Compared as a path key, so that spellings such as a closing slash make no difference.
        return core::FilePaths::key(stored->project()->path);
    }
    void remove(const MachineID &machine) {
        // detach() starts the removal without waiting for it. settle() then lets it and the
        // windows' handlers finish, so callers can check the outcome at once.
        detach(machines.remove(machine, false), "removing a computer");
        f.settle();
    }
};

TEST(WindowMachines, RowHelpNamesTheComputerAndWarnsOfOneNotInSettings) {
    MachineWindows w;
    WindowMachines &machines = w.window().machines();
    const std::string earlier = "\n\nEarlier in this conversation:\n\u2022 First try";
    // The help is put together in a fixed order: first the computer and folder, or in their place
    // what is wrong with the session, then the line about the settings, then the earlier titles. A
    // session with neither a folder nor a problem shows its title. The folder is written in full,
    // without a tilde.
    struct Case {
        SessionSummary session;
        std::string help;
    } cases[] = {
        {remoteSession(on("claude:a", studio.id()), "/home/u/p/"), "Studio: /home/u/p"},
        {remoteSession(on("claude:a", studio.id()), "/home/u/p", SessionAvailability::ok,
                       {"First try"}),
         "Studio: /home/u/p" + earlier},
        {remoteSession(on("claude:a", studio.id()), std::nullopt), "A session"},
        {remoteSession(on("claude:a", studio.id()), "/p", SessionAvailability::transcriptDeleted),
         "The provider deleted this transcript, so it cannot be resumed."},
        {remoteSession(on("claude:a", stranger), "/p", SessionAvailability::folderMissing,
                       {"First try"}),
         std::string("This session's folder has moved. Locate it, or resume in another folder.\n") +
             notInSettings + earlier},
        {remoteSession(on("claude:a", stranger), "/srv/x"),
         std::string("another computer: /srv/x\n") + notInSettings},
    };
    for (const Case &c : cases)
        EXPECT_EQ(machines.rowHelp(c.session), c.help) << c.session.key().rawValue();

    // A session on this computer gets the plain help with no computer in it. Its machine name is
    // empty, which differs from an unknown computer: that one has the name "another computer".
    const SessionSummary here =
        remoteSession("claude:a", "/work/app", SessionAvailability::ok, {"x"});
    EXPECT_EQ(machines.rowHelp(here), presentation::rowHelp(here));
    EXPECT_FALSE(machines.machineName(here.machine()));
    EXPECT_EQ(machines.machineName(stranger), "another computer");
}

TEST(WindowMachines, PathsShowTheirComputersHomeAsTilde) {
    MachineWindows w;
    WindowMachines &machines = w.window().machines();
    // Taken from the running system, because a path on this computer is shortened by the real home
    // folder.
    const std::string home = QDir::homePath().toStdString();
    // The home must match whole folder names: with Studio's "/home/u/", "/home/u/x" becomes "~/x"
    // but "/home/ux" stays. Attic has reported no home and the stranger is unknown, so their paths
    // are shown in full instead of being shortened by another computer's home.
    struct Case {
        std::string path;
        std::optional<MachineID> machine;
        std::string shown;
    } cases[] = {
        {"/home/u", studio.id(), "~"},
        {"/home/u/", studio.id(), "~"},
        {"/home/u/x", studio.id(), "~/x"},
        {"/home/ux", studio.id(), "/home/ux"},
        {"/home/u/x", attic.id(), "/home/u/x"},
        {"/home/u/x", stranger, "/home/u/x"},
        {home + "/code", std::nullopt, "~/code"},
    };
    for (const Case &c : cases) {
        const ProjectRef folder{c.path, std::nullopt, std::nullopt, std::nullopt, false, c.machine};
        EXPECT_EQ(machines.shownPath(folder), c.shown) << c.path;
    }

    const ProjectRef onStudio{"/home/u/app", std::nullopt, std::nullopt,
                              std::nullopt,  false,        studio.id()};
    EXPECT_EQ(machines.shownPath(core::FolderChoice::sessions({onStudio, Date{}}, std::nullopt)),
              "~/app")
        << "a row without a path uses its computer's home";
    // These two choices carry just a path, so they are taken as folders on this computer. Studio's
    // home therefore does not shorten "/home/u/x".
    EXPECT_EQ(machines.shownPath(core::FolderChoice::noSessions(home + "/new")), "~/new");
    EXPECT_EQ(machines.shownPath(core::FolderChoice::create("/home/u/x")), "/home/u/x");
    // A folder row's help: its path key, after the name of the computer it is on.
    const struct {
        std::string path;
        std::optional<MachineID> machine;
        std::string help;
    } helps[] = {
        {"/home/u/app", studio.id(), "Studio: /home/u/app"},
        {"/srv/x/", studio.id(), "Studio: /srv/x"},
        {"/home/u/src/parser/", std::nullopt, "/home/u/src/parser"},
        {"/", std::nullopt, "/"},
    };
    // Help shows the full path key where the row shows a tilde. The closing slash goes, except for
    // "/", which would otherwise be left empty.
    for (const auto &c : helps) {
        const ProjectRef folder{c.path, std::nullopt, std::nullopt, std::nullopt, false, c.machine};
        EXPECT_EQ(machines.folderHelp(folder), c.help) << c.path;
    }
}

TEST(WindowMachines, TheFilterOffersTheComputersOfTheMachinesModel) {
    MachineWindows w;
    std::vector<std::string> names;
    for (const MachineBadge &badge : w.window().machines().filterableMachines())
        names.push_back(badge.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Studio", "Attic"}));

    // A window whose context has no machines model still has to answer: nothing to filter by, a
    // badge with the general name for any computer, and no removals to follow.
    ActionsFixture bare;
    AppModel &alone = bare.window();
    EXPECT_TRUE(alone.machines().filterableMachines().empty());
    EXPECT_EQ(alone.machines().machineBadge(studio.id())->name, "another computer");
    EXPECT_FALSE(alone.machines().followsMachineRemovals());
}

TEST(WindowMachines, TheArchivedToggleShowsWhileArchivedSessionsExistOrAreListed) {
    ActionsFixture f;
    AppModel &window = f.window();
    window.start();
    f.settle();
    EXPECT_FALSE(window.machines().showsArchivedToggle());

    SessionFilter archived = window.browser().filter();
    archived.showArchived = true;
    // No archived session exists yet. The toggle has to show all the same, or the user could not
    // switch the filter back.
    window.setFilter(archived);
    EXPECT_TRUE(window.machines().showsArchivedToggle()) << "the list already shows them";

    // Back to the default filter, so that the toggle can now come only from the archived session
    // in the store.
    window.setFilter(AppModel::browserFilter());
    f.fixture.addSession("claude:old", "2024-03-01 10:00:00.000");
    f.fixture.store.setArchived(true, key("claude:old"));
    // The probe learns of the row through the store's observation, which delivers later, so a
    // check made at once could still find it empty.
    ASSERT_TRUE(f.fixture.waitFor([&] { return !window.archivedProbe().rows().empty(); }));
    EXPECT_TRUE(window.machines().showsArchivedToggle()) << "one archived session exists";
    window.stop();
}

TEST(WindowMachines, RemovingAComputerTakesItsSessionsOutOfTheWindow) {
    MachineWindows w;
    const std::string r1 = on("claude:r1", studio.id());
    const std::string r2 = on("claude:r2", studio.id());
    const std::string a1 = on("claude:a1", attic.id());
    w.f.fixture.openSessions.list({SessionRow{.key = "claude:a"}.summary(),
                                   SessionRow{.key = r1}.summary(), SessionRow{.key = a1}.summary(),
                                   SessionRow{.key = r2}.summary()});
    AppModel &primary = w.window();
    AppModel &second = w.window(WindowID::openingFor(key("claude:x")));
    // The order of opening sets which tab is the most recent: r1 ends in front with a1 just before
    // it, so a1 has to take over when r1 goes. r2 is in the shared list too but is opened only in
    // the second window.
    for (const std::string &k : {std::string("claude:a"), a1, r1})
        primary.navigation().open(key(k), false);
    primary.tabs().setListSelection({key(r2), key("claude:a")});
    // The filter is scoped to the computer about to be removed. If it kept that scope, the list
    // would be limited to a computer that no longer exists; it has to fall back to no scope.
    SessionFilter scoped = primary.browser().filter();
    scoped.machine = MachineScope::machine(studio.id());
    primary.setFilter(scoped);
    second.navigation().open(key(r2), false);

    w.remove(studio.id());

    ASSERT_TRUE(primary.tabs().openSession());
    EXPECT_EQ(primary.tabs().openSession()->key().rawValue(), a1)
        << "the front moves to the most recent tab on another computer";
    for (const SessionKey &selected : primary.tabs().listSelection())
        EXPECT_NE(selected.machine(), studio.id()) << selected.rawValue();
    EXPECT_FALSE(primary.browser().filter().machine);
    // It is left open whether the second window shows another session or none; it just may not
    // stay on Studio.
    EXPECT_FALSE(second.tabs().openSession() &&
                 second.tabs().openSession()->machine() == studio.id());
    EXPECT_EQ(w.f.openKeys(), (std::vector<std::string>{"claude:a", a1}));
}

TEST(WindowMachines, TheSelectionLosesTheComputerAndAFilterScopedElsewhereIsLeftAlone) {
    struct Case {
        const char *name;
        std::optional<MachineScope> scope;
    } cases[] = {
        {"every computer", std::nullopt},
        {"this computer", MachineScope::thisMac()},
        {"another computer", MachineScope::machine(attic.id())},
    };
    MachineWindows w;
    AppModel &window = w.window();
    window.tabs().setListSelection({key(on("claude:r", studio.id())), key("claude:a")});
    // Called directly and not through the machines model, so that this window's own reaction is
    // tested without a real removal.
    window.machines().machineRemoved(studio.id());
    EXPECT_EQ(window.tabs().listSelection(), WindowTabs::KeySet{key("claude:a")});
    // One window serves all the cases, each setting its own scope first. Only a scope naming the
    // removed computer may be reset, and "every computer" must not turn into "this computer" or
    // the reverse.
    for (const Case &c : cases) {
        SessionFilter filter = window.browser().filter();
        filter.machine = c.scope;
        window.setFilter(filter);
        window.machines().machineRemoved(studio.id());
        EXPECT_EQ(window.browser().filter().machine, c.scope) << c.name;
    }
}

TEST(WindowMachines, OnlyThePrimaryWindowDropsTheSharedTabs) {
    MachineWindows w;
    const std::string r1 = on("claude:r1", studio.id());
    w.f.fixture.openSessions.list(
        {SessionRow{.key = "claude:a"}.summary(), SessionRow{.key = r1}.summary()});
    // No primary window is made here, so any change to the shared list would have to come from
    // this one.
    AppModel &second = w.window(WindowID::openingFor(key("claude:x")));
    second.navigation().open(key(r1), false);

    w.remove(studio.id());

    // r1 stays in the shared list although its computer is gone: a secondary window clears its own
    // front and leaves the list to the primary one.
    EXPECT_EQ(w.f.openKeys(), (std::vector<std::string>{"claude:a", r1}));
    EXPECT_FALSE(second.tabs().openSession()) << "its front left the removed computer";
}

TEST(WindowMachines, RemovalsAreFollowedOnceAndNoLongerAfterTheWindowStops) {
    MachineWindows w;
    AppModel &window = w.window();
    EXPECT_TRUE(window.machines().followsMachineRemovals());
    // The window follows removals from its creation, before start(). Asking again must not
    // register a second handler, or each removal would be handled twice; the count below stays at
    // two.
    window.machines().followMachineRemovals();
    // The window's own and its file workspace's, which the window made follow the computers.
    EXPECT_EQ(w.machines.removalHandlers.size(), 2u);

    window.stop();
    EXPECT_TRUE(w.machines.removalHandlers.empty());
    // Stopping once more, with no handler left, has to do nothing.
    window.machines().stopFollowingMachineRemovals();

    window.start();
    EXPECT_EQ(w.machines.removalHandlers.size(), 2u) << "shown again, it follows anew";
    window.stop();

    // This window is destroyed without stop(), unlike the first, so its handlers have to go or
    // fall silent by its destruction alone. The reference is not used once pop_back() has run.
    AppModel &gone = w.window();
    w.f.windows.pop_back();
    (void)gone;
    w.remove(studio.id()); // a handler left behind by a window that is gone does nothing
}

TEST(WindowMachines, LocatingAFolderAsksWhereItLivesAndStoresTheAnswer) {
    MachineWindows w;
    w.f.fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
    AppModel &window = w.window();
    const SessionSummary remote = remoteSession(on("claude:r", studio.id()), "/srv/old");
    // A folder on another computer is asked for by a question in the window, where the path is
    // typed, and not by the chooser for local folders.
    window.machines().locateFolder(remote);
    ASSERT_TRUE(window.questions().locatingFolder());
    // Only the closing of the question is checked. The store has no row for "claude:r", so there
    // is no stored folder to compare.
    window.machines().relocate(remote, "~/moved/../app");
    EXPECT_FALSE(window.questions().locatingFolder());

    const SessionSummary here = *w.f.fixture.store.session(key("claude:a"));
    int asked = 0;
    std::optional<std::filesystem::path> answer;
    // Stands in for the system's chooser. It reads "answer" by reference each time it runs, so the
    // test can cancel with nullopt first and give a folder on the next call.
    window.machines().chooseLocalFolder =
        [&](const SessionSummary &) -> QCoro::Task<std::optional<std::filesystem::path>> {
        ++asked;
        co_return answer;
    };
    window.machines().locateFolder(here);
    w.f.settle();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(window.questions().locatingFolder()) << "a session here uses the chooser";
    EXPECT_EQ(w.folderOf("claude:a"), std::nullopt) << "cancelled: nothing changes";

    // The same session again, now with a folder chosen. The new folder reaches the store later,
    // hence the wait.
    answer = "/work/moved";
    window.machines().locateFolder(here);
    EXPECT_TRUE(w.f.fixture.waitFor([&] { return w.folderOf("claude:a") == "/work/moved"; }));
}

TEST(WindowMachines, AWindowClosedWhileTheFolderChooserIsOpenChangesNothing) {
    MachineWindows w;
    w.f.fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
    AppModel &window = w.window();
    Sleeper *sleeper = &w.f.fixture.sleeper;
    // The token belongs to the test and not to the window. Closing the window therefore does not
    // cancel the chooser's sleep, and the answer still comes after the window is gone.
    QObject owner;
    TaskSlot slot(&owner);
    const Token token = slot.begin();
    bool answered = false;
    window.machines().chooseLocalFolder =
        [sleeper, token, &answered](const SessionSummary &) -> QCoro::Task<std::optional<std::filesystem::path>> {
        co_await sleeper->sleep(std::chrono::seconds(1), token);
        answered = true;
        co_return std::filesystem::path("/work/moved");
    };
    // The chooser is now waiting in its sleep. The window is destroyed during that wait, and the
    // second that passes afterwards wakes the chooser.
    window.machines().locateFolder(*w.f.fixture.store.session(key("claude:a")));
    w.f.windows.clear();
    w.f.fixture.advance(std::chrono::seconds(1));
    w.f.settle();
    // Proves that a folder was really returned. Without this the unchanged store could just mean
    // that the chooser never came to its end.
    EXPECT_TRUE(answered);
    EXPECT_EQ(w.folderOf("claude:a"), std::nullopt);
}

TEST(WindowMachines, CopyingAFolderPathPutsItsKeyOnThePasteboard) {
    ActionsFixture f;
    std::vector<std::string> copied;
    WindowContext context = f.context();
    // Must be set before the window is built from the context.
    context.copyText = [&](const std::string &text) { copied.push_back(text); };
    AppModel window(WindowID::primary(), context);
    window.machines().copyFolderPath(remoteSession(on("claude:r", studio.id()), "/srv/site/"));
    window.machines().copyFolderPath(remoteSession("claude:a", std::nullopt));
    // One entry for two calls: "/srv/site/" is copied as its key without the closing slash, and a
    // session without a folder copies nothing, not even an empty text.
    EXPECT_EQ(copied, std::vector<std::string>{"/srv/site"});
}

TEST(SessionTexts, ASessionHeldByItsConnectionSaysItEndsWithIt) {
    MachineWindows w;
    AppModel &window = w.window();
    const SessionTexts::Sources texts = ViewServices::sessionTexts(window);
    const std::string bound = on("claude:b", studio.id());
    const std::string kept = on("claude:k", studio.id());
    // Two runs on Studio that differ in their host. The direct one lives no longer than the
    // connection, while the one under tmux goes on without it, so only the first may carry the
    // note.
    for (const auto &[k, host, n] :
         {std::tuple{bound, ExecutionHost::remoteDirect(studio.id()), 1},
          std::tuple{kept, ExecutionHost::remoteTmux(studio.id(), "/tmp/s", "cv-k"), 2}}) {
        SessionRunner::Running run{key(k), testing::execution(n, host)};
        run.displayName = "Build";
        w.f.runner.runner->record(run, key(k));
    }
    const std::string note = "Not kept running: this session ends when the connection to Studio "
                             "does.";
    // "claude:here" has no recorded run and so gets no note either.
    struct Case {
        std::string key;
        std::optional<std::string> note;
    } cases[] = {{bound, note}, {kept, std::nullopt}, {"claude:here", std::nullopt}};
    for (const Case &c : cases) {
        const SessionSummary listed = remoteSession(c.key, "/srv/app");
        EXPECT_EQ(SessionTexts::connectionBoundNote(texts, listed), c.note) << c.key;
        // Both helps end with the note on a line of its own, and without a note they must stay
        // exactly as they were. The title comes from the listed session, "A session", and not from
        // the run's display name "Build".
        const std::string tail = c.note ? "\n" + *c.note : "";
        EXPECT_EQ(SessionTexts::tabHelp(texts, listed), "A session" + tail) << c.key;
        EXPECT_EQ(SessionTexts::openRowHelp(texts, listed),
                  window.machines().rowHelp(listed) + tail)
            << c.key;
    }
    // The stop question names the computer the held run executes on, even for a session whose
    // key names none.
    SessionRunner::Running away{
        key("claude:away"),
        testing::execution(3, ExecutionHost::remoteTmux(studio.id(), "/tmp/s", "cv-away"))};
    w.f.runner.runner->record(away, key("claude:away"));
    for (const auto &[k, title] :
         {std::pair{kept, "Stop A session on Studio?"},
          std::pair{std::string("claude:away"), "Stop A session on Studio?"},
          std::pair{std::string("claude:here"), "Stop A session?"}}) {
        const SessionSummary listed = remoteSession(k, std::nullopt);
        EXPECT_EQ(SessionTexts::stopTitle(texts, listed), title) << k;
        // The question's sheet has to carry the same title as the text helper, so both are checked
        // with each session.
        EXPECT_EQ(StopSessionQuestion::spec(texts, window.tabClosing(), listed).title, title) << k;
    }
    EXPECT_EQ(SessionTexts::stopLabel(texts, remoteSession(kept, std::nullopt)),
              "Stop A session on Studio");
}

TEST(TabClosing, AStoppedSessionsNoticeNamesItsComputer) {
    MachineWindows w;
    w.f.runner.runner->start();
    w.f.settle();
    // Studio has to count as connected for the runner before the stop is asked for.
    w.f.runner.machines->connected.insert(studio.id().rawValue());
    const std::string k = on("claude:a", studio.id());
    w.f.recordRun(k, 1);
    w.f.fixture.openSessions.list({testing::row(k)});
    AppModel &window = w.window();
    window.tabClosing().stopProcess(testing::row(k));
    w.f.settle();
    // No real process ends here, so the test reports the exit itself: signal 15 is SIGTERM, an
    // ordinary request to terminate. The execution carries the same number, 1, as the recorded
    // run, which ties the exit to that run.
    w.f.runner.post(
        core::ExecutionEvent::exited(testing::execution(1).ended(ExitStatus::signalled(15))));
    // The runner's time is moved through its own fixture, apart from the sleeper of the window
    // fixture.
    w.f.runner.advance(std::chrono::milliseconds(50));
    w.f.settle();
    const auto &notice = window.tabClosing().stopNotices().latest();
    // Stops the test here if no notice came, since the next line reads its text.
    ASSERT_TRUE(notice);
    // Looks just for the computer's name within the notice, so the rest of the wording can change
    // without breaking this test.
    EXPECT_NE(notice->text.find(" on Studio"), std::string::npos) << notice->text;
}

} // namespace
} // namespace corvane::ui
