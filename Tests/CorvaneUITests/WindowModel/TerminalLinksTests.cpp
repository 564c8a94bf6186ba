#include "WindowModel/ActionsFixture.h"

#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Terminal/SessionShells.h"
#include "CorvaneUI/WindowModel/RemoteNotes.h"
#include "CorvaneUI/WindowModel/ShellActions.h"
#include "CorvaneUI/WindowModel/TerminalLinks.h"

#include <QFile>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::ActionsFixture;
using testing::key;
using testing::openShell;
using testing::SessionRow;
using Destination = WorkspaceFiles::Destination;

// A window with one shell beside a session here and one beside a session on a computer; the
// window's side of links records what it was handed.
struct LinkWindow {
    ActionsFixture f;
    std::string here = f.fixture.folder.path().toStdString();
    SessionSummary local = SessionRow{.key = "claude:a", .workingDirectory = here}.summary();
    SessionSummary remote = SessionRow{.key = "claude:r@" + testing::studio().rawValue(),
                                       .projectPath = std::nullopt,
                                       .workingDirectory = "/srv/site"}
                                .summary();
    std::vector<std::string> copied;
    std::vector<Destination> carried;
    bool carries = true;
    int beeps = 0;
    std::unique_ptr<AppModel> window;

    LinkWindow() {
        QFile notes(QString::fromStdString(here + "/notes.txt"));
        EXPECT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("one\ntwo\nthree\n");
        notes.close();
        WindowContext context = f.context();
        context.copyText = [this](const std::string &text) { copied.push_back(text); };
        context.carryOutside = [this](const Destination &destination) {
            carried.push_back(destination);
            return carries;
        };
        context.beep = [this] { ++beeps; };
        window = std::make_unique<AppModel>(WindowID::primary(), context);
        window->setWindows(&f.fixture.peers);

        f.runner.machines->connected.insert(testing::studio().rawValue());
        window->shellActions().newShell(local);
        // Beside a session on a computer the shell opens through the shells model itself: the
        // window's computers are not part of this fixture.
        detach(openShell(*f.runner.parts().shells, remote.key()), "a shell on a computer");
        f.settle();
    }
    ~LinkWindow() {
        window.reset();
        f.settle();
    }
    ExecutionID shellBeside(const SessionSummary &session) {
        auto shells = f.runner.parts().shells->shells(session.key());
        EXPECT_EQ(shells.size(), 1u) << session.key().rawValue();
        return shells.at(0).id();
    }
    TerminalLinks &links() { return window->terminalLinks(); }
    std::optional<std::string> note() {
        const auto &latest = window->remoteNotes().latest();
        return latest ? std::optional(latest->text) : std::nullopt;
    }
};

TEST(TerminalLinks, AFileDroppedOnAShellOfAnotherComputerIsRefusedWithABeepAndANote) {
    LinkWindow w;
    EXPECT_FALSE(w.links().dropRefusal(w.shellBeside(w.local))) << "a shell here takes drops";
    EXPECT_FALSE(w.links().dropRefusal(testing::executionID(999))) << "no such shell";

    auto refusal = w.links().dropRefusal(w.shellBeside(w.remote));
    ASSERT_TRUE(refusal);
    refusal();
    EXPECT_EQ(w.beeps, 1);
    EXPECT_EQ(w.note(),
              "A file on this computer can't be handed to a session on another computer yet.");

    // The refusal holds the window weakly.
    w.window.reset();
    refusal();
    EXPECT_EQ(w.beeps, 1);
}

TEST(TerminalLinks, ALinkInAShellHereIsResolvedAgainstTheShellsFolder) {
    LinkWindow w;
    const ExecutionID shell = w.shellBeside(w.local);
    auto open = w.links().linkOpener(shell);

    // A file of this computer opens in an editor tab.
    EXPECT_TRUE(open("notes.txt:2"));
    EXPECT_TRUE(w.carried.empty());
    ASSERT_TRUE(w.window->files().editorTabs().openRequest());
    EXPECT_EQ(w.window->files().editorTabs().openRequest()->file.path, w.here + "/notes.txt");
    EXPECT_EQ(w.window->files().editorTabs().openRequest()->location, core::TextLocation{2});

    // Nothing there, and no project to look in: the alert sound, and the click is taken.
    EXPECT_TRUE(open("missing.txt:4"));
    EXPECT_TRUE(w.carried.empty()) << "nothing to carry out";
    EXPECT_EQ(w.beeps, 1);

    // What the window could not carry out is left to the terminal.
    w.carries = false;
    EXPECT_FALSE(open("https://example.com/page"));
    EXPECT_TRUE(std::holds_alternative<Destination::Browser>(w.carried.back().value));
    EXPECT_FALSE(open("ssh://example.com/x"));
    EXPECT_TRUE(w.copied.empty());

    w.window.reset();
    EXPECT_FALSE(open("notes.txt")) << "a closed window handles nothing";
}

// Without the computer's file system nothing there can be looked up: the path is copied.
TEST(TerminalLinks, ALinkInAShellOfAnUnreachableComputerCopiesThePathItNamesThere) {
    LinkWindow w;
    const ExecutionID shell = w.shellBeside(w.remote);
    struct Case {
        std::string text;
        bool taken;
        std::optional<std::string> copied;
    } cases[] = {
        {"src/main.c:12", true, "src/main.c"},
        {"/srv/site/index.html", true, "/srv/site/index.html"},
        {"file:///srv/site/read%6De.md", true, "/srv/site/readme.md"},
        {"file://", false, std::nullopt},
        {"https://example.com", false, std::nullopt},
        {"ssh://example.com/x", false, std::nullopt},
    };
    for (const Case &c : cases) {
        w.copied.clear();
        EXPECT_EQ(w.links().openTerminalLink(c.text, shell), c.taken) << c.text;
        w.f.settle();
        EXPECT_EQ(w.copied.empty() ? std::nullopt : std::optional(w.copied.back()), c.copied)
            << c.text;
        EXPECT_TRUE(w.carried.empty()) << "nothing of this computer is opened: " << c.text;
    }
    EXPECT_EQ(w.note(), "Copied a path on another computer");
}

} // namespace
} // namespace corvane::ui
