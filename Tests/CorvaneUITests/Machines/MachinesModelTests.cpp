/*
 * Tests the model that turns the service's lists of computers into what the window shows: badges,
 * homes, copying progress and the set still unsettled. Most tests feed lists through apply() and
 * read the tables back, while others go through the service's stream, a removal or a wait for a
 * connection. The model works with coroutines and a background pool, so tests of those paths run
 * the event loop until the work is done. A separate guard test covers questions about files that
 * run after the service is gone.
 */
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Machines/MachineServicePort.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Presentation/LocaleFormat.h"

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <unicode/locid.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

namespace corvane::ui {
namespace {

using core::MachineState;
using core::MachineStatus;

// The machines service as the test plays it.
class FakeMachines final : public MachineServicePort {
public:
    Stream<std::vector<MachineStatus>> statuses() override {
        auto [stream, continuation] = Stream<std::vector<MachineStatus>>::make();
        // The lock lets the service be called on one thread while the test polls feedCount() on
        // another.
        std::lock_guard guard(lock);
        feeds.push_back(continuation);
        return std::move(stream);
    }
    void systemDidWake() override {}
    void remove(const MachineID &makeMachine, bool stoppingSessions) override {
        std::lock_guard guard(lock);
        // The call is recorded before a refusal is thrown, so removals tells what was asked, not
        // what succeeded.
        removals.emplace_back(makeMachine, stoppingSessions);
        if (refuse)
            throw core::MachineServiceError::unknownMachine(makeMachine);
    }
    core::RemoteFolderAnswer folder(const std::string &, const MachineID &) override {
        return {core::RemoteFolderAnswer::Missing{}};
    }
    void makeFolder(const std::string &, const MachineID &) override {}
    std::size_t feedCount() {
        std::lock_guard guard(lock);
        return feeds.size();
    }

    std::mutex lock;
    std::vector<StreamContinuation<std::vector<MachineStatus>>> feeds;
    std::vector<std::pair<MachineID, bool>> removals;
    bool refuse = false;
};

Machine makeMachine(const std::string &identity, const std::string &name,
                    const std::string &icon = "pc") {
    return Machine(identity, name, identity + "@host", icon, true, {}, Date{});
}

// The defaults describe a computer with nothing left to copy and its index settled, so it appears
// in neither copying() nor unsettled() unless a test says otherwise. The first two numbers of the
// mirror are the total and the part already copied.
MachineStatus status(const Machine &m, MachineState state, bool settled = true,
                     core::MirrorProgress mirror = {0, 0, 0, true, true}) {
    return {m, std::move(state), std::nullopt, {}, mirror, settled};
}

// Alpha and beta connect by themselves, which matters where they are seeded, and they have
// different icons, which the icon tests rely on.
const Machine alpha = makeMachine("alpha-identity", "alpha");
const Machine beta = makeMachine("beta-identity", "beta", "cube");

// The same computer, set to connect only when asked.
Machine waitingToBeAsked(const Machine &machine) {
    // The identity is kept, so the copy has the same id and the model takes both for one computer.
    return Machine(machine.identity(), machine.name, machine.destination, machine.icon, false,
                   machine.executables, machine.addedAt());
}

std::vector<std::string> names(const MachinesModel &model) {
    std::vector<std::string> list;
    for (const MachineBadge &badge : model.orderedBadges())
        list.push_back(badge.name);
    return list;
}

class MachinesModelTest : public ::testing::Test {
protected:
    MachinesModelTest() {
        // The texts under test contain grouped numbers and times of day, which follow ICU's
        // default locale. That default holds for the whole process, so it is set here rather than
        // taken from the system.
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }

    // Runs a task to its end on the event loop. The flag is set after an exception too, as the
    // wait would otherwise last its full ten seconds, and without a failed pointer the exception
    // is swallowed. The assertion returns only from this helper, so a timeout marks the test as
    // failed but the test goes on.
    static void finish(QCoro::Task<> task, bool *failed = nullptr) {
        bool done = false;
        auto waiting = [](QCoro::Task<> t, bool *flag, bool *threw) -> QCoro::Task<> {
            try {
                co_await std::move(t);
            } catch (...) {
                if (threw)
                    *threw = true;
            }
            *flag = true;
        }(std::move(task), &done, failed);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    }

    // The stopped feed's close reaches the reading task on the next turn: let it end while the
    // service it reads lives.
    ~MachinesModelTest() override {
        model.stop();
        EventLoop::drain();
    }

