/*
 * Runs the machine service over real ssh, against an sshd started for the test or ports where
 * nothing speaks ssh, from the first check through connecting, losing, reconnecting and removal.
 * Connecting and losing happen in the background, so a test waits on the status stream for a state
 * before it looks at the store, mirror, resolver or hosting behind the service. An add relies on a
 * finished check of the same destination and uses it up. The fake hosting is shared with the
 * service, so its fields are read under its lock.
 */
#include "Support/RemoteMachinesTestSupport.h"
#include "Support/SSHServerFixture.h"
#include "Support/TemporaryFolder.h"

#include "CorvaneCore/Remote/Mirror/Mirror.h"
#include "CorvaneCore/System/SystemProcessInspector.h"
#include "Support/Eventually.h"

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace corvane::core {
namespace {

using corvane::testing::eventually;
using namespace std::chrono_literals;
using testing::awaitStatuses;
using testing::ServiceHarness;
using testing::SSHServer;

// Reads until the stream ends, so it suits only checks that finish by themselves; on one that
// waits for a sign-in, next would go on blocking.
std::vector<MachineCheckEvent> allEvents(Stream<MachineCheckEvent> events) {
    std::vector<MachineCheckEvent> seen;
    while (auto event = events.next())
        seen.push_back(*event);
    return seen;
}

// The size is tested first, so an empty list gives false instead of reading list[0]. That lets it
// serve as a wait condition before the machine appears and after it is gone.
bool stateIs(const std::vector<MachineStatus> &list, MachineState::Kind kind) {
    return list.size() == 1 && list[0].state.kind == kind;
}

TEST(RemoteMachinesEndToEndTests, ChecksAddsConnectsLosesAndRemovesAComputerOverSSH) {
    CORVANE_START_SSH_SERVER(server);
    ServiceHarness harness(server->ssh(), server->controlDirectory());
    harness.parts.inspector = std::make_shared<SystemProcessInspector>();
    const auto hosting = std::make_shared<testing::FakeHosting>();
    // The inspector and the fake go into parts before make builds the service.
    harness.parts.hosting = hosting;
    const auto service = harness.make();
    service->start();
    auto statuses = service->statuses();

    const auto events = allEvents(service->check(SSHServer::alias));
    // The events come in a fixed order and are read by position below: the reachable line at 10,
    // the this-Mac line at 12, the already-added line at 13 and Finished last, at 20.
    ASSERT_EQ(events.size(), 21u);
    const auto &finished = std::get<MachineCheckEvent::Finished>(events.back().value);
    // Asserted, not just expected: the add below depends on this permission, and the identity is
    // dereferenced later.
    ASSERT_TRUE(finished.canAdd);
    ASSERT_TRUE(finished.identity);
    EXPECT_EQ(finished.suggestedName, SSHTransport::suggestedName(SSHServer::alias));
    const auto &reachable = std::get<MachineCheck::Reachable>(
        std::get<MachineCheckEvent::Line>(events[10].value).check.value());
    EXPECT_EQ(reachable.user, SSHServer::userName());
    EXPECT_EQ(std::get<MachineCheckEvent::Line>(events[12].value).check,
              MachineCheck(MachineCheck::NotThisMac{}));
    EXPECT_EQ(std::get<MachineCheckEvent::Line>(events[13].value).check,
              MachineCheck(MachineCheck::NotAddedYet{}));

    // The id follows from the identity the check found, not from the alias or the chosen name.
    const auto id = service->add(SSHServer::alias, "Test box", "desktopcomputer");
    EXPECT_EQ(id, MachineID::fromIdentity(*finished.identity));
    EXPECT_THROW(service->add(SSHServer::alias, "Again", "desktopcomputer"), MachineServiceError)
        << "a check is used up by the add it allowed";
    // The refused second add left no row behind. The stored machine connects on its own, so the
    // wait below needs no call to connect.
    ASSERT_EQ(harness.store->stored().size(), 1u);
    EXPECT_TRUE(harness.store->stored()[0].autoConnect);

    auto connected = awaitStatuses(
        statuses, [](const auto &list) { return stateIs(list, MachineState::Kind::connected); });
    ASSERT_EQ(connected.size(), 1u);
    ASSERT_TRUE(connected[0].facts);
    const std::string home = connected[0].facts->home;
    EXPECT_EQ(connected[0].facts->user, SSHServer::userName());
    ASSERT_FALSE(connected[0].checklist.empty());
    EXPECT_EQ(connected[0].checklist[0].item(), MachineCheck::Item::reachable);
    EXPECT_EQ(harness.instancesOn(id).size(), 2u);
    // This count is compared again after the reconnect, where the same mirror must show 2.
    EXPECT_EQ(harness.mirror(id)->connectCount(), 1);
    EXPECT_TRUE(harness.resolver(id)->linked);
    // The record is written by a connect that went through; the removal at the end of this test
    // must delete it.
    const auto record = harness.parts.configuration.files->readConnectRecord(id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->identity, *finished.identity);
    EXPECT_NE(service->files(id), nullptr);
    {
        // The block lets go of the lock before the service calls that follow.
        std::lock_guard guard(hosting->lock_);
        ASSERT_EQ(hosting->links.size(), 1u) << "the committed connect hands hosting its link";
        EXPECT_EQ(hosting->links[0].machine, id);
        EXPECT_EQ(hosting->links[0].home, home);
        EXPECT_FALSE(hosting->links[0].runtimeFolder.empty());
        // A listing may fall short, but then it has to say why.
        EXPECT_TRUE(hosting->listings[0].isComplete || hosting->listings[0].shortfall);
    }
    // Whether git is found depends on the computer running the test, so the service is checked
    // only where the facts name a path. The second call must return the same object, not an equal
    // one.
    const auto git = service->git(id);
    if (connected[0].facts->gitPath) {
        ASSERT_NE(git, nullptr);
        EXPECT_EQ(service->git(id), git) << "one git service per machine and git";
    }

    // "~" is answered with the home from the machine's facts. Missing is a definite answer from a
    // connected machine; once it is off, the same kind of question gives Unknown instead.
    EXPECT_EQ(service->folder("~", id), RemoteFolderAnswer{RemoteFolderAnswer::Exists{home}});
    EXPECT_EQ(service->folder("/nonexistent/folder", id),
              RemoteFolderAnswer{RemoteFolderAnswer::Missing{}});
    // A plain shell is accepted at the path given for codex: this check tells whether something
    // can be run there, not which program it is. A path given by hand is marked as an override.
    const auto shell = service->checkExecutable("/bin/sh", ProviderID::codex, id);
    const auto *found = std::get_if<RemoteExecutableCheck::Found>(&shell.value);
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->tool.isOverride);
    EXPECT_EQ(service->checkExecutable("/nonexistent/codex", ProviderID::codex, id),
              RemoteExecutableCheck{RemoteExecutableCheck::NotThere{}});

    // Losing the connection takes back what was bound to the master, and it comes back.
    service->disconnect(id);
    // The disconnect takes effect in the background, so the checks after it are valid only once
    // the status reads off.
    awaitStatuses(statuses,
                  [](const auto &list) { return stateIs(list, MachineState::Kind::off); });
    EXPECT_FALSE(harness.resolver(id)->linked);
    EXPECT_GE(harness.mirror(id)->disconnects, 1);
    EXPECT_EQ(service->files(id), nullptr) << "a machine that is off gives no file system";
    EXPECT_EQ(service->git(id), nullptr);
    {
        std::lock_guard guard(hosting->lock_);
        EXPECT_FALSE(hosting->disconnected.empty()) << "a loss is told to hosting";
    }
    // The text uses the name given at the add, not the ssh alias.
    EXPECT_EQ(service->folder("~", id),
              RemoteFolderAnswer{RemoteFolderAnswer::Unknown{"Test box is not connected"}});
    service->connect(id);
    awaitStatuses(statuses,
                  [](const auto &list) { return stateIs(list, MachineState::Kind::connected); });
    EXPECT_EQ(harness.mirror(id)->connectCount(), 2);

    // The false reaches hosting as stoppingSessions, which is checked below.
    service->remove(id, false);
    // Removal is finished when the list is empty. By then the stored row, the instances, the
    // connect record and the display name must all be gone.
    awaitStatuses(statuses, [](const auto &list) { return list.empty(); });
    EXPECT_TRUE(harness.store->stored().empty());
    EXPECT_TRUE(harness.instancesOn(id).empty());
    EXPECT_FALSE(harness.parts.configuration.files->readConnectRecord(id));
    EXPECT_FALSE(service->displayName(id));
    // No service call follows, so this lock may be held to the end of the test. Being the last
    // local, it is released before the service is destroyed.
    std::lock_guard guard(hosting->lock_);
    ASSERT_EQ(hosting->removed.size(), 1u);
    EXPECT_EQ(hosting->removed[0].machine, id);
    EXPECT_FALSE(hosting->removed[0].stoppingSessions);
    EXPECT_TRUE(hosting->removed[0].hadReach) << "a connected machine is reached over its master";
}

TEST(RemoteMachinesEndToEndTests, AMachineThatNowReachesAnotherAccountNeedsThePerson) {
    CORVANE_START_SSH_SERVER(server);
    ServiceHarness harness(server->ssh(), server->controlDirectory());
    harness.parts.inspector = std::make_shared<SystemProcessInspector>();
    // The alias leads to the test's sshd, but the stored identity names a made-up machine and
    // account, so what the connect finds cannot match it.
    const Machine elsewhere("linux:00000000000000000000000000000001:uid:4242", "Old box",
                            SSHServer::alias, "desktopcomputer", true, {},
                            date::fromSecondsSince1970(0));
    // The row is put straight into the store, without a check or an add, and start picks it up
    // from there.
    harness.store->rows = {elsewhere};
    const auto service = harness.make();
    auto statuses = service->statuses();
    service->start();
    const auto list = awaitStatuses(
        statuses, [](const auto &list) { return stateIs(list, MachineState::Kind::needsYou); });
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].state.attention,
              (MachineAttention{MachineAttention::Kind::differentMachine,
                                "Old box now reaches a different computer or account"}));
    // The mismatch has to stop the connect before anything is kept under the old id: no facts, no
    // record, no instances, and a mirror that was never told to connect.
    EXPECT_FALSE(list[0].facts);
    EXPECT_FALSE(harness.parts.configuration.files->readConnectRecord(elsewhere.id()));
    EXPECT_TRUE(harness.instancesOn(elsewhere.id()).empty());
    EXPECT_EQ(harness.mirror(elsewhere.id())->connectCount(), 0);
    service->stop();
}

