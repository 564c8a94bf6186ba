/*
 * Drives a SessionOverviewModel through its polling passes on simulated time and checks which
 * transcripts it reads, when, and what it then shows. The fixture hands the model two callbacks
 * that answer from a Transcripts table and log the second of each request. A test fills the table
 * and the sources, builds a model, registers a viewer and then moves time on by one interval at a
 * time. The first pass runs at second 0 and the interval is 2 s, so read times of {0, 12} mean the
 * first pass and the sixth tick.
 */
#include "Browser/SummaryFixture.h"

#include "CorvaneUI/Browser/SessionOverviewModel.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/Park.h"
#include "Support/ManualSleeper.h"

#include "CorvaneCore/Remote/Connection/RemoteRunning.h"

#include "Support/ManualClock.h"

#include <gtest/gtest.h>

#include <map>

namespace corvane::ui {
namespace {

using testing::key;
using Model = SessionOverviewModel;
using namespace std::chrono_literals;

// What the transcripts say, and a log of what was asked, in seconds since the test began.
struct Transcripts {
    // Has to be set, together with start, before now() is called; the fixture's constructor does
    // both.
    ManualClock *clock = nullptr;
    Date start;
    std::map<std::string, std::variant<ConversationTurns, std::exception_ptr>> turns;
    std::map<std::string, std::optional<FileMetadata>> files;
    std::vector<std::pair<std::string, int>> reads;
    std::vector<std::pair<std::string, int>> looks;
    std::optional<Park> hold; // while set, reads wait for it

    int now() const {
        // The cast drops fractions, but ticks are whole seconds, so the logged times are exact.
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::seconds>(clock->now() - start).count());
    }
    std::vector<int> readTimes(const std::string &k) const {
        std::vector<int> times;
        for (const auto &[read, at] : reads)
            if (read == k)
                times.push_back(at);
        return times;
    }
};

// Takes the key by value because a coroutine can outlive the call that began it. The request is
// logged before the wait, so a test can see a read that has started but not ended.
QCoro::Task<ConversationTurns> readFrom(Transcripts *t, SessionKey k, int count) {
    EXPECT_EQ(count, 4);
    t->reads.emplace_back(k.rawValue(), t->now());
    if (t->hold)
        co_await *t->hold;
    // Looked up after the wait: a held read answers with what the table says when it is woken. A
    // key without an entry gives an empty conversation, not a failure.
    const auto found = t->turns.find(k.rawValue());
    if (found == t->turns.end())
        co_return ConversationTurns{};
    if (auto *error = std::get_if<std::exception_ptr>(&found->second))
        std::rethrow_exception(*error);
    co_return std::get<ConversationTurns>(found->second);
}

QCoro::Task<std::optional<FileMetadata>> lookAt(Transcripts *t, SessionKey k) {
    t->looks.emplace_back(k.rawValue(), t->now());
    // operator[] adds an empty entry for an unlisted key, so files a test says nothing about have
    // no metadata.
    co_return t->files[k.rawValue()];
}

ConversationTurns said(const std::string &reply) {
    return {{{0, ConversationTurn::Role::assistant, reply, std::nullopt, 0}}, false};
}

// The error sits in the table as an exception_ptr and readFrom rethrows it on each read, so one
// entry makes a session fail until the test replaces it.
std::exception_ptr mirror(core::MirrorError::Kind kind) {
    return std::make_exception_ptr(core::MirrorError(kind, "/remote/t.jsonl"));
}

class SessionOverviewModelTest : public ::testing::Test {
protected:
    SessionOverviewModelTest() {
        transcripts.clock = &clock;
        transcripts.start = clock.now();
    }
    // The model the test dropped ends its polling task on the next turn, while the sleeper and
    // the transcripts it reads live.
    ~SessionOverviewModelTest() override { EventLoop::drain(); }

