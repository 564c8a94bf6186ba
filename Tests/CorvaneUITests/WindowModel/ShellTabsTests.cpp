/*
 * Checks that shells found running at start-up get a tab for the session they stand beside. A test
 * first adopts shells into the runner and then asks a window's rows to list tabs for them, and the
 * outcome is read from the fixture's open sessions. Adoption must come before listing, since
 * listing works from the shells the runner already holds. A tab's summary comes from the open tab
 * or the store where there is one, and is otherwise built from the shell.
 */
#include "WindowModel/ActionsFixture.h"

#include "CorvaneUI/WindowModel/WindowRows.h"

#include <gtest/gtest.h>

namespace corvane::ui::testing {
namespace {

const MachineID remoteMachine = *MachineID::fromRawValue("3fa91c07be52");

// The host follows the key: one that names a computer, as in "claude:far@" and a machine id, gives
// a remote tmux host on that machine, and a key without one gives a local host. The folder matters
// to the tests, because a tab built for an unknown session takes its project from it.
Execution shell(const SessionKey &beside, const std::filesystem::path &folder,
                ProviderID provider = ProviderID::claudeCode) {
    const ExecutionHost host = beside.machine()
                                   ? ExecutionHost::remoteTmux(*beside.machine(), "/s", "cv-shell")
                                   : ExecutionHost::tmux("/s", "cv-shell");
    return Execution(ExecutionID(), provider, folder, date::fromSecondsSince1970(0),
                     ExecutionOrigin::corvane, ProcessRef::local(4000), std::nullopt, host,
                     ExecutionRole::shell, std::nullopt, std::nullopt, false);
}

// Adds the two steps these tests repeat to the common fixture. Both start a coroutine and settle,
// so their effects are complete when they return.
struct ShellTabs : ActionsFixture {
    // Shells found in tmux at start-up, filed beside the given sessions.
    void adopt(const std::vector<std::pair<std::string, Execution>> &found) {
        std::vector<core::HostedSurvey::Adoption> adoptions;
        for (const auto &[beside, execution] : found)
            adoptions.push_back({execution, key(beside)});
        detach(runner.runner->shells().adopt(std::move(adoptions)), "adopting shells");
        settle();
    }
    void list(AppModel &window) {
        detach(window.rows().listShellTabs(), "listing shell tabs");
        settle();
    }
    // Throws rather than returning nothing, so a missing tab fails the test with its key named.
    // The reference points into the open sessions and should not be kept across another listing.
    const SessionSummary &tab(const std::string &k) const {
        for (const SessionSummary &session : fixture.openSessions.sessions())
            if (session.key().rawValue() == k)
                return session;
        throw std::logic_error("no tab " + k);
    }
};

// The five owners cover the sources of a tab: one is open already, one is only in the store, and
// three are known from their shells alone, among them a launch and a session on another computer.
TEST(ShellTabs, EverySessionWithShellsGetsOneTab) {
    ShellTabs f;
    f.fixture.addSession("claude:known", "2026-01-01T10:00:00Z");
    f.fixture.openSessions.append({SessionRow{.key = "claude:open"}.summary()});
    const std::string remote = "claude:far@" + remoteMachine.rawValue();
    f.adopt(
        {{"claude:open", shell(key("claude:open"), "/work/app")},
         {"claude:known", shell(key("claude:known"), "/work/app")},
         {"claude:unknown", shell(key("claude:unknown"), "/work/new")},
         {"launch:5f0d7c2e-9a43-4d8e-b1a6-0c2d3e4f5a6b",
          shell(key("launch:5f0d7c2e-9a43-4d8e-b1a6-0c2d3e4f5a6b"), "/work/x", ProviderID::codex)},
         {remote, shell(key(remote), "/srv/site")}});
    AppModel &window = f.window();
    f.list(window);

    auto keys = f.openKeys();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "claude:open"), 1) << "no second tab";
    // One tab was open before and four are added, so five shells give five tabs and not six.
    EXPECT_EQ(keys.size(), 5u);
    EXPECT_EQ(f.tab("claude:known").firstQuery(), "hello") << "the store's summary";