TEST(RemoteMachinesEndToEndTests, ACheckWaitsForTheSignInUntilItsReaderStopsListening) {
    CORVANE_START_SSH_SERVER(server);
    // Without a known host key, ssh needs a person to accept the server, which brings the check to
    // its sign-in request.
    server->forgetHostKey();
    ServiceHarness harness(server->ssh(), server->controlDirectory());
    const auto service = harness.make();
    {
        auto events = service->check(SSHServer::alias);
        // Keeps the latest unreachable line. It has to arrive before the sign-in request, which
        // must repeat the same last line from ssh.
        std::optional<MachineCheck::Unreachable> line;
        while (auto event = events.next()) {
            if (const auto *shown = std::get_if<MachineCheckEvent::Line>(&event->value))
                if (const auto *unreachable =
                        std::get_if<MachineCheck::Unreachable>(&shown->check.value()))
                    line = *unreachable;
            if (const auto *wants = std::get_if<MachineCheckEvent::NeedsSignIn>(&event->value)) {
                ASSERT_TRUE(line);
                EXPECT_TRUE(line->needsSignIn);
                EXPECT_EQ(wants->lastLine, line->lastLine);
                // Reading on would block here, because the check now waits for a person who never
                // answers.
                break;
            }
            ASSERT_FALSE(std::holds_alternative<MachineCheckEvent::Finished>(event->value))
                << "the check ended instead of waiting for the person";
        }
        // Dropping the stream here ends the waiting run.
    }
    // A check that was dropped before it finished allows no add.
    EXPECT_THROW(service->add(SSHServer::alias, "Box", "desktopcomputer"), MachineServiceError);
}