    // The model refers to the service and the pool, so it is declared after them and destroyed
    // before them.
    FakeMachines service;
    Background background;
    MachinesModel model{service, background};
};

TEST(MachineBadge, LooksAndTooltipsFollowTheState) {
    UErrorCode error = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), error);
    const Date since = Date(std::chrono::hours(24 * 20000));
    // The expected time comes from the same formatter the tooltip is compared with, because the
    // time of day for a fixed instant depends on the time zone of the machine running the test.
    const std::string time = LocaleFormat::timeOfDay(since);
    using Look = MachineBadge::Look;
    const std::vector<std::tuple<MachineState, Look, std::string>> cases{
        {MachineState::connected(), Look::plain, "alpha"},
        {MachineState::connecting(), Look::plain, "alpha · connecting"},
        {MachineState::off(), Look::dimmed, "alpha · not connected"},
        {MachineState::unreachable(since, "timed out"), Look::dimmedWithBadge,
         "alpha · unreachable since " + time + ": timed out"},
        {MachineState::unreachable(since, ""), Look::dimmedWithBadge,
         "alpha · unreachable since " + time},
        {MachineState::needsYou({core::MachineAttention::Kind::signIn, ""}), Look::dimmedWithBadge,
         "alpha · needs you to sign in"},
    };
    for (const auto &[state, look, tooltip] : cases) {
        const MachineBadge badge(status(alpha, state));
        EXPECT_EQ(badge.look, look);
        EXPECT_EQ(badge.tooltip, tooltip);
        EXPECT_EQ(badge.icon, "pc");
    }
    // Both look the same and differ only in the reason, which has to count in the comparison, or a
    // new reason would never reach the tooltip on screen.
    EXPECT_NE(MachineBadge(status(alpha, MachineState::unreachable(since, "a"))),
              MachineBadge(status(alpha, MachineState::unreachable(since, "b"))));

    const MachineBadge unknown = MachineBadge::unknown(alpha.id());
    EXPECT_EQ(unknown.name, "another computer");
    EXPECT_EQ(unknown.tooltip, "On a computer that is not in Settings › Remote Computers");
    EXPECT_FALSE(unknown.state);

    EXPECT_EQ((MachineCopying{alpha.id(), "alpha", 1234, 5000}.line()),
              "Copying alpha's sessions… 1,234 of 5,000");
    // While the total is still 0 the line leaves the numbers out instead of saying "0 of 0".
    EXPECT_EQ((MachineCopying{alpha.id(), "alpha", 0, 0}.line()), "Copying alpha's sessions…");
}

// A service that only counts the questions about computers' files, in a count that outlives it.
class CountingFiles final : public MachineServicePort {
public:
    // The count is shared with the test because the service is destroyed before the test reads it,
    // and it is atomic because the question can arrive on a pool thread.
    explicit CountingFiles(std::shared_ptr<std::atomic<int>> asked) : asked_(std::move(asked)) {}
    Stream<std::vector<MachineStatus>> statuses() override {
        return Stream<std::vector<MachineStatus>>::make().first;
    }
    void systemDidWake() override {}
    void remove(const MachineID &, bool) override {}
    core::RemoteFolderAnswer folder(const std::string &, const MachineID &) override {
        return {core::RemoteFolderAnswer::Missing{}};
    }
    void makeFolder(const std::string &, const MachineID &) override {}
    std::shared_ptr<core::ProjectFileSystem> files(const MachineID &) override {
        ++*asked_;
        return nullptr;
    }

private:
    std::shared_ptr<std::atomic<int>> asked_;
};

// Work queued off the main thread can outlast the window and the service: a question about a
// computer's files that runs only after both went finds no service rather than a freed one.
TEST(MachineServiceGuard, AQuestionRunningAfterTheServiceWentFindsNoService) {
    // One thread is enough to hold the question back: the job below occupies it until release is
    // set, so whatever is asked meanwhile waits in the queue behind it.
    Background background(1);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    background.pool().start([released] { released.wait(); });

    auto asked = std::make_shared<std::atomic<int>>(0);
    auto service = std::make_unique<CountingFiles>(asked);
    auto model = std::make_unique<MachinesModel>(*service, background);
    WorkspaceFiles files(nullptr, &background, model.get());
    bool done = false;
    // The lambda captures nothing, so the coroutine it starts depends only on its parameters, and
    // the same lambda can be started again below.
    auto ask = [](WorkspaceFiles *workspace, bool *flag) -> QCoro::Task<> {
        co_await workspace->root().remoteFileSystem(alpha.id());
        *flag = true;
    };
    detach(ask(&files, &done), "asking for a computer's files");
    // The order is the point of the test. The question is queued first, then the model goes, then
    // the service it refers to, and only then is the pool thread released, so the question runs
    // with both gone.
    model.reset();
    service.reset();
    release.set_value();
    // Waiting for done proves that the question ran to its end, without which a count of 0 would
    // mean nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    EXPECT_EQ(*asked, 0);

    // While the service lives the question reaches it.
    auto living = std::make_unique<CountingFiles>(asked);
    MachinesModel kept(*living, background);
    WorkspaceFiles asking(nullptr, &background, &kept);
    done = false;
    detach(ask(&asking, &done), "asking for a computer's files");
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    EXPECT_EQ(*asked, 1);
}

