/*
 * Drives the remote machines service through a harness that holds the store, the mirrors, the
 * index gate and the provider instances, and checks what the service publishes and keeps. A test
 * fills the harness's rows and parts, makes a service and starts it, then acts through its methods
 * or through reports from a fake mirror. What follows is read back from the published status
 * lists, from the store's counters or from errors of the service. The gate holds an index settle
 * open, so a test can act at a known moment while one is waiting. Rows must be in place before the
 * start, which reads the store once.
 */
#include "Support/RemoteMachinesTestSupport.h"

#include "CorvaneCore/Remote/Scripts/RemoteError.h"
#include "model/Json.h"
#include "model/Uuid.h"

#include <algorithm>
#include <fstream>
#include <future>

namespace corvane::core {
namespace {

using namespace std::chrono_literals;
using testing::awaitStatuses;
using testing::FakeMirror;
using testing::ServiceHarness;
using testing::storedMachine;

// The identity is copied from the machine because a record counts only when it names the same
// account; the start test changes it to have a record disregarded. The home is left to the caller,
// since an empty one still gives facts but no provider instances. Codex gets a tool path here and
// Claude gets none, so the contexts built from the record can be told apart.
ConnectRecord recordFor(const Machine &machine, const std::string &home) {
    ConnectRecord record;
    record.identity = machine.identity();
    record.system = "linux";
    record.user = "ada";
    record.home = home;
    record.tools["codex"] = StoredTool{"/opt/codex/bin/codex", "0.9.1", false, false};
    record.rootEnvironment = {{"CODEX_HOME", "/srv/codex"}};
    return record;
}

// The quit stops the service while the index's first pass still runs, and a machine waits for
// the index after its first sync: the stop waits for neither.
TEST(RemoteMachinesTests, TheStopWaitsForNoSettleOfTheIndex) {
    ServiceHarness harness;
    const auto machine = storedMachine("linux:aaaa:uid:1000", "kept");
    harness.store->rows = {machine};
    // Closed before the start, so that the index's first pass cannot end by itself while the test
    // runs.
    harness.gate.close();
    const auto service = harness.make();
    service->start();
    harness.mirror(machine.id())->report(MirrorProgress{3, 3, 4096, true, true});
    // Without this wait the stop could run before anything was waiting on the index, and the test
    // would pass without having shown anything.
    harness.gate.awaitWaiter();
    // The stop runs on a thread of its own so that the test can give up waiting for it. The future
    // is declared after the service and so is destroyed first, which means the lambda has finished
    // before the service goes away.
    auto stopped = std::async(std::launch::async, [&] { service->stop(); });
    const bool returned = stopped.wait_for(10s) == std::future_status::ready;
    // The gate opens before the result is judged: the destructor of a future from std::async
    // blocks until its task ends, so a stop that did wait for the index would otherwise hang the
    // test instead of failing it.
    harness.gate.open();
    EXPECT_TRUE(returned) << "the stop waited for the index";
}

// A quit stops the service while its start may still wait on the pool: that start connects
// nothing and reads nothing.
TEST(RemoteMachinesTests, AStartAfterTheStopBeginsNothing) {
    ServiceHarness harness;
    const auto machine = storedMachine("linux:aaaa:uid:1000", "kept");
    harness.store->rows = {machine};
    // With this record the machine would have provider instances after a normal start, as the
    // start test shows for the same home. An empty list at the end is therefore due to the stop,
    // not to missing data.
    harness.parts.configuration.files->writeConnectRecord(recordFor(machine, "/home/ada"),
                                                          machine.id());
    const auto service = harness.make();
    // Calling stop first on the same thread fixes the order that a quit reaches only by chance, so
    // the case needs no timing.
    service->stop();
    service->start();
    EXPECT_EQ(harness.store->reads, 0);
    EXPECT_TRUE(harness.instancesOn(machine.id()).empty());
}

TEST(RemoteMachinesTests, StartLoadsTheStoredMachinesWithWhatTheirConnectRecordsStillHold) {
    ServiceHarness harness;
    const auto kept = storedMachine("linux:aaaa:uid:1000", "kept");
    const auto moved = storedMachine("linux:bbbb:uid:1000", "moved", false, 1);
    const auto homeless = storedMachine("linux:cccc:uid:1000", "homeless", false, 2);
    harness.store->rows = {kept, moved, homeless};
    const auto &files = *harness.parts.configuration.files;
    files.writeConnectRecord(recordFor(kept, "/home/ada"), kept.id());
    // The record is filed under the id of the moved machine but names uid 1001, while the machine
    // itself is uid 1000. It must be ignored although it is found in the right place.
    auto otherAccount = recordFor(moved, "/home/ada");
    otherAccount.identity = "linux:bbbb:uid:1001";
    files.writeConnectRecord(otherAccount, moved.id());
    files.writeConnectRecord(recordFor(homeless, ""), homeless.id());

    const auto service = harness.make();
    auto statuses = service->statuses();
    // The first list is taken before the start, so that the wait further down sees what the start
    // itself publishes.
    EXPECT_EQ(statuses.next(), std::vector<MachineStatus>{}) << "a subscriber first gets the "
                                                                "current list, empty before start";
    service->start();
    // A second start must change nothing: the store's read count stays at 1.
    service->start();
    EXPECT_EQ(harness.store->reads, 1);

    const auto list = awaitStatuses(statuses, [](const auto &list) { return list.size() == 3; });
    // Asserted, not just expected, because the lines below index up to list[2] and must not run on
    // a shorter list.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].id(), kept.id());
    EXPECT_EQ(list[1].id(), moved.id());
    EXPECT_EQ(list[2].id(), homeless.id());
    for (const auto &status : list) {
        EXPECT_EQ(status.state, MachineState::off()) << status.machine.name;
        EXPECT_TRUE(status.checklist.empty());
        EXPECT_EQ(status.mirror, MirrorProgress{});
    }
    ASSERT_TRUE(list[0].facts);
    EXPECT_EQ(list[0].facts->home, "/home/ada");
    EXPECT_FALSE(list[1].facts) << "a record of another account gives no facts";
    EXPECT_TRUE(list[2].facts);

    // One connect record gives an instance for both providers, Claude first, even though it names
    // a tool only for Codex.
    EXPECT_EQ(harness.instancesOn(kept.id()),
              (std::vector<ProviderInstance>{{kept.id(), ProviderID::claudeCode},
                                             {kept.id(), ProviderID::codex}}));
    EXPECT_TRUE(harness.instancesOn(moved.id()).empty());
    EXPECT_TRUE(harness.instancesOn(homeless.id()).empty()) << "no home, no instances";

    // The contexts are kept by provider, not by machine. This lookup is unambiguous because only
    // the kept machine got instances.
    const auto &codex = harness.contexts.at(ProviderID::codex);
    EXPECT_EQ(codex.executableOverride, std::filesystem::path("/opt/codex/bin/codex"));
    EXPECT_EQ(codex.homeDirectory, std::filesystem::path("/home/ada"));
    EXPECT_EQ(codex.environment,
              (std::map<std::string, std::string>{{"CODEX_HOME", "/srv/codex"}}));
    EXPECT_EQ(codex.processDomain, ProcessDomain::machine(std::nullopt));
    // The record holds no tool path for Claude, so its context carries no override.
    EXPECT_FALSE(harness.contexts.at(ProviderID::claudeCode).executableOverride);

    // The mirror's folder lies below the support folder and is named by the machine's raw id,
    // which keeps the copies of two machines apart.
    EXPECT_EQ(harness.mirror(kept.id())->folder,
              harness.support.path() / "support" / "machines" / kept.id().rawValue());

    auto later = service->statuses();
    EXPECT_EQ(later.next(), list) << "a later subscriber gets the current list at once";
}

TEST(RemoteMachinesTests, AnUnreadableTableLeavesAServiceWithNoMachinesThatStillPublishes) {
    ServiceHarness harness;
    // A failed read must not escape from start: the service goes on with an empty list, and a
    // subscriber still gets that list at once.
    harness.store->failsReading = true;
    const auto service = harness.make();
    service->start();
    auto statuses = service->statuses();
    EXPECT_EQ(statuses.next(), std::vector<MachineStatus>{});
    // One settle ends even with no machine listed, which shows that the start carried on past the
    // failed read.
    harness.gate.awaitSettled(1);
}

TEST(RemoteMachinesTests, AMachineSettlesOnceItsFirstSyncIsDoneAndTheIndexIsIdle) {
    ServiceHarness harness;
    const auto machine = storedMachine("linux:aaaa:uid:1000", "kept");
    harness.store->rows = {machine};
    const auto service = harness.make();
    auto statuses = service->statuses();
    service->start();
    // The start brings about one settle of its own, before any machine reports. It has to end
    // before the gate closes, so that the next waiter at the gate belongs to the machine's report.
    harness.gate.awaitSettled(1);
    harness.gate.close();

    const auto mirror = harness.mirror(machine.id());
    MirrorProgress synced{3, 3, 4096, true, true};
    mirror->report(synced);
    // From here the machine's settle is held at the gate, so the next report is sure to arrive
    // while it is still under way.
    harness.gate.awaitWaiter();
    auto more = synced;
    more.filesTotal = 4;
    mirror->report(more);
    // The new progress must be published while the settle is still held, so reports do not wait
    // for the index. The size is checked first because this subscription began before the start
    // and its first list is empty.
    awaitStatuses(statuses, [&](const auto &list) {
        return list.size() == 1 && list[0].mirror == more && !list[0].hasIndexSettled;
    });
    EXPECT_EQ(harness.passes, 1) << "a second synced report starts no second settle";

    harness.gate.open();
    awaitStatuses(statuses, [](const auto &list) { return list[0].hasIndexSettled; });
    EXPECT_EQ(harness.passes, 1);

    // The last flag is false here, unlike in the report that led to the settle. Such a report must
    // take the settled mark away again, although the index has done nothing new.
    MirrorProgress again{4, 1, 4096, false, false};
    mirror->report(again);
    const auto unsettled =
        awaitStatuses(statuses, [&](const auto &list) { return list[0].mirror == again; });
    EXPECT_FALSE(unsettled[0].hasIndexSettled);
}

// A restart: each mirror's first sync was done before, and nothing new follows its first report.
// That report is each machine's progress, so none stays "copying" and the removal question says
// the copy's size (many machines, so that a report taken before its machine was listed shows).
TEST(RemoteMachinesTests, AMirrorsFirstReportIsKeptWhenNothingFollowsIt) {
    ServiceHarness harness;
    const MirrorProgress synced{3, 3, 4096, true, true};
    // Set before the service is made, so that a mirror has this progress from its beginning. The
    // test itself sends no report that could cover for a lost one.
    harness.startingProgress = synced;
    // The 24 machines get the identities linux:1000 to linux:1023 and the names box0 to box23, so
    // a status that stays behind can be told by its name.
    for (int n = 0; n < 24; ++n)
        harness.store->rows.push_back(
            storedMachine("linux:" + std::to_string(1000 + n) + ":uid:1000",
                          "box" + std::to_string(n), false, n));
    const auto service = harness.make();
    auto statuses = service->statuses();
    service->start();
    // A machine whose first report was dropped would never match, because nothing later repeats
    // it. The wait therefore asks for both the progress and the settled mark on all 24.
    const auto list = awaitStatuses(statuses, [&](const auto &list) {
        return list.size() == 24 && std::all_of(list.begin(), list.end(), [&](const auto &one) {
                   return one.mirror == synced && one.hasIndexSettled;
               });
    });
    ASSERT_EQ(list.size(), 24u);
    for (const auto &status : list)
        EXPECT_EQ(service->removal(status.id()).mirrorBytes, 4096)
            << "the removal question tells the copy's size";
}

TEST(RemoteMachinesTests, ASettleEndingAfterTheSyncWasUndoneLeavesTheMachineUnsettled) {
    ServiceHarness harness;
    const auto machine = storedMachine("linux:aaaa:uid:1000", "kept");
    harness.store->rows = {machine};
    const auto service = harness.make();
    auto statuses = service->statuses();
    service->start();
    harness.gate.awaitSettled(1);
    harness.gate.close();
    const auto mirror = harness.mirror(machine.id());
    mirror->report({1, 1, 10, true, true});
    // The settle must already be waiting when the sync is undone; otherwise the undoing report
    // could come first and no settle would be left to end late.
    harness.gate.awaitWaiter();
    const MirrorProgress undone{2, 1, 10, true, false};
    mirror->report(undone);
    harness.gate.open();
    // The count of two is made up of the start's own settle, awaited above, and the machine's
    // settle, which ends now that the gate is open.
    harness.gate.awaitSettled(2);
    // A later report shows what the ended settle left.
    const MirrorProgress later{3, 1, 10, true, false};
    // This report differs from the undone one only in its first number, 3 instead of 2, which lets
    // the wait tell the two apart.
    mirror->report(later);
    const auto list =
        awaitStatuses(statuses, [&](const auto &list) { return list[0].mirror == later; });
    EXPECT_FALSE(list[0].hasIndexSettled);
}

TEST(RemoteMachinesTests, EditsAreCheckedSavedAndPublished) {
    ServiceHarness harness;
    const auto machine = storedMachine("linux:aaaa:uid:1000", "kept");
    harness.store->rows = {machine};
    const auto service = harness.make();
    service->start();
    const auto id = machine.id();

    // Covers an empty destination, a leading dash that ssh would read as an option, and blanks or
    // control characters at either end or in the middle. The length 3 is given for the one with a
    // NUL because the string would otherwise end after its first letter.
    const std::vector<std::string> refused{"",     "-oProxyCommand=x",     "a b",   "a\tb",
                                           "a\nb", std::string("a\0b", 3), " host", "host "};
    for (const auto &destination : refused) {
        try {
            service->update(id, {MachineChange::Destination{destination}});
            ADD_FAILURE() << "accepted " << destination;
        } catch (const MachineServiceError &error) {
            EXPECT_EQ(error.kind(), MachineServiceError::Kind::unusableDestination);
            // The message repeats the destination unchanged and without quotation marks, so the
            // expected text can be put together from the input even for the empty and the NUL
            // case.
            EXPECT_EQ(error.description(), destination + " is not a destination ssh can be given");
        }
    }
    // None of the refused changes may have reached the store: the check comes before the save.
    EXPECT_EQ(harness.store->stored()[0].destination, machine.destination);

    // Blanks and line ends around a path are dropped, so "  /opt/codex \n" is stored as
    // "/opt/codex".
    service->update(id, {MachineChange::Executable{ProviderID::codex, "  /opt/codex \n"}});
    EXPECT_EQ(harness.store->stored()[0].executables.at(ProviderID::codex), "/opt/codex");
    // A path of blanks alone trims to nothing, and that removes the entry instead of storing an
    // empty path. Passing no value, as is done for Claude below, has the same effect.
    service->update(id, {MachineChange::Executable{ProviderID::codex, "   "}});
    EXPECT_FALSE(harness.store->stored()[0].executables.contains(ProviderID::codex));
    service->update(id, {MachineChange::Executable{ProviderID::claudeCode, "/bin/claude"}});
    service->update(id, {MachineChange::Executable{ProviderID::claudeCode, std::nullopt}});
    EXPECT_TRUE(harness.store->stored()[0].executables.empty());

    harness.store->failsSaving = true;
    // The store's error reaches the caller, and the name in memory must not run ahead of the
    // stored one.
    EXPECT_THROW(service->update(id, {MachineChange::Name{"renamed"}}), std::runtime_error);
    EXPECT_EQ(service->displayName(id), "kept") << "a failed save keeps the old record";
    harness.store->failsSaving = false;

    auto statuses = service->statuses();
    service->update(id, {MachineChange::Name{"renamed"}});
    awaitStatuses(statuses, [](const auto &list) { return list[0].machine.name == "renamed"; });
    EXPECT_EQ(service->displayName(id), "renamed");

    // Changing an unknown machine is an error that names its id, while merely asking for its name
    // or reachability gives an empty or false answer.
    const auto unknown = MachineID::fromIdentity("linux:zzzz:uid:1");
    try {
        service->update(unknown, {MachineChange::Name{"x"}});
        ADD_FAILURE();
    } catch (const MachineServiceError &error) {
        EXPECT_EQ(error.description(), "no computer " + unknown.rawValue());
    }
    EXPECT_FALSE(service->displayName(unknown));
    EXPECT_FALSE(service->isUnreachable(unknown));
}

TEST(RemoteMachinesTests, AddingNeedsACheckThatAllowedIt) {
    ServiceHarness harness;
    const auto service = harness.make();
    service->start();
    try {
        service->add("devbox", "Dev", "desktopcomputer");
        ADD_FAILURE();
    } catch (const MachineServiceError &error) {
        EXPECT_EQ(error.kind(), MachineServiceError::Kind::notChecked);
        EXPECT_EQ(error.description(), "devbox has not passed its checks");
    }
    // A refused add must leave no row behind.
    EXPECT_TRUE(harness.store->stored().empty());
}

TEST(RemoteMachinesTests, ARefusedDestinationEndsTheCheckBeforeAnySSHRuns) {
    ServiceHarness harness;
    const auto service = harness.make();
    // The service is never started here: a check works without the stored machines. The
    // destinations include an option-like one, one with a blank and one with a tab.
    for (const std::string destination : {"", "-p22", "my host", "a\tb"}) {
        auto events = service->check(destination);
        std::vector<MachineCheckEvent> seen;
        // The loop ends when the stream itself ends, so this also checks that a refused check
        // closes its events.
        while (auto event = events.next())
            seen.push_back(*event);
        // Twelve events are ten pending lines, one line with the refusal and the closing event.
        // The count is asserted because the fixed positions below depend on it.
        ASSERT_EQ(seen.size(), 12u) << destination;
        for (std::size_t row = 0; row < 10; ++row)
            EXPECT_EQ(seen[row], MachineCheckEvent{MachineCheckEvent::Line{MachineCheck(
                                     MachineCheck::Pending{MachineCheck::allItems()[row]})}});
        // Here the destination stands in curly quotation marks, unlike in the error that an update
        // throws for the same fault.
        EXPECT_EQ(seen[10],
                  MachineCheckEvent{MachineCheckEvent::Line{MachineCheck(MachineCheck::Unreachable{
                      "\u201c" + destination + "\u201d is not a destination ssh can be given",
                      false, std::nullopt})}});
        // The closing event still offers a name suggested from the destination, even for a refused
        // one.
        EXPECT_EQ(seen[11], (MachineCheckEvent{MachineCheckEvent::Finished{
                                false, std::nullopt, SSHTransport::suggestedName(destination)}}));
    }
}

// A removal whose store step fails leaves the computer being removed: what was done stays done,
// nothing reaches the computer, and a further removal returns at once without running a step
// again. The service made anew at the next start, from the machines table, removes it.
TEST(RemoteMachinesTests, AfterAStoreFailureTheComputerStaysBeingRemovedUntilTheNextStart) {
    ServiceHarness harness;
    const auto machine = storedMachine("linux:aaaa:uid:1000", "kept");
    harness.store->rows = {machine};
    // The record gives the machine two instances, so that their disappearance during the failed
    // removal can be seen.
    harness.parts.configuration.files->writeConnectRecord(recordFor(machine, "/home/ada"),
                                                          machine.id());
    auto service = harness.make();
    service->start();
    ASSERT_EQ(harness.instancesOn(machine.id()).size(), 2u);

    harness.store->failsRemoving = true;
    // By the time the store step fails, the instances are gone and the store has been told to
    // forget the machine once. The row is still there, and the removal count of the mirror stays 0
    // below, so the copy is only removed after the store step has succeeded.
    EXPECT_THROW(service->remove(machine.id(), false), std::runtime_error);
    EXPECT_TRUE(harness.instancesOn(machine.id()).empty());
    EXPECT_EQ(service->files(machine.id()), nullptr);
    EXPECT_EQ(harness.store->stored().size(), 1u);
    EXPECT_EQ(harness.store->forgotten.size(), 1u);

    harness.store->failsRemoving = false;
    // The store would work again now, yet the call does nothing: the forget count stays at 1 and
    // the row remains. A caller therefore cannot take a quiet return as proof that the machine is
    // gone.
    EXPECT_NO_THROW(service->remove(machine.id(), false));
    EXPECT_EQ(harness.store->forgotten.size(), 1u) << "no step ran again";
    EXPECT_EQ(harness.store->stored().size(), 1u);
    EXPECT_EQ(harness.mirror(machine.id())->removals, 0);
    EXPECT_EQ(service->files(machine.id()), nullptr) << "still being removed";

    service->stop();
    // The row left in the store is what makes the new service list the machine again, and so lets
    // the removal run from its beginning.
    service = harness.make();
    service->start();
    auto statuses = service->statuses();
    service->remove(machine.id(), false);
    awaitStatuses(statuses, [](const auto &list) { return list.empty(); });
    EXPECT_TRUE(harness.store->stored().empty());
    EXPECT_EQ(harness.mirror(machine.id())->removals, 1);
    EXPECT_FALSE(std::filesystem::exists(harness.parts.configuration.files->folder(machine.id())));
    // Once a removal is complete the machine is unknown, so a further call throws, in contrast to
    // the quiet return while a removal is stuck halfway.
    EXPECT_THROW(service->remove(machine.id(), false), MachineServiceError);
}

TEST(RemoteMachinesTests, ARemovalIsRefusedWhileSessionsRunThereUnlessTheyAreStopped) {
    ServiceHarness harness;
    const auto machine = storedMachine("linux:aaaa:uid:1000", "kept");
    harness.store->rows = {machine};
    const auto key = *SessionKey::fromRawValue("claude:0a1b2c3d-0000-4000-8000-000000000001");
    // This callback names the session every time it is asked, for any machine, and goes on doing
    // so after the sessions were to be stopped.
    harness.parts.runningSessions = [&](const MachineID &) { return std::vector{key}; };
    const auto service = harness.make();
    service->start();
    try {
        service->remove(machine.id(), false);
        ADD_FAILURE();
    } catch (const MachineServiceError &error) {
        EXPECT_EQ(error.kind(), MachineServiceError::Kind::sessionsRunning);
        EXPECT_EQ(error.description(), "1 sessions are running there");
        EXPECT_EQ(error.sessions(), std::vector{key});
    }
    EXPECT_TRUE(service->displayName(machine.id()));
    // The refusal comes before any step is taken, so the mirror is not even disconnected.
    EXPECT_EQ(harness.mirror(machine.id())->disconnects, 0);

    const auto preview = service->removal(machine.id());
    EXPECT_EQ(preview.running, std::vector{key});
    EXPECT_FALSE(preview.isReachable);

    // With true the removal goes through although the callback still reports the session, so it
    // does not depend on that list becoming empty.
    service->remove(machine.id(), true);
    EXPECT_FALSE(service->displayName(machine.id()));
    EXPECT_EQ(harness.store->forgotten, std::vector{machine.id()});
}

TEST(RemoteMachinesTests, ThePreviewOfAnUnknownMachineIsEmpty) {
    ServiceHarness harness;
    const auto service = harness.make();
    const auto unknown = MachineID::fromIdentity("linux:zzzz:uid:1");
    // The preview does not throw for an unknown machine: it equals a default one whose state is
    // off. The removal itself does throw, even when it is allowed to stop sessions.
    MachineRemoval empty;
    empty.state = MachineState::off();
    EXPECT_EQ(service->removal(unknown), empty);
    try {
        service->remove(unknown, true);
        ADD_FAILURE();
    } catch (const MachineServiceError &error) {
        EXPECT_EQ(error.description(), "no computer " + unknown.rawValue());
    }
}

TEST(RemoteMachinesTests, HostAliasesComeFromTheSSHConfigurationWhenItCanBeRead) {
    ServiceHarness harness;
    const auto service = harness.make();
    EXPECT_TRUE(service->sshConfigHosts().empty());
    // The stream is a temporary that closes at the end of this statement, so the next call finds
    // the whole text. The same service then sees both aliases of the one Host line, which means
    // the earlier empty answer was not kept.
    std::ofstream(harness.parts.configuration.sshConfig) << "Host devbox gpubox\n  User ada\n";
    EXPECT_EQ(service->sshConfigHosts(), (std::vector<std::string>{"devbox", "gpubox"}));
}

TEST(RemoteMachinesTests, TheInstallIDIsReadOnceAndAGivenOneWins) {
    ServiceHarness harness;
    // The harness normally configures an id, so it is cleared here to make the service obtain one
    // through its file.
    harness.parts.configuration.installID.reset();
    const auto service = harness.make();
    const auto first = service->installID();
    EXPECT_TRUE(MachineFiles::isInstallID(first));
    // With the file gone, an equal second answer can only come from memory.
    std::filesystem::remove(harness.support.path() / "support" / "install-id");
    EXPECT_EQ(service->installID(), first);

    // A second harness keeps its configured id. That id is returned as it is, and no install-id
    // file may be written for it.
    ServiceHarness given;
    EXPECT_EQ(given.make()->installID(), "0123456789ab");
    EXPECT_FALSE(std::filesystem::exists(given.support.path() / "support" / "install-id"));
}

TEST(RemoteMachinesTests, TheSignInCommandCarriesTheLastLoginEnvironment) {
    ServiceHarness harness;
    harness.parts.environment = [] {
        return std::map<std::string, std::string>{{"CORVANE_LOGIN_ONLY", "from the login shell"}};
    };
    const auto service = harness.make();
    EXPECT_FALSE(service->signIn("devbox").environment.contains("CORVANE_LOGIN_ONLY"))
        << "before a login environment was captured, the application's own is used";
    // Called for its effect: the environment it captures is the one later sign-in commands carry.
    // The service itself stays the same, so the command must be built anew after the capture.
    service->loginEnvironment();
    const auto command = service->signIn("devbox");
    EXPECT_EQ(command.environment.at("CORVANE_LOGIN_ONLY"), "from the login shell");
    // The destination has to be the last argument.
    EXPECT_EQ(command.arguments.back(), "devbox");
    EXPECT_EQ(command.executable, harness.parts.configuration.ssh);
}

TEST(RemoteMachinesTests, HeldSessionsAreAgentPanesByKeyOrLaunchNameEachOnce) {
    using Answer = RemoteHostingScripts::RemovalAnswer;
    const auto machine = MachineID::fromIdentity("linux:aaaa:uid:1000");
    const std::string key = "claude:0a1b2c3d-0000-4000-8000-000000000001";
    const std::string launch = "5f0e7a5c-1111-4222-8333-444455556666";
    Answer answer;
    answer.panes = {
        {101, ExecutionRole::agent, "cv-anything", key},
        {102, ExecutionRole::agent, "cv-" + launch, std::nullopt},
        {103, ExecutionRole::agent, "work", std::nullopt},
        {104, ExecutionRole::shell, "cv-" + launch, key},
        {105, ExecutionRole::agent, "cv-not-a-uuid", std::nullopt},
        {106, ExecutionRole::agent, "other", key},
    };
    // Pane 101 counts by its key, whatever its name, and 106 repeats that key and adds nothing.
    // Pane 102 has no key, but its name is "cv-" and a UUID, so it counts as a launch. Pane 103
    // lacks the prefix, 105 has no UUID after it, and 104 is a shell, which rules it out despite
    // its key and name. Two sessions remain, in the order of their panes and tied to the machine.
    const auto held = RemoteMachines::heldSessions(answer, machine);
    EXPECT_EQ(held, (std::vector<SessionKey>{
                        SessionKey::fromRawValue(key)->qualified(machine),
                        SessionKey::launch(ExecutionID(*Uuid::parse(launch)), machine)}));
}

} // namespace
} // namespace corvane::core