    std::unique_ptr<Model> make(bool withReader = true) {
        // Without a reader both callbacks stay default-constructed, which is how a test gets a
        // model that has nothing to read from.
        Model::ReadTurns read;
        Model::Look look;
        if (withReader) {
            // The callbacks point into the fixture, so the model must not call them once it is
            // gone. Tests own their model in a local variable, which is destroyed first.
            read = [this](SessionKey k, int n) { return readFrom(&transcripts, std::move(k), n); };
            look = [this](SessionKey k) { return lookAt(&transcripts, std::move(k)); };
        }
        return std::make_unique<Model>(read, look, Model::defaultInterval, clock, sleeper);
    }

    Model::Source source(const std::string &k, bool live = false,
                         std::optional<ReportedActivity> activity = std::nullopt) {
        return {key(k), Date{}, activity, live};
    }

    // Registers one active viewer over `sources`, listing whatever they hold.
    void watch(Model &model, const QObject *viewer) {
        // The model gets callables, not a copy of the table: a test edits `sources` between ticks
        // and the next pass sees the change. The drain runs the first pass without moving the
        // clock, hence the reads at second 0.
        model.start(
            viewer, [this] { return sources; },
            [this](const SessionKey &k) { return sources.contains(k); }, [] { return true; });
        EventLoop::drain();
    }

    // Each interval is followed by a drain, so a pass ends and the loop sleeps again before time
    // moves on. tick(3) therefore gives passes at 2, 4 and 6 s, not one pass after 6 s.
    void tick(int times = 1) {
        for (int i = 0; i < times; ++i) {
            sleeper.advance(Model::defaultInterval);
            EventLoop::drain();
        }
    }

    // Gives nullopt both for a session with no content and for one whose content has no excerpt.
    std::optional<std::string> reply(const Model &model, const std::string &k) {
        const auto found = model.contents().find(key(k));
        if (found == model.contents().end() || !found->second.excerpt())
            return std::nullopt;
        return found->second.excerpt()->reply;
    }

