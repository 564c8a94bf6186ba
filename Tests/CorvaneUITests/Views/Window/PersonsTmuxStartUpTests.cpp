#include "Browser/SummaryFixture.h"
#include "Support/TmuxFixture.h"
#include "Views/Window/StartedApplication.h"

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Runner/ElsewhereSessions.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/SessionRunner.h"

#include "model/ProcessRef.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::ui {
namespace {

using testing::StartedApplication;

// A tmux server of the person's own on its default socket, kept in a folder of the test's (the
// sockets' folder is the process's TMUX_TMPDIR while it lives, as the person's shell would have
// it); ended with the test.
class PersonsServer {
public:
    PersonsServer(std::filesystem::path tmux, const std::filesystem::path &sockets)
        : tmux_(std::move(tmux)),
          socket_(sockets / ("tmux-" + std::to_string(::getuid())) / "default") {
        std::filesystem::create_directories(socket_.parent_path());
        ::chmod(socket_.parent_path().c_str(), 0700);
        ::setenv("TMUX_TMPDIR", sockets.c_str(), 1);
    }
    ~PersonsServer() {
        run({"kill-server"});
        ::unsetenv("TMUX_TMPDIR");
    }
    std::string run(const std::vector<std::string> &words) const {
        return core::testing::personsTmuxText(tmux_, socket_, words);
    }

private:
    std::filesystem::path tmux_;
    std::filesystem::path socket_;
};

// The person keeps tmux in ~/.local/bin, which the login shell puts on the PATH and the desktop
// does not: the application still finds it there, and shows the person's pane that an agent
// runs in.
TEST(PersonsTmuxStartUp, ThePersonsPanesAreShownThroughTheTmuxOnTheLoginShellsPath) {
    const auto installed = core::testing::installedTmux();
    if (installed.empty())
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    StartedApplication app;
    const auto own = app.home / ".local" / "bin";
    std::filesystem::create_directories(own);
    std::filesystem::create_symlink(installed, own / "tmux");
    app.desktopPath = (app.root / "bin").string();
    std::ofstream(app.loginShell) << "#!/bin/sh\n"
                                  << "PATH='" << own.string() << "':\"$PATH\"\n"
                                  << "export PATH\n"
                                     "shift\n"
                                     "exec /bin/sh -c \"$1\"\n";
    PersonsServer persons(own / "tmux", app.root / "sockets");
    persons.run({"new-session", "-d", "-s", "mine", "-x", "80", "-y", "24",
                 "echo the persons agent; exec sleep 600"});
    std::istringstream shown(persons.run({"display-message", "-p", "-t", "mine",
                                          "#{pane_pid} #{session_name}:"
                                          "#{window_id}.#{pane_id}"}));
    std::int32_t pid = 0;
    std::string address;
    shown >> pid >> address;
    ASSERT_GT(pid, 0) << "the person's server did not start";

    ASSERT_TRUE(app.start());
    SessionRunner &runner = *app.scenes->runner();
    const SessionSummary summary =
        testing::summary(testing::SummarySpec("claude:mine").workingIn(app.home));
    auto opened = std::make_shared<std::optional<std::optional<SessionKey>>>();
    detach(
        [](SessionRunner &runner, SessionSummary summary, std::string address, std::int32_t pid,
           std::shared_ptr<std::optional<std::optional<SessionKey>>> opened) -> QCoro::Task<> {
            *opened = co_await runner.elsewhere().openHere(summary, address, ProcessRef::local(pid),
                                                           std::nullopt);
        }(runner, summary, address, pid, opened),
        "opening the person's pane");
    ASSERT_TRUE(app.waitFor([&] { return opened->has_value(); }));
    ASSERT_TRUE(**opened) << "the person's pane at " << address << " was not shown";
    const auto run = runner.lookup().running(summary.key());
    ASSERT_TRUE(run);
    EXPECT_EQ(run->execution.host().kind(), ExecutionHost::Kind::foreignTmux);
    EXPECT_TRUE(run->isLive());
    app.stop();
}

} // namespace
} // namespace corvane::ui