// Linux keeps one entry in this folder for each thread of the process. The count is a snapshot,
// since threads may start or end while it is taken.
std::size_t threadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto &entry :
         std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// What a failed wait ended at: the one computer's state, with what it asks of the person or why
// it cannot be reached.
std::string stateOf(const std::vector<MachineStatus> &list) {
    if (list.size() != 1)
        return std::to_string(list.size()) + " computers";
    const MachineState &state = list[0].state;
    return "state " + std::to_string(static_cast<int>(state.kind)) + ", attention " +
           std::to_string(static_cast<int>(state.attention.kind)) + " \"" + state.attention.reason +
           "\", reason \"" + state.reason + "\"";
}

// Being connected is not enough: the mirror must also have finished its first copy. The tests use
// this both as the wait condition and on the list the wait returned, because a wait that failed
// returns a list too.
bool isConnectedAndCopied(const std::vector<MachineStatus> &list) {
    return list.size() == 1 && list[0].state.kind == MachineState::Kind::connected &&
           list[0].mirror.isFirstSyncDone;
}

// A connected computer whose sshd ends, as when the network drops: the connection, the mirror's
// watch channel and the threads that read it all see the end at once, and none may wait for
// another that waits for it.
TEST(RemoteMachinesEndToEndTests, AComputerWhoseServerEndsIsUnreachableThenBackAndLeavesNoThread) {
    CORVANE_START_SSH_SERVER(server);
    // Taken with the server running but before the harness exists, so threads of the fixture are
    // in the baseline and those of the service are not.
    const std::size_t threadsBefore = threadCount();
    {
        // Harness, service and streams live in this inner block, so they are destroyed before the
        // threads are counted again.
        ServiceHarness harness(server->ssh(), server->controlDirectory());
        harness.parts.inspector = std::make_shared<SystemProcessInspector>();
        // A real Mirror is put in place for this test, because its watch channel and reading
        // threads are part of what has to end. Both ticks are set to 200ms.
        MirrorTuning tuning;
        tuning.fastTick = 200ms;
        tuning.slowTick = 200ms;
        harness.parts.mirrors = Mirror::factory(tuning);
        const auto service = harness.make();
        service->start();
        auto statuses = service->statuses();
        const MachineID machine = testing::addChecked(*service, SSHServer::alias, "Test box");
        // Copied once: the watch channel is open and read when the server goes.
        ASSERT_TRUE(isConnectedAndCopied(awaitStatuses(statuses, isConnectedAndCopied)));

        server->stop();
        // A loss that nobody asked for ends in unreachable, whereas a call to disconnect ends in
        // off.
        const auto lost = awaitStatuses(statuses, [](const auto &list) {
            return list.size() == 1 && list[0].state.kind == MachineState::Kind::unreachable;
        });
        ASSERT_EQ(lost.size(), 1u);
        EXPECT_TRUE(service->isUnreachable(machine));

        // Back on the retry ladder, whose waits run on the service's clock.
        ASSERT_TRUE(server->restart()) << server->skipReason();
        // This thread moves the harness clock on so that the retry waits can pass. It starts only
        // after the server is back, so no retry is driven while the port is still dead.
        std::jthread ticking = testing::pacedClock(*harness.clock);
        const auto back = awaitStatuses(statuses, isConnectedAndCopied);
        EXPECT_TRUE(isConnectedAndCopied(back)) << stateOf(back);
        // Assigning an empty jthread asks the old thread to stop and joins it, so the clock is no
        // longer touched when the service stops and the thread is not counted below.
        ticking = std::jthread();

        service->stop();
    }
    // Threads may take a moment to disappear, so the count is polled. Fewer than before is fine;
    // only extra threads count as left behind.
    EXPECT_TRUE(eventually([&] { return threadCount() <= threadsBefore; }))
        << threadCount() << " threads run, " << threadsBefore << " before";
}