TEST_F(MachinesModelTest, SeededComputersShowUntilTheServiceAnswers) {
    // These copies hide the shared constants of the same names. They wait to be asked, so the seed
    // shows them as off and not as connecting.
    const Machine alpha = waitingToBeAsked(::corvane::ui::alpha);
    const Machine beta = waitingToBeAsked(::corvane::ui::beta);
    model.seed({alpha, beta});
    EXPECT_EQ(names(model), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(model.orderedBadges()[0].tooltip, "alpha · not connected");
    EXPECT_EQ(model.orderedBadges()[0].look, MachineBadge::Look::dimmed);
    EXPECT_EQ(model.unsettled().size(), 2u);
    EXPECT_TRUE(model.copying().empty());

    model.apply({}, true); // an empty first answer keeps them
    EXPECT_EQ(names(model), (std::vector<std::string>{"alpha", "beta"}));
    // The first list with content replaces the seed as a whole, so alpha, which it does not name,
    // disappears.
    model.apply({status(beta, MachineState::connected())}, true);
    EXPECT_EQ(names(model), (std::vector<std::string>{"beta"}));
    // An empty list counts now: the service has already named a computer, so this one says the
    // last is gone.
    model.apply({}, true);
    EXPECT_FALSE(model.hasMachines());

    model.seed({alpha}); // heard from the service: nothing
    EXPECT_FALSE(model.hasMachines());
}

// A stored computer that connects by itself shows as connecting from the seed, which the
// service begins only some seconds into a start, and through the service's lists that still say
// it is off (those published before its attempt began), until the service tells of anything
// else; from then on it shows as the service says. One that waits to be asked shows as off, and
// so does one whose connecting by itself was turned off meanwhile. What each one's last connect
// recorded, its home among it, is known from the seed.
TEST_F(MachinesModelTest, AStoredComputerThatConnectsByItselfShowsAsConnectingFromTheSeed) {
    const Machine asked = waitingToBeAsked(beta);
    core::MachineFacts facts;
    facts.home = "/home/al";
    model.seed({alpha, asked}, [&](const Machine &machine) {
        return machine.id() == alpha.id() ? std::optional(facts) : std::nullopt;
    });
    // A badge without a state is read as off, so the comparisons below need no case of their own
    // for it.
    const auto shown = [&](const Machine &machine) {
        const auto &state = model.badges().at(machine.id()).state;
        return state ? state->kind : MachineState::Kind::off;
    };
    EXPECT_EQ(shown(alpha), MachineState::Kind::connecting);
    EXPECT_EQ(model.orderedBadges()[0].tooltip, "alpha · connecting");
    EXPECT_EQ(shown(asked), MachineState::Kind::off);
    EXPECT_EQ(model.homes(), (MachinesModel::Homes{{alpha.id(), "/home/al"}}));

    using Kind = MachineState::Kind;
    // The steps build on each other in one model, so their order matters. Off is told twice with
    // different results: in the first step it still shows as connecting, in the last, after other
    // states were told, it shows as off.
    struct Step {
        MachineState told;
        Kind shows;
    } steps[] = {
        {MachineState::off(), Kind::connecting}, // the service's first list, before its attempt
        {MachineState::connecting(), Kind::connecting},
        {MachineState::connected(), Kind::connected},
        {MachineState::off(), Kind::off}, // disconnected since: as told
    };
    for (const Step &step : steps) {
        model.apply({status(alpha, step.told), status(asked, MachineState::off())}, true);
        EXPECT_EQ(shown(alpha), step.shows) << static_cast<int>(step.told.kind);
        EXPECT_EQ(shown(asked), Kind::off);
    }

    // A fresh model is needed because the one above has already heard other states for alpha and
    // would show off in any case.
    MachinesModel again(service, background);
    again.seed({alpha});
    again.apply({status(waitingToBeAsked(alpha), MachineState::off())}, true);
    EXPECT_EQ(again.badges().at(alpha.id()).state->kind, Kind::off)
        << "told off once it no longer connects by itself";
    again.stop();
}

TEST_F(MachinesModelTest, TablesChangeOnlyWhenTheirContentDoes) {
    core::MachineFacts facts;
    facts.home = "/home/al";
    // A mirror of 10 with 3 copied should read as 3 of 10. Beta gets the same numbers but is
    // unreachable, so only alpha is listed as copying, and only alpha is unsettled.
    auto connected = status(alpha, MachineState::connected(), false, {10, 3, 0, false, false});
    connected.facts = facts;
    const auto list = std::vector{connected, status(beta, MachineState::unreachable(Date{}, ""),
                                                    true, {10, 3, 0, false, false})};
    model.apply(list, true);
    ASSERT_EQ(model.copying().size(), 1u); // never an unreachable computer
    EXPECT_EQ(model.copying()[0], (MachineCopying{alpha.id(), "alpha", 3, 10}));
    EXPECT_EQ(model.homes(), (MachinesModel::Homes{{alpha.id(), "/home/al"}}));
    EXPECT_EQ(model.unsettled(), (MachinesModel::MachineSet{alpha.id()}));
    EXPECT_EQ(model.name(alpha.id()), "alpha");
    EXPECT_EQ(model.name(std::nullopt), std::nullopt);
    EXPECT_TRUE(model.isConnected(alpha.id()));
    EXPECT_FALSE(model.isConnected(beta.id()));

    // The spies are set up after the first list, so they count only what the later ones cause.
    // Applying the same list again must send no signal, or views would redraw for nothing.
    QSignalSpy statuses(&model, &MachinesModel::statusesChanged);
    QSignalSpy badges(&model, &MachinesModel::orderedBadgesChanged);
    model.apply(list, true);
    EXPECT_EQ(statuses.count(), 0);
    EXPECT_EQ(badges.count(), 0);

    auto settled = list;
    // Only the copying and the settling change here, and a badge shows neither, so the badge
    // signal stays silent while copying() empties.
    settled[0].mirror = {10, 10, 0, true, true};
    settled[0].hasIndexSettled = true;
    model.apply(settled, true);
    EXPECT_TRUE(model.copying().empty());
    EXPECT_EQ(badges.count(), 0); // the badges did not change
}

TEST_F(MachinesModelTest, ARemovedComputerStaysHiddenUntilItIsListedAgainAfterBeingDropped) {
    model.apply({status(alpha, MachineState::connected()), status(beta, MachineState::off())},
                true);
    std::vector<std::string> told;
    // Handlers are kept under a key, here a random one since the test never needs to take its
    // handler out again.
    model.removalHandlers[Uuid::random()] = [&](const MachineID &m) {
        told.push_back(m.rawValue());
    };
    finish(model.remove(alpha.id(), true));
    EXPECT_EQ(service.removals, (std::vector<std::pair<MachineID, bool>>{{alpha.id(), true}}));
    EXPECT_EQ(told, (std::vector<std::string>{alpha.id().rawValue()}));
    EXPECT_FALSE(model.shows(alpha.id()));
    EXPECT_TRUE(model.shows(std::nullopt));

    model.apply({status(alpha, MachineState::connected()), status(beta, MachineState::off())},
                true); // published before the removal took
    EXPECT_EQ(names(model), (std::vector<std::string>{"beta"}));
    EXPECT_FALSE(model.shows(alpha.id()));
    // This list without alpha is what lifts the hiding. Before it, a list naming alpha is taken
    // for an old one, and after it, the same list means that alpha was added again.
    model.apply({status(beta, MachineState::off())}, true);
    model.apply({status(alpha, MachineState::connected()), status(beta, MachineState::off())},
                true); // added anew
    EXPECT_EQ(names(model), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_TRUE(model.shows(alpha.id()));

    finish(model.remove(beta.id(), false));
    EXPECT_FALSE(model.shows(beta.id()));
    // Telling the model that beta was added lifts the hiding at once, with no list without beta in
    // between.
    model.added(beta.id());
    EXPECT_TRUE(model.shows(beta.id())); // still has its badge
}

TEST_F(MachinesModelTest, AFailedRemovalChangesNothing) {
    model.apply({status(alpha, MachineState::connected())}, true);
    int told = 0;
    model.removalHandlers[Uuid::random()] = [&](const MachineID &) { ++told; };
    service.refuse = true;
    bool failed = false;
    finish(model.remove(alpha.id(), false), &failed);
    // The service's exception has to come out of remove() to the caller. The handlers are not run
    // and the computer is not hidden, since it is still there.
    EXPECT_TRUE(failed);
    EXPECT_EQ(told, 0);
    EXPECT_TRUE(model.shows(alpha.id()));
}

TEST_F(MachinesModelTest, WaitingUntilConnected) {
    model.apply({status(alpha, MachineState::connected()), status(beta, MachineState::off())},
                true);
    TaskSlot slot(&model);
    finish(model.waitUntilConnected(alpha.id(), slot.begin())); // at once

    bool connected = false;
    // The flag is set once the wait returns, whatever the reason, so it is used below both for a
    // connection and for a cancellation.
    auto waitFor = [](MachinesModel *m, MachineID id, Token token, bool *flag) -> QCoro::Task<> {
        co_await m->waitUntilConnected(id, token);
        *flag = true;
    };
    auto waiting = waitFor(&model, beta.id(), slot.begin(), &connected);
    // Running the loop here lets the wait settle before the next list. That list only moves beta
    // to connecting, which must not end the wait.
    EventLoop::drain();
    model.apply(
        {status(alpha, MachineState::connected()), status(beta, MachineState::connecting())}, true);
    EventLoop::drain();
    EXPECT_FALSE(connected);
    model.apply({status(alpha, MachineState::connected()), status(beta, MachineState::connected())},
                true);
    EventLoop::drain();
    EXPECT_TRUE(connected);

    bool cancelled = false;
    model.apply({status(beta, MachineState::off())}, true);
    TaskSlot other(&model);
    auto abandoned = waitFor(&model, beta.id(), other.begin(), &cancelled);
    EventLoop::drain();
    other.cancel();
    EventLoop::drain();
    // A cancelled wait returns normally instead of throwing, so a caller cannot take its return as
    // proof of a connection and has to ask isConnected().
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(model.isConnected(beta.id()));
}

TEST_F(MachinesModelTest, StartSubscribesOnceAndAppliesTheServicesLists) {
    model.start();
    model.start();
    // The subscription is made some time after start() returns, so the test waits for it. The
    // count is read again once a list has arrived, by when a second subscription would have had
    // time to show.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.feedCount() == 1; }, 10000));
    service.feeds[0].yield({status(alpha, MachineState::connected())});
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.hasMachines(); }, 10000));
    EXPECT_EQ(service.feedCount(), 1u);
    model.stop();
    EXPECT_TRUE(service.feeds[0].isCancelled());
}