    // The sleeper is built from the clock, so the clock is declared before it.
    ManualClock clock{Date(std::chrono::hours(24 * 20000))};
    ManualSleeper sleeper{clock};
    Transcripts transcripts;
    Model::Sources sources;
    QObject window;
};

TEST_F(SessionOverviewModelTest, ReadsEachCardOnceUntilItsSourceChanges) {
    transcripts.turns["claude:a"] = said("first answer");
    sources = {
        {key("claude:a"), source("claude:a")},
        {key("claude:b"), source("claude:b", true,
                                 ReportedActivity(SessionState::waitingForInput(), std::nullopt))}};
    auto model = make();
    watch(*model, &window);
    EXPECT_EQ(reply(*model, "claude:a"), "first answer");
    // claude:b has no transcript entry, so its read gives no turns. The model still stores an
    // excerpt, an empty one, and that counts as read: the ticks below do not repeat it.
    ASSERT_TRUE(model->contents().at(key("claude:b")).excerpt());
    EXPECT_TRUE(model->contents().at(key("claude:b")).excerpt()->isEmpty());

    // Ten seconds pass. claude:b is live but waits for input, so unlike a working session its file
    // is not looked at again.
    tick(5);
    EXPECT_EQ(transcripts.readTimes("claude:a"), (std::vector<int>{0}));
    EXPECT_EQ(transcripts.readTimes("claude:b"), (std::vector<int>{0}));
    EXPECT_TRUE(transcripts.looks.size() == 2u); // only alongside the first reads

    transcripts.turns["claude:a"] = said("second answer");
    // The newer activity time is what calls for a read. Five ticks ended at 10 s, so the next pass
    // is at 12 s.
    sources.at(key("claude:a")).lastActivity += 1s;
    tick();
    EXPECT_EQ(transcripts.readTimes("claude:a"), (std::vector<int>{0, 12}));
    EXPECT_EQ(reply(*model, "claude:a"), "second answer");
}

TEST_F(SessionOverviewModelTest, ALiveWorkingSessionIsReadOnlyWhenItsFileChanged) {
    // Live and without a reported activity: in this case the model compares the file's metadata
    // before it reads again.
    sources = {{key("claude:w"), source("claude:w", true)}};
    transcripts.files["claude:w"] = FileMetadata{1, 10, Date{}};
    auto model = make();
    watch(*model, &window);
    tick(2); // 4 s: too early to look again
    EXPECT_EQ(transcripts.looks.size(), 1u);
    tick(1); // 6 s: the file is looked at, unchanged
    EXPECT_EQ(transcripts.looks.size(), 2u);
    EXPECT_EQ(transcripts.readTimes("claude:w"), (std::vector<int>{0}));
    tick(3); // the unchanged look renewed the time: next look at 12 s
    EXPECT_EQ(transcripts.looks.back().second, 12);
    // The metadata now differs from the last look, so the look at 18 s leads to a read.
    transcripts.files["claude:w"] = FileMetadata{1, 20, Date{}};
    tick(3);
    EXPECT_EQ(transcripts.readTimes("claude:w"), (std::vector<int>{0, 18}));
    transcripts.files["claude:w"] = std::nullopt; // no metadata: read
    tick(3);
    EXPECT_EQ(transcripts.readTimes("claude:w"), (std::vector<int>{0, 18, 24}));
}

TEST_F(SessionOverviewModelTest, FailedReadsBackOffUpToAMinute) {
    transcripts.turns["claude:f"] = mirror(core::MirrorError::Kind::notMirrored);
    sources = {{key("claude:f"), source("claude:f")}};
    auto model = make();
    watch(*model, &window);
    // 61 ticks are 122 s. The gaps between reads double from 2 s to 32 s; the next would be 64 s
    // but is held to 60, and 62 + 60 = 122.
    tick(61);
    EXPECT_EQ(transcripts.readTimes("claude:f"), (std::vector<int>{0, 2, 6, 14, 30, 62, 122}));
    EXPECT_TRUE(model->contents().empty());

    // A new source is read at once and counts its failures from one again.
    sources.at(key("claude:f")).lastActivity += 1s;
    tick(2);
    EXPECT_EQ(transcripts.readTimes("claude:f"),
              (std::vector<int>{0, 2, 6, 14, 30, 62, 122, 124, 126}));
}

TEST_F(SessionOverviewModelTest, ARemoteTranscriptStillBeingCopied) {
    // The part after the @ names the machine, which the model reports as pendingMachine. Both
    // sessions fail with the same error, so the different read times come from their keys.
    const std::string remote = "claude:r@0123456789ab";
    transcripts.turns[remote] = mirror(core::MirrorError::Kind::pending);
    transcripts.turns["claude:local"] = mirror(core::MirrorError::Kind::pending);
    sources = {{key(remote), source(remote)}, {key("claude:local"), source("claude:local")}};
    auto model = make();
    watch(*model, &window);
    tick(2);
    EXPECT_EQ(model->contents().at(key(remote)).pendingMachine()->rawValue(), "0123456789ab");
    EXPECT_EQ(transcripts.readTimes(remote), (std::vector<int>{0, 2, 4}));      // every pass
    EXPECT_EQ(transcripts.readTimes("claude:local"), (std::vector<int>{0, 2})); // backs off

    transcripts.turns[remote] = said("copied");
    tick();
    EXPECT_EQ(reply(*model, remote), "copied");
    // The session has changed but its copy is pending again. The reply read at 6 s has to survive
    // the failed read at 8 s.
    transcripts.turns[remote] = mirror(core::MirrorError::Kind::pending);
    sources.at(key(remote)).lastActivity += 1s;
    tick();
    EXPECT_EQ(reply(*model, remote), "copied"); // what it showed stays
}

TEST_F(SessionOverviewModelTest, CardsThatLeaveTheSourcesLoseTheirContent) {
    transcripts.turns["claude:a"] = said("a");
    sources = {{key("claude:a"), source("claude:a")}};
    auto model = make();
    watch(*model, &window);
    ASSERT_EQ(model->contents().size(), 1u);
    // The pass at 2 s finds the session gone and drops its content together with the memory of its
    // read. That is why the same source, back at 4 s with an unchanged activity time, is read
    // again.
    sources.clear();
    tick();
    EXPECT_TRUE(model->contents().empty());
    sources = {{key("claude:a"), source("claude:a")}};
    tick();
    EXPECT_EQ(transcripts.readTimes("claude:a"), (std::vector<int>{0, 4})); // read afresh
}

TEST_F(SessionOverviewModelTest, ViewersAreCountedAndOnlyAnActiveOneIsRefreshed) {
    auto model = make();
    QObject other;
    bool windowActive = false;
    bool otherActive = false;
    Model::Sources mine{{key("claude:m"), source("claude:m")}};
    Model::Sources theirs{{key("claude:t"), source("claude:t")}};
    // Passes pointers on to the model, so the tables and flags the test changes later are the ones
    // each pass asks about.
    const auto start = [&](const QObject *viewer, Model::Sources *s, bool *active) {
        model->start(
            viewer, [s] { return *s; }, [s](const SessionKey &k) { return s->contains(k); },
            [active] { return *active; });
    };
    start(&window, &mine, &windowActive);
    start(&window, &mine, &windowActive);
    start(&other, &theirs, &otherActive);
    EventLoop::drain();
    EXPECT_TRUE(transcripts.reads.empty()); // nobody active, nothing read

    otherActive = true;
    tick();
    EXPECT_EQ(transcripts.reads, (std::vector<std::pair<std::string, int>>{{"claude:t", 2}}));
    otherActive = false;
    windowActive = true;
    tick();
    EXPECT_EQ(transcripts.readTimes("claude:m"), (std::vector<int>{4}));
    // claude:t is not read again at 4 s: its viewer is inactive and its source is unchanged.
    EXPECT_EQ(transcripts.reads.size(), 2u);

    model->stop(&window);
    model->stop(&other);
    // The window registered twice: it is still refreshed.
    mine.at(key("claude:m")).lastActivity += 1s;
    tick();
    EXPECT_EQ(transcripts.readTimes("claude:m"), (std::vector<int>{4, 6}));
    model->stop(&other); // not registered: nothing
    model->stop(&window);
    mine.at(key("claude:m")).lastActivity += 1s;
    // The changed source would be read by the next pass if one ran, so a count that stays at 3
    // shows that the passes have stopped.
    tick(3);
    EXPECT_EQ(transcripts.reads.size(), 3u) << "no viewer is left: the loop ended";
}

TEST_F(SessionOverviewModelTest, AReadInFlightWhenTheLastViewerStopsIsDropped) {
    transcripts.turns["claude:a"] = said("late");
    // Set before the first pass, so the read is logged and then waits inside readFrom while the
    // viewer stops.
    transcripts.hold.emplace();
    sources = {{key("claude:a"), source("claude:a")}};
    auto model = make();
    watch(*model, &window);
    ASSERT_EQ(transcripts.reads.size(), 1u);
    model->stop(&window);
    // The read now completes with "late", but the last viewer is gone and the result is not
    // stored.
    transcripts.hold->wake();
    EventLoop::drain();
    EXPECT_TRUE(model->contents().empty());
}

TEST_F(SessionOverviewModelTest, AOnePassRefreshOverAFixedTable) {
    transcripts.turns["claude:a"] = said("fixed");
    auto model = make();
    bool done = false;
    // The closure dies at the end of this statement while the coroutine may still be suspended, so
    // it captures nothing. What it needs later is passed as parameters, which live in the
    // coroutine's frame.
    auto refreshing = [](Model *m, Model::Sources s, bool *flag) -> QCoro::Task<> {
        co_await m->refresh(std::move(s));
        *flag = true;
    }(model.get(), {{key("claude:a"), source("claude:a")}}, &done);
    // No viewer was registered and the clock does not move: refresh() reads the given table
    // without the polling loop.
    EventLoop::drain();
    EXPECT_TRUE(done);
    EXPECT_EQ(reply(*model, "claude:a"), "fixed");
}

TEST_F(SessionOverviewModelTest, WithoutAReaderNothingIsShown) {
    auto model = make(false);
    sources = {{key("claude:a"), source("claude:a")}};
    // A viewer is active and a session is listed, so the empty contents come from the missing
    // callbacks.
    watch(*model, &window);
    EXPECT_TRUE(model->contents().empty());
}

} // namespace
} // namespace corvane::ui