// A port on this computer where a web server answers instead of sshd: it reads ssh's greeting,
// answers in HTTP and closes.
class WebServer {
public:
    WebServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays 0, so the system picks a free one at bind; getsockname below reads back
        // which.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(fd_, 4);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, because serve uses fd_ from the new thread and the socket must be
        // listening by then.
        serving_ = std::jthread([this](std::stop_token stop) { serve(stop); });
    }
    ~WebServer() {
        // Stops and joins the thread before the socket is closed; in the other order serve could
        // poll a closed descriptor, or one whose number has been given out again.
        serving_ = std::jthread();
        ::close(fd_);
    }
    int port() const { return port_; }

private:
    void serve(std::stop_token stop) {
        while (!stop.stop_requested()) {
            // The wait is limited to 50ms so that the loop gets back to the stop token. A bare
            // accept would block until a client came, and the destructor's join with it.
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0)
                continue;
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            // ssh speaks first; its greeting is read before the answer goes out.
            pollfd greeting{client, POLLIN, 0};
            char line[256];
            // Linux resets a connection that is closed with unread input, and ssh could then
            // report a reset instead of the expected "Connection closed". The result is not used:
            // after 5 seconds without a greeting the answer goes out anyway.
            [[maybe_unused]] const bool greeted =
                ::poll(&greeting, 1, 5000) > 0 && ::read(client, line, sizeof line) > 0;
            const std::string answer = "HTTP/1.0 400 Bad Request\r\nContent-Type: text/html\r\n"
                                       "Content-Length: 0\r\n\r\n";
            [[maybe_unused]] const auto written = ::write(client, answer.data(), answer.size());
            ::close(client);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::jthread serving_;
};