    // Shells of sessions nobody knows yet get a tab of their own.
    const std::vector<std::pair<std::string, std::string>> names{
        {"claude:unknown", "New Claude Code session"},
        {"launch:5f0d7c2e-9a43-4d8e-b1a6-0c2d3e4f5a6b", "Codex \u00b7 starting"},
        {remote, "New Claude Code session"},
    };
    // A built tab is named by the same rule as a session just started: the launch key gives
    // "starting", and the computer in the remote key does not show in the name.
    for (const auto &[k, name] : names) {
        const SessionSummary &built = f.tab(k);
        EXPECT_EQ(built.displayName(), name) << k;
        EXPECT_EQ(built.displayNameSource(), SessionSummary::DisplayNameSource::projectAndDate);
        EXPECT_EQ(built.lastActivityAt(), f.fixture.clock->now());
        EXPECT_FALSE(built.isPinned());
    }
    // With no stored project to go by, the shell's folder becomes the project's path, on this
    // computer because the key names none.
    ASSERT_TRUE(f.tab("claude:unknown").project());
    EXPECT_EQ(f.tab("claude:unknown").project()->path, "/work/new");
    EXPECT_EQ(f.tab("claude:unknown").project()->machine, std::nullopt);
    EXPECT_EQ(f.tab(remote).project()->machine, remoteMachine) << "the remote computer stays";

    f.list(window);
    EXPECT_EQ(f.openKeys().size(), 5u) << "listing again adds nothing";
}

// Both sessions carry the conversation "thread", which is what ties them together. The shell is
// handed to the segment that already has a tab, so no tab is opened for the earlier one.
TEST(ShellTabs, ShellsOfAnEarlierSegmentMoveToTheOpenOne) {
    ShellTabs f;
    f.fixture.addSession("claude:earlier", "2026-01-01T10:00:00Z", "thread");
    f.fixture.openSessions.append(
        {SessionRow{.key = "claude:later", .conversation = "thread"}.summary()});
    f.adopt({{"claude:earlier", shell(key("claude:earlier"), "/work/app")}});
    AppModel &window = f.window();
    f.list(window);

    EXPECT_EQ(f.openKeys(), std::vector<std::string>{"claude:later"});
    SessionShells &shells = f.runner.runner->shells();
    EXPECT_FALSE(shells.hasShells(key("claude:earlier")));
    EXPECT_TRUE(shells.hasShells(key("claude:later")));
}

// The shell is adopted by the fixture's runner, but this window is built without one and so has
// nothing to list.
TEST(ShellTabs, WithoutARunnerNothingIsListed) {
    ShellTabs f;
    f.adopt({{"claude:unknown", shell(key("claude:unknown"), "/work/new")}});
    AppModel &window = f.window(WindowID::primary(), false);
    f.list(window);
    EXPECT_TRUE(f.openKeys().empty());
}

// The shells are adopted as b, a, c and must come back sorted by key text, so the order of tabs
// does not depend on the order in which shells were found.
TEST(ShellTabs, TheShellsSessionsComeInOneOrder) {
    ShellTabs f;
    f.adopt({{"claude:b", shell(key("claude:b"), "/w")},
             {"claude:a", shell(key("claude:a"), "/w")},
             {"codex:c", shell(key("codex:c"), "/w")}});
    const std::vector<SessionKey> sessions = f.runner.runner->shells().sessions();
    std::vector<std::string> texts;
    for (const SessionKey &session : sessions)
        texts.push_back(session.rawValue());
    EXPECT_EQ(texts, (std::vector<std::string>{"claude:a", "claude:b", "codex:c"}));
}

} // namespace
} // namespace corvane::ui::testing
