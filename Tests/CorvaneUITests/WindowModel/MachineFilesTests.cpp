/*
 * Puts a session on another computer in front of a window and checks which folder and file system
 * the files panel takes, and what becomes of paths and terminal links that name something there.
 * The fixture's port publishes computers as connected or away and hands out their fake file
 * systems. A link is looked up on its own computer and ends as an editor request, a revealed
 * folder, a finder query, a copied path with a note, or a beep. Answers arrive later, so the tests
 * settle before checking, or hold an answer back to see that a stale one is dropped.
 */
#include "WindowModel/MachineFilesFixture.h"

#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/WindowModel/FrontFiles.h"
#include "CorvaneUI/WindowModel/TerminalLinks.h"

#include <algorithm>

namespace corvane::ui {
namespace {

using testing::MachineFilesWindow;
using testing::SessionRow;
using Destination = WorkspaceFiles::Destination;
using OpenRequest = EditorTabs::OpenRequest;

// A window whose front session runs in "/srv/app" on the studio, the panel on that folder with
// the studio's files: "main.c" and the folder "docs" there, the folder "/srv/site" beside it,
// the project holding "src/only.c" and two "util.h". The session's run, when a test records one,
// works in "/srv/other", where "x.c" is.
struct MachineLinkWindow : MachineFilesWindow {
    // The "@" and machine id in the key are what place the session on the studio. Both come from
    // the base, which is complete before this member is built.
    SessionSummary front = SessionRow{.key = on("claude:r", studio),
                                      .projectPath = "/srv/app",
                                      .workingDirectory = "/srv/app"}
                               .summary();