// The check of an address where nothing speaks ssh says so: a port that refuses, and one
// where a web server answers and closes before ssh's greeting. ssh's own line stays with it.
TEST(RemoteMachinesEndToEndTests, ACheckSaysWhenNothingAtThePortSpeaksSsh) {
    corvane::testing::TemporaryFolder folder;
    // ssh without the person's configuration, at its own default log level.
    const auto ssh = folder / "ssh";
    // The stream is a temporary, so the script is written and closed by the end of this statement,
    // before anything runs it. exec puts ssh in the shell's place, so signals and exit status are
    // ssh's own, and "$@" hands on the arguments unchanged.
    std::ofstream(ssh) << "#!/bin/sh\nexec /usr/bin/ssh -F /dev/null -o "
                          "UserKnownHostsFile=/dev/null \"$@\"\n";
    // A newly written file is not executable, and the harness is given this path as its ssh.
    std::filesystem::permissions(ssh, std::filesystem::perms::owner_all);
    ServiceHarness harness(ssh);
    const auto service = harness.make();
    WebServer web;
    // Asked for while the web server already holds its port, so the two differ. Nothing listens on
    // this one, which makes the system refuse the connection.
    const int closed = SSHServer::freePort();
    struct Case {
        int port;
        NoSSHAnswer::Kind kind;
        std::string lastLine;
    };
    const Case cases[] = {
        {web.port(), NoSSHAnswer::Kind::closedBeforeGreeting,
         "Connection closed by 127.0.0.1 port " + std::to_string(web.port())},
        {closed, NoSSHAnswer::Kind::refused,
         "ssh: connect to host 127.0.0.1 port " + std::to_string(closed) + ": Connection refused"},
    };
    for (const auto &testCase : cases) {
        const auto events =
            allEvents(service->check("ssh://127.0.0.1:" + std::to_string(testCase.port)));
        // A reachable computer gave 21 events; here the check ends after 12, with the unreachable
        // line at the same position, 10, as the reachable line there.
        ASSERT_EQ(events.size(), 12u) << testCase.lastLine;
        const auto &line = std::get<MachineCheckEvent::Line>(events[10].value).check;
        ASSERT_TRUE(std::holds_alternative<MachineCheck::Unreachable>(line.value()))
            << testCase.lastLine;
        const auto &unreachable = std::get<MachineCheck::Unreachable>(line.value());
        EXPECT_EQ(unreachable.lastLine, testCase.lastLine);
        // No sign-in could help here, so the check finishes instead of waiting for a person as it
        // does with an unknown host key. Otherwise allEvents would not return.
        EXPECT_FALSE(unreachable.needsSignIn);
        // The answer carries host and port as text beside the kind, so it can be told which
        // address was tried without taking ssh's line apart.
        EXPECT_EQ(unreachable.noSSH,
                  (NoSSHAnswer{testCase.kind, "127.0.0.1", std::to_string(testCase.port)}))
            << testCase.lastLine;
    }
}

} // namespace
} // namespace corvane::core