// The proposal is the first icon of its kind not in use: with "laptopcomputer" taken a Mac gets
// "macmini". With only the Mac icons taken it moves on to "server.rack", and with every icon taken
// it returns to the first of its kind, so there is always an answer.
TEST(MachineIcons, ProposesTheFirstFreeIcon) {
    EXPECT_EQ(MachinesModel::firstFreeIcon(true, {"laptopcomputer"}), "macmini");
    EXPECT_EQ(MachinesModel::firstFreeIcon(false, {}), "server.rack");
    std::set<std::string> all(MachinesModel::icons.begin(), MachinesModel::icons.end());
    EXPECT_EQ(MachinesModel::firstFreeIcon(true, all), "laptopcomputer");
    EXPECT_EQ(MachinesModel::firstFreeIcon(false, all), "server.rack");
    std::set<std::string> macs(MachinesModel::macIcons.begin(), MachinesModel::macIcons.end());
    EXPECT_EQ(MachinesModel::firstFreeIcon(true, macs), "server.rack");
}

TEST_F(MachinesModelTest, IconOwnersInListOrder) {
    const Machine gamma = makeMachine("gamma-identity", "gamma", "cube");
    // The list puts alpha between the two that share an icon, so the expected owners "beta" and
    // "gamma" follow the order of the list.
    model.apply({status(beta, MachineState::off()), status(alpha, MachineState::off()),
                 status(gamma, MachineState::off())},
                true);
    EXPECT_EQ(model.iconOwners(), (std::map<std::string, std::vector<std::string>>{
                                      {"cube", {"beta", "gamma"}}, {"pc", {"alpha"}}}));
    EXPECT_EQ(model.usedIcons(), (std::set<std::string>{"cube", "pc"}));
    // A computer's own icon is not another's: left out, only the others own it.
    EXPECT_EQ(model.iconOwners(gamma.id()), (std::map<std::string, std::vector<std::string>>{
                                                {"cube", {"beta"}}, {"pc", {"alpha"}}}));
    // Alpha was the only owner of "pc", so leaving it out removes the whole entry and not just the
    // name.
    EXPECT_EQ(model.iconOwners(alpha.id()),
              (std::map<std::string, std::vector<std::string>>{{"cube", {"beta", "gamma"}}}));
}

} // namespace
} // namespace corvane::ui
