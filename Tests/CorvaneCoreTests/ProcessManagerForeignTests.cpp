/*
 * Shows a pane of a tmux server the manager does not own and checks that ending the view leaves
 * the session and program behind it running. openView returns the execution, keeps an entry naming
 * the view's own tmux session and posts a started event. foreignProcessExited takes that id and
 * session name and ends the view, once. The failing case checks that an unsuccessful openView
 * leaves neither entry nor event.
 */
#include "CorvaneCore/Execution/ProcessManager.h"
#include "CorvaneCore/Execution/TmuxNavigator.h"
#include "model/CorvaneError.h"

#include "Support/ProcessManagerFixture.h"

#include <csignal>

using namespace corvane;
using namespace corvane::core;
using namespace corvane::core::testing;

namespace {

using Event = ProcessManager::Event;

// The next event other than output activity, which the viewer's drawing brings.
std::optional<Event> nextChange(Stream<Event> &events) {
    // An empty result from nextEvent is handed on as it is, so the loop ends when no event comes.
    while (true) {
        auto event = nextEvent(events);
        if (!event || event->kind() != Event::Kind::activity) {
            return event;
        }
    }
}

// Whether anything but activity was posted and is waiting.
bool changePending(Stream<Event> &events) {
    // The stop is requested first, so the loop reads what is queued and does not wait for more. It
    // uses up the events it looks at, so call it last on a stream.
    std::stop_source stopped;
    stopped.request_stop();
    while (const auto event = events.next(stopped.get_token())) {
        if (event->kind() != Event::Kind::activity) {
            return true;
        }
    }
    return false;
}

// A manager without tmux of its own, and a private tmux server standing in for the person's,
// killed after each test.
class ForeignViewTest : public ::testing::Test {
protected:
    // A skip returns before navigator and manager are set. TearDown still runs after it, which is
    // why it checks tmux before calling the server.
    void SetUp() override {
        tmux = installedTmux();
        if (tmux.empty()) {
            GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
        }
        socket = folder.folder / "p";
        navigator = std::make_shared<const TmuxNavigator>(
            std::make_shared<SystemCommandRunner>(std::chrono::milliseconds(200)), tmux, socket,
            std::map<std::string, std::string>{});
        manager = ProcessManager::create(std::make_shared<ManualClock>(), processShellEnvironment(),
                                         folder.configuration, {});
    }

    void TearDown() override {
        // The manager goes first, while the server its viewers are attached to is still running.
        manager.reset();
        if (!tmux.empty()) {
            person({"kill-server"});
        }
    }

    CommandResult person(const std::vector<std::string> &words) {
        return personsTmux(tmux, socket, words);
    }

    std::string personText(const std::vector<std::string> &words) {
        return personsTmuxText(tmux, socket, words);
    }

    bool hasSession(const std::string &name) {
        // The equals sign asks tmux for an exact name. Without it a prefix is enough, and "work"
        // would also match a session called "workshop".
        return person({"has-session", "-t", TmuxServer::commandWord("=" + name)}).exitCode == 0;
    }

    ManagerFolder folder;
    std::filesystem::path tmux;
    std::filesystem::path socket;
    std::shared_ptr<const TmuxNavigator> navigator;
    std::shared_ptr<ProcessManager> manager;
};

} // namespace

TEST_F(ForeignViewTest, ShowsAPersonsPaneAndEndsOnlyTheViewOnce) {
    // Prints the new pane's address in the form session:window.pane, such as work:@0.%0, which
    // fromAddress takes apart and the execution's host has to give back unchanged.
    const auto address =
        personText({"new-session", "-d", "-P", "-F", "#{session_name}:#{window_id}.#{pane_id}",
                    "-s", "work", "/bin/sleep", "300"});
    const auto pane = TmuxNavigator::Target::fromAddress(address);
    ASSERT_TRUE(pane) << address;
    const auto pid =
        std::stoi(personText({"display-message", "-p", "-t", pane->pane, "#{pane_pid}"}));
    auto events = manager->events();

    const auto shown = manager->openView(*pane, navigator, pid, ProviderID::codex, "/work/here");
    EXPECT_EQ(shown.host(), ExecutionHost::foreignTmux(address));
    EXPECT_EQ(shown.origin(), ExecutionOrigin::external);
    EXPECT_EQ(shown.pid(), ProcessRef::local(pid));
    EXPECT_EQ(shown.role(), ExecutionRole::agent);
    EXPECT_EQ(shown.provider(), ProviderID::codex);
    EXPECT_EQ(shown.workingDirectory(), "/work/here");
    EXPECT_FALSE(shown.exit());
    EXPECT_EQ(nextChange(events), Event::started(shown));

    const auto entry = manager->entry(shown.id());
    ASSERT_TRUE(entry && entry->hosted);
    EXPECT_EQ(entry->hosted->kind.kase(), ProcessManager::Hosted::Kind::Case::foreign);
    const std::string view = entry->hosted->session;
    ASSERT_TRUE(view.starts_with(TmuxNavigator::viewPrefix)) << view;
    // The viewer creates its session on its own time, so the test waits. Ending the view before
    // that would make the later check for its absence pass for nothing.
    ASSERT_TRUE(eventually([&] { return hasSession(view); }));

    // Only reports an exit; the program behind the pane keeps running. The manager is not its
    // parent and has no exit status for it, hence unknown below.
    manager->foreignProcessExited(shown.id(), view, navigator);
    const auto ended = manager->execution(shown.id());
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->exit(), ExitStatus::unknown());
    EXPECT_EQ(nextChange(events), Event::exited(*ended));
    EXPECT_TRUE(eventually([&] { return !hasSession(view); }));
    // The person's session and its program go on.
    EXPECT_TRUE(hasSession("work"));
    // Signal 0 delivers nothing and only tells whether the process exists.
    EXPECT_EQ(::kill(pid, 0), 0);

    // A second ending changes nothing and posts nothing.
    manager->foreignProcessExited(shown.id(), view, navigator);
    EXPECT_EQ(manager->execution(shown.id()), ended);
    EXPECT_FALSE(changePending(events));
}

TEST_F(ForeignViewTest, APaneThatCannotBeShownFailsAndLeavesNoEntry) {
    auto events = manager->events();
    // No viewer can start without a navigator.
    const TmuxNavigator::Target pane{"work", "@0", "%0"};
    try {
        // The test's own pid is certain to be alive, so the failure cannot come from a missing
        // process.
        manager->openView(pane, nullptr, ::getpid(), ProviderID::claudeCode, "/");
        ADD_FAILURE() << "the pane was shown";
    } catch (const CorvaneError &error) {
        const auto *failure = error.as<CorvaneError::LaunchFailed>();
        // as gives a null pointer for another kind of error, so this must stop the test before the
        // pointer is read.
        ASSERT_NE(failure, nullptr) << error.what();
        EXPECT_EQ(*failure, (CorvaneError::LaunchFailed{ProviderID::claudeCode,
                                                        "tmux would not show work:@0.%0"}));
    }
    EXPECT_TRUE(manager->liveExecutions().empty());
    EXPECT_FALSE(changePending(events));
}