    // The files are offered before the studio is published as connected, so they can be handed out
    // from the first time it is asked. When not connected, the studio is published as away and
    // offers none.
    explicit MachineLinkWindow(bool connected = true) {
        // These entries answer a lookup of a single path; "~" in a link stands for /home/ada.
        studioFiles->entries = {{"/srv/app", FileStat::Kind::folder},
                                {"/srv/app/main.c", FileStat::Kind::regular},
                                {"/srv/app/docs", FileStat::Kind::folder},
                                {"/srv/site", FileStat::Kind::folder},
                                {"/srv/other/x.c", FileStat::Kind::regular},
                                {"/home/ada/notes.md", FileStat::Kind::regular}};
        // The project listing is separate from the entries and relative to the root. None of these
        // files is an entry, so a link to one can be found by the project search alone.
        studioFiles->setProjectFiles({"src/only.c", "src/util.h", "lib/util.h"});
        if (connected)
            offerStudioFiles();
        publish({{studio, connected}});
        show(front);
    }
    // The run works in /srv/other while the front session is in /srv/app, so the path that opens
    // tells which folder a relative link was resolved against. Process and host are passed
    // separately because a test gives them different computers.
    void recordRun(const ProcessRef &process, const ExecutionHost &host) {
        Execution execution(testing::executionID(1), ProviderID::claudeCode, "/srv/other",
                            date::fromSecondsSince1970(0), ExecutionOrigin::corvane, process,
                            std::nullopt, host, ExecutionRole::agent, std::nullopt, std::nullopt,
                            false);
        f.runner.runner->record(SessionRunner::Running{front.key(), execution}, front.key());
    }
    TerminalLinks &links() { return window->terminalLinks(); }
    // Returns whether the link was taken, after its lookup and search have ended. Tests that step
    // in while a search is pending call openRemoteLink() themselves, as the settle here would wait
    // the search out.
    bool click(const std::string &text) {
        const bool taken = links().openRemoteLink(text, studio.id(), front.key());
        f.settle();
        return taken;
    }
    OpenRequest opened(const std::string &path, std::optional<int> line = std::nullopt) const {
        std::optional<core::TextLocation> location;
        if (line)
            location = core::TextLocation{*line};
        return OpenRequest{FileLocation{studio.id(), path}, location, true};
    }
};

// The project folder comes first; the working folder stands in when the project is missing or
// there is none. A trailing slash is dropped, so "/srv/app/sub/" gives "/srv/app/sub".
TEST(MachineFiles, AFrontSessionOnAComputerShowsItsFolderThereOnceItsFileSystemAnswers) {
    MachineFilesWindow w;
    w.publish({{w.studio, true}});
    w.offerStudioFiles();
    struct Case {
        std::string name;
        SessionRow row;
        std::optional<std::string> root;
        std::optional<std::string> problem;
    } cases[] = {
        {"its project",
         {.projectPath = "/srv/app", .workingDirectory = "/srv/app/sub"},
         "/srv/app",
         std::nullopt},
        {"a moved project: its working folder",
         {.projectPath = "/srv/app", .projectMissing = true, .workingDirectory = "/srv/app/sub/"},
         "/srv/app/sub",
         std::nullopt},
        {"no project: its working folder",
         {.projectPath = std::nullopt, .workingDirectory = "/srv/site"},
         "/srv/site",
         std::nullopt},
        {"no folder at all",
         {.projectPath = std::nullopt, .workingDirectory = std::nullopt},
         std::nullopt,
         "This session has no folder yet."},
    };
    // Not const: the row's key needs the studio's id and is filled in inside the loop.
    for (Case &c : cases) {
        // A session of this computer goes in front between cases, so a root left over from the
        // case before cannot pass for the new one.
        w.show(SessionRow{.key = "claude:here", .projectPath = "/work/app"}.summary());
        ASSERT_EQ(w.files().root().fileSystem(), nullptr) << "nothing is listed here yet";
        c.row.key = w.on("claude:r", w.studio);
        w.show(c.row.summary());
        const auto &root = w.files().root().location();
        EXPECT_EQ(root ? std::optional(root->path) : std::nullopt, c.root) << c.name;
        EXPECT_EQ(w.files().root().problem(), c.problem) << c.name;
        // Even with a location the root has no URL, since its folder is on the studio.
        EXPECT_FALSE(w.files().root().url()) << c.name;
        if (c.root) {
            EXPECT_EQ(root->machine, w.studio.id()) << c.name;
            // Compares pointers: the root must hold the very file system that was offered.
            EXPECT_EQ(w.files().root().fileSystem(), w.studioFiles) << c.name;
        }
    }
}

TEST(MachineFiles, ARootWaitingForItsComputerTakesItsFileSystemWhenItConnects) {
    MachineFilesWindow w;
    w.publish({{w.studio, false}, {w.attic, false}});
    // The location follows from the session alone, so it is set while the studio is away. Just the
    // file system has to wait.
    w.show(SessionRow{.key = w.on("claude:r", w.studio), .projectPath = "/srv/app"}.summary());
    ASSERT_EQ(w.files().root().location(), (FileLocation{w.studio.id(), "/srv/app"}));
    EXPECT_EQ(w.files().root().fileSystem(), nullptr) << "the computer is away";

    // Another computer connecting leaves the root waiting.
    w.publish({{w.studio, false}, {w.attic, true}});
    EXPECT_EQ(w.files().root().fileSystem(), nullptr);

    // Offered before the studio connects, since the connection is what makes the waiting root take
    // it. No session is shown again in between.
    w.offerStudioFiles();
    w.publish({{w.studio, true}, {w.attic, true}});
    EXPECT_EQ(w.files().root().fileSystem(), w.studioFiles);
    // The lock guards what the port records, which other threads may be writing.
    std::lock_guard guard(w.port.lock);
    EXPECT_EQ(std::count(w.port.asked.begin(), w.port.asked.end(), w.attic.id()), 1)
        << "a computer that stays connected is asked once";
}

TEST(MachineFiles, ThePanelFollowsTheFrontComputersNameAsItAppearsOrChanges) {
    MachineFilesWindow w;
    // Shown before any computer is published, so the first step below is also the first time the
    // studio's name is known.
    w.show(SessionRow{.key = w.on("claude:r", w.studio), .projectPath = "/srv/app"}.summary());
    const FileLocation root{w.studio.id(), "/srv/app"};
    ASSERT_EQ(w.files().root().location(), root);
    struct Step {
        std::string name;
        std::string badge;
        bool repointed;
    } steps[] = {
        // The computer was not known yet: its badge name appearing re-points the panel.
        {"the name appears", "Studio", true},
        {"the same name again", "Studio", false},
        {"a new name", "Studio 2", true},
    };
    // The steps share one window and build on each other: the second publishes the name the first
    // left, the third changes it.
    for (const Step &step : steps) {
        // Something else took the panel meanwhile, so that a re-pointing shows.
        w.files().root().follow(std::nullopt, std::nullopt);
        // Same identity, so the same id: the name is the one thing that varies between the steps.
        const Machine renamed("studio-identity", step.badge, "me@studio", "pc", true, {}, Date{});
        ASSERT_EQ(renamed.id(), w.studio.id());
        w.publish({{renamed, true}});
        // publish() waits for the connection status, not for the badge, so the name is waited for
        // as well.
        w.until([&] {
            const auto &badges = w.machines.badges();
            auto found = badges.find(w.studio.id());
            return found != badges.end() && found->second.name == step.badge;
        });
        // A panel that was not re-pointed still has the empty root given to it at the top of the
        // step.
        EXPECT_EQ(w.files().root().location(),
                  step.repointed ? std::optional(root) : std::optional<FileLocation>())
            << step.name;
    }
}

TEST(MachineFiles, TheFrontComputersNameIsItsBadgeName) {
    MachineFilesWindow w;
    w.publish({{w.studio, true}});
    // Well formed but never published, so there is no badge for it and the name falls back to
    // "another computer".
    const MachineID unknown = *MachineID::fromRawValue("ba9876543210");
    struct Case {
        std::optional<SessionSummary> front;
        std::optional<std::string> name;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {SessionRow{.key = "claude:here"}.summary(), std::nullopt},
        {SessionRow{.key = w.on("claude:r", w.studio)}.summary(), "Studio"},
        {SessionRow{.key = "claude:r@" + unknown.rawValue()}.summary(), "another computer"},
    };
    for (const Case &c : cases) {
        w.show(c.front);
        EXPECT_EQ(w.window->frontFiles().frontMachineName(), c.name)
            << (c.front ? c.front->key().rawValue() : "none");
    }
}

TEST(MachineFiles, ACopiedPathIsNotedWithTheComputerItIsOn) {
    struct Case {
        std::string name;
        bool seenOnStudio;
        bool rootOnStudio;
        std::optional<std::string> note;
    } cases[] = {
        {"here, without a root", false, false, std::nullopt},
        {"seen on the studio", true, false, "Copied a path on Studio"},
        // A path of no computer named is one of the root's computer.
        {"here, the root on the studio", false, true, "Copied a path on Studio"},
    };
    for (const Case &c : cases) {
        MachineFilesWindow w;
        w.publish({{w.studio, true}});
        if (c.rootOnStudio)
            w.show(
                SessionRow{.key = w.on("claude:r", w.studio), .projectPath = "/srv/app"}.summary());
        // Without a machine the path counts as one on the root's computer, and with no root either
        // it is one of this computer, which is copied without a note.
        const auto machine = c.seenOnStudio ? std::optional(w.studio.id()) : std::nullopt;
        EXPECT_TRUE(w.files().go({Destination::CopyPath{"/srv/app/bin/tool"}}, machine));
        EXPECT_EQ(w.copied, std::vector<std::string>{"/srv/app/bin/tool"}) << c.name;
        // Copying goes through the window's copyText and must not reach the desktop's opener.
        EXPECT_TRUE(w.desktop.untouched()) << c.name;
        EXPECT_EQ(w.note(), c.note) << c.name;
    }
}

TEST(MachineFiles, WhatALinkOfAComputerNamesOpensOnlyUnderARootOnThatComputer) {
    enum class Root { studio, attic, none };
    // One destination serves three cases, so the root alone decides whether it opens.
    const Destination file{Destination::Editor{"/srv/app/main.c", core::TextLocation{3}}};
    // What cannot open is copied instead, and the note names the studio. The trailing slash goes:
    // "/srv/app/bin/tool/" is copied as "/srv/app/bin/tool".
    struct Case {
        std::string name;
        Destination destination;
        Root root;
        bool opens;
        std::string copied;
    } cases[] = {
        {"a file, the root there", file, Root::studio, true, ""},
        {"a file, the root on a third computer", file, Root::attic, false, "/srv/app/main.c"},
        {"a file, no root", file, Root::none, false, "/srv/app/main.c"},
        // This computer's opener and file manager cannot reach the studio's files.
        {"a document",
         {Destination::DefaultApp{"/srv/app/report.pdf"}},
         Root::studio,
         false,
         "/srv/app/report.pdf"},
        {"a program",
         {Destination::Reveal{"/srv/app/bin/tool/"}},
         Root::studio,
         false,
         "/srv/app/bin/tool"},
    };
    for (const Case &c : cases) {
        MachineFilesWindow w;
        w.publish({{w.studio, true}, {w.attic, true}});
        // Both computers get the same project path. With the attic in front the file would lie
        // under the root by path alone, so the computer has to be compared too.
        if (c.root != Root::none)
            w.show(SessionRow{.key = w.on("claude:r", c.root == Root::studio ? w.studio : w.attic),
                              .projectPath = "/srv/app"}
                       .summary());
        // True even when nothing opens, as copying the path counts as handling the destination.
        EXPECT_TRUE(w.files().go(c.destination, w.studio.id())) << c.name;
        const auto &request = w.files().editorTabs().openRequest();
        if (c.opens) {
            EXPECT_EQ(request,
                      (EditorTabs::OpenRequest{FileLocation{w.studio.id(), "/srv/app/main.c"},
                                               core::TextLocation{3}, true}))
                << c.name;
            EXPECT_TRUE(w.copied.empty()) << c.name;
        } else {
            EXPECT_FALSE(request) << c.name;
            EXPECT_EQ(w.copied, std::vector<std::string>{c.copied}) << c.name;
            EXPECT_EQ(w.note(), "Copied a path on Studio") << c.name;
        }
        EXPECT_TRUE(w.desktop.untouched()) << c.name;
    }
}

TEST(MachineFiles, TheWindowClosingWhileAFileSystemIsAskedForTouchesNothing) {
    // The file system is asked for on two occasions: when a session of the computer is shown, and
    // when a computer the panel waits for connects.
    for (const bool connectFirst : {false, true}) {
        MachineFilesWindow w;
        w.offerStudioFiles();
        if (connectFirst)
            w.publish({{w.studio, false}});
        // Set directly instead of through show(), whose settle would let the answer land while the
        // window is still there.
        w.window->tabs().setOpenSession(
            SessionRow{.key = w.on("claude:r", w.studio), .projectPath = "/srv/app"}.summary());
        // For the same reason this uses the port's own publish and turnUntil(), which turns the
        // loop without waiting for the pool. The feed is known to exist, because the earlier
        // w.publish() waited for it.
        if (connectFirst) {
            // The newly connected computer's file system is asked for, then the window goes.
            w.port.publish(
                {{w.studio, core::MachineState::connected(), std::nullopt, {}, {}, true}});
            w.turnUntil([&] { return w.machines.isConnected(w.studio.id()); });
        }
        w.window.reset();
        w.f.settle();
        // The computer's file system was asked for, and its answer came after the window went:
        // an answer landing in the gone window crashes here.
        std::lock_guard guard(w.port.lock);
        EXPECT_FALSE(w.port.asked.empty()) << "connect first " << connectFirst;
        EXPECT_TRUE(std::all_of(w.port.asked.begin(), w.port.asked.end(),
                                [&](const MachineID &asked) { return asked == w.studio.id(); }));
    }
}

TEST(MachineLinks, ALinkOnAComputerOpensWhatItNamesThereOrIsLookedForInTheProject) {
    // A link that is not taken is left to the caller without a sound; one that is taken but leads
    // nowhere beeps once. Relative paths start at /srv/app, ":3" is split off as the line, and
    // "%61" is decoded to "a". A single match keeps its line, as "only.c:2" does, while the finder
    // gets just "util.h" from "util.h:9".
    struct Case {
        std::string text;
        bool taken;
        std::optional<std::string> opened;
        std::optional<int> line;
        std::optional<std::string> finderQuery;
        int beeps;
    } cases[] = {
        {"main.c:3", true, "/srv/app/main.c", 3, std::nullopt, 0},
        {"~/notes.md", true, "/home/ada/notes.md", std::nullopt, std::nullopt, 0},
        {"file:///srv/app/m%61in.c", true, "/srv/app/main.c", std::nullopt, std::nullopt, 0},
        // Not where it points: the project's one file ending so.
        {"only.c:2", true, "/srv/app/src/only.c", 2, std::nullopt, 0},
        // Several: Open File, with the name typed.
        {"util.h:9", true, std::nullopt, std::nullopt, "util.h", 0},
        {"nowhere.h", true, std::nullopt, std::nullopt, std::nullopt, 1},
        // Links with nothing to look for.
        {"../up.h", true, std::nullopt, std::nullopt, std::nullopt, 1},
        {"https://example.com/x.c", false, std::nullopt, std::nullopt, std::nullopt, 0},
        {"ssh://example.com/x", false, std::nullopt, std::nullopt, std::nullopt, 0},
        {"file://", false, std::nullopt, std::nullopt, std::nullopt, 0},
    };
    for (const Case &c : cases) {
        MachineLinkWindow w;
        EXPECT_EQ(w.click(c.text), c.taken) << c.text;
        const auto &request = w.files().editorTabs().openRequest();
        EXPECT_EQ(request ? std::optional(request->file.path) : std::nullopt, c.opened) << c.text;
        if (c.opened) {
            // Compares the whole request, so the computer and the line are checked along with the
            // path.
            EXPECT_EQ(*request, w.opened(*c.opened, c.line)) << c.text;
        }
        const auto &finder = w.files().finders().finderRequest();
        EXPECT_EQ(finder ? std::optional(finder->query) : std::nullopt, c.finderQuery) << c.text;
        EXPECT_EQ(w.beeps, c.beeps) << c.text;
        EXPECT_TRUE(w.copied.empty()) << c.text;
    }
}

// The root folder itself counts as under the root. A folder beside it, such as /srv/site, cannot
// be shown in the panel, so its path is copied.
TEST(MachineLinks, AFolderThereIsShownInThePanelUnderTheRootAndItsPathCopiedOutsideIt) {
    struct Case {
        std::string text;
        std::optional<std::string> revealed;
        std::optional<std::string> copied;
    } cases[] = {
        {"/srv/app/docs", "/srv/app/docs", std::nullopt},
        {"docs/", "/srv/app/docs", std::nullopt},
        {"/srv/app", "/srv/app", std::nullopt},
        {"/srv/site", std::nullopt, "/srv/site"},
    };
    for (const Case &c : cases) {
        MachineLinkWindow w;
        // The request is a running count, so the test compares it with its value before the click.
        const int reveals = w.files().folderRevealRequest();
        EXPECT_TRUE(w.click(c.text)) << c.text;
        EXPECT_EQ(w.files().isPanelVisible(), c.revealed.has_value()) << c.text;
        EXPECT_EQ(w.files().wantsPanelFocus(), c.revealed.has_value()) << c.text;
        EXPECT_EQ(w.files().folderRevealRequest(), reveals + (c.revealed ? 1 : 0)) << c.text;
        if (c.revealed) {
            EXPECT_EQ(w.files().folderToReveal(), std::filesystem::path(*c.revealed)) << c.text;
        }
        EXPECT_EQ(w.copied, c.copied ? std::vector{*c.copied} : std::vector<std::string>{})
            << c.text;
        EXPECT_EQ(w.note(),
                  c.copied ? std::optional<std::string>("Copied a path on Studio") : std::nullopt)
            << c.text;
        EXPECT_TRUE(w.desktop.untouched()) << c.text;
        EXPECT_EQ(w.beeps, 0) << c.text;
    }
}

TEST(MachineLinks, SeveralMatchesInTheProjectCloseTheSwitcher) {
    MachineLinkWindow w;
    // Opened first so that its closing shows: the finder must not come up behind the switcher.
    w.window->tabs().setSwitcherVisible(true);
    EXPECT_TRUE(w.click("util.h"));
    EXPECT_FALSE(w.window->tabs().switcherVisible());
    EXPECT_EQ(w.files().finders().finderRequest(),
              (WorkspaceFinders::FinderRequest{"util.h", std::nullopt}));
}

// A relative link is tried against the folder of the run's process when that process is on the
// link's computer, and otherwise against a folder already known for the session.
TEST(MachineLinks, OnlyAProcessOnTheLinksComputerIsAskedForItsFolder) {
    const MachineID elsewhere = *MachineID::fromRawValue("ba9876543210");
    enum class Process { there, here, elsewhere };
    struct Case {
        std::string name;
        Process process;
        bool remoteHost;
        std::vector<std::int32_t> asked;
        std::optional<std::string> opened;
    } cases[] = {
        {"a process there: its folder", Process::there, true, {7}, "/srv/proc/x.c"},
        // Not asked: the run's folder there stands in.
        {"a process on another computer", Process::elsewhere, true, {}, "/srv/other/x.c"},
        // A run here has no folder there: the front session's folder stands in, without x.c.
        {"a process here", Process::here, false, {}, std::nullopt},
    };
    for (const Case &c : cases) {
        MachineLinkWindow w;
        // With this entry x.c exists in both /srv/proc and /srv/other, so the opened path shows
        // which folder was used. The front session's /srv/app and the project listing have no x.c.
        w.studioFiles->processFolders = {{7, "/srv/proc"}};
        w.studioFiles->entries.emplace("/srv/proc/x.c", FileStat::Kind::regular);
        // The process number is 7 throughout. A number means something just on its own computer,
        // so asking the studio about a 7 from elsewhere could give the folder of an unrelated
        // process.
        const ProcessRef process = c.process == Process::here ? ProcessRef::local(7)
                                   : c.process == Process::there
                                       ? ProcessRef::remote(w.studio.id(), 7)
                                       : ProcessRef::remote(elsewhere, 7);
        // The host is on the studio even when the process is on another computer, which is why the
        // run's own folder can still stand in for that case.
        w.recordRun(process, c.remoteHost ? ExecutionHost::remoteTmux(w.studio.id(), "/s", "cv-r")
                                          : ExecutionHost::tmux("/s", "cv-r"));
        EXPECT_TRUE(w.click("x.c")) << c.name;
        {
            // Held in a scope of its own, so the fake's lock is free again before the window is
            // looked at.
            std::lock_guard guard(w.studioFiles->lock);
            EXPECT_EQ(w.studioFiles->askedProcesses, c.asked) << c.name;
        }
        const auto &request = w.files().editorTabs().openRequest();
        EXPECT_EQ(request ? std::optional(request->file.path) : std::nullopt, c.opened) << c.name;
    }
}

// Both copies leave out the ":4". They differ in the folder: the link's bare name when the
// studio's files are out of reach, the full path once it was resolved.
TEST(MachineLinks, APathThatCannotBeLookedUpIsCopiedWithANote) {
    struct Case {
        std::string name;
        bool connected;
        bool peekFails;
        std::string copied;
    } cases[] = {
        // Without the computer's files the link's own path is copied.
        {"not connected", false, false, "main.c"},
        // The computer cannot tell what is there: the resolved path is copied.
        {"the peek fails", true, true, "/srv/app/main.c"},
    };
    for (const Case &c : cases) {
        MachineLinkWindow w(c.connected);
        w.studioFiles->peekFails = c.peekFails;
        EXPECT_TRUE(w.click("main.c:4")) << c.name;
        EXPECT_EQ(w.copied, std::vector<std::string>{c.copied}) << c.name;
        EXPECT_EQ(w.note(), "Copied a path on Studio") << c.name;
        EXPECT_FALSE(w.files().editorTabs().openRequest()) << c.name;
    }
}

// The match "src/only.c" is joined to the root "/" and must give "/src/only.c", not
// "//src/only.c".
TEST(MachineLinks, TheProjectSearchUnderTheRootFolderOpensWithoutADoubledSlash) {
    MachineLinkWindow w;
    w.show(SessionRow{
        .key = w.on("claude:root", w.studio), .projectPath = "/", .workingDirectory = "/"}
               .summary());
    // The link still comes from the first session, while the panel stands on "/". The expected
    // path shows that the match is placed under the panel's root, not under the session's folder.
    EXPECT_TRUE(w.links().openRemoteLink("only.c", w.studio.id(), w.front.key()));
    w.f.settle();
    ASSERT_TRUE(w.files().editorTabs().openRequest());
    EXPECT_EQ(w.files().editorTabs().openRequest()->file.path, "/src/only.c");
}

TEST(MachineLinks, ANewerClickAMovedPanelOrAClosedWindowDropsAPendingSearch) {
    enum class Then { clickAgain, movePanel, closeWindow };
    for (const Then then : {Then::clickAgain, Then::movePanel, Then::closeWindow}) {
        MachineLinkWindow w;
        // Keeps the project listing from answering, so the search started next is still pending
        // when the test steps in.
        w.studioFiles->holdProjectListing();
        EXPECT_TRUE(w.links().openRemoteLink("only.c", w.studio.id(), w.front.key()));
        // A settle would wait for the pool, where the listing is held, so just the loop is turned
        // until the listing has begun.
        w.turnUntil([&] { return w.studioFiles->projectListingStarted(); });
        switch (then) {
        case Then::clickAgain:
            // This link is found by its own path and needs no listing, so it can open although the
            // first search is stuck.
            EXPECT_TRUE(w.links().openRemoteLink("main.c:8", w.studio.id(), w.front.key()));
            break;
        case Then::movePanel:
            // Set without show(), whose settle would wait on the held listing.
            w.window->tabs().setOpenSession(
                SessionRow{.key = w.on("claude:b", w.studio), .projectPath = "/srv/b"}.summary());
            break;
        case Then::closeWindow:
            w.window.reset();
            break;
        }
        w.studioFiles->releaseProjectListing();
        w.f.settle();
        // With the window closed there is nothing left to ask; getting past the settle without a
        // crash is the check.
        if (!w.window)
            continue;
        const auto &request = w.files().editorTabs().openRequest();
        // After the second click main.c must stay: the late match for only.c may not replace it.
        // After the panel moved, nothing may open.
        EXPECT_EQ(request ? std::optional(request->file.path) : std::nullopt,
                  then == Then::clickAgain ? std::optional<std::string>("/srv/app/main.c")
                                           : std::nullopt)
            << static_cast<int>(then);
        EXPECT_EQ(w.beeps, 0) << "a dropped search says nothing";
    }
}

TEST(MachineLinks, FilesDroppedOnATerminalOfAComputerAreRefused) {
    MachineLinkWindow w;
    struct Case {
        std::string name;
        SessionKey session;
        bool refused;
    } cases[] = {
        {"a session here", testing::key("claude:here"), false},
        {"a session on the studio", w.front.key(), true},
    };
    for (const Case &c : cases) {
        // An empty result means the drop is allowed. Otherwise it is a function that beeps and
        // leaves the note when called, so asking alone makes no sound.
        auto refusal = w.links().dropRefusal(c.session);
        EXPECT_EQ(static_cast<bool>(refusal), c.refused) << c.name;
        if (refusal)
            refusal();
    }
    // One of the two sessions was refused, and its refusal was called once.
    EXPECT_EQ(w.beeps, 1);
    EXPECT_EQ(w.note(), "A file on this computer can't be handed to a session on Studio yet.");

    // A run here for a key of the studio: the terminal is this computer's.
    w.recordRun(ProcessRef::local(7), ExecutionHost::tmux("/s", "cv-r"));
    EXPECT_EQ(w.links().terminalMachine(w.front.key()), w.studio.id())
        << "the key names the studio; a local host names no computer";

    // Taken while the window is there and called after it has gone. The beep count lives in the
    // fixture, so it can still be read and must stay at 1.
    auto refusal = w.links().dropRefusal(w.front.key());
    ASSERT_TRUE(refusal);
    w.window.reset();
    refusal();
    EXPECT_EQ(w.beeps, 1) << "the refusal holds the window weakly";
}

} // namespace
} // namespace corvane::ui
