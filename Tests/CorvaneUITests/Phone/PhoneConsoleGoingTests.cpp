#include "Phone/PhoneConsoleFixture.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace corvane::ui::testing {
namespace {

// Holds the first store call made once armed until the test lets it go, and counts the store
// calls that begin after the console has gone.
class StoreGate {
public:
    void arm() {
        std::lock_guard guard(lock_);
        armed_ = true;
    }
    // Waits, bounded, until a call is held at the gate.
    bool waitUntilHeld() {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(10), [&] { return held_; });
    }
    // The console is gone: the held call goes on, and every later one is counted.
    void letGo() {
        {
            std::lock_guard guard(lock_);
            gone_ = true;
        }
        changed_.notify_all();
    }
    int callsAfterGone() {
        std::lock_guard guard(lock_);
        return callsAfterGone_;
    }

    void pass() {
        std::unique_lock guard(lock_);
        if (gone_) {
            ++callsAfterGone_;
            return;
        }
        if (!armed_)
            return;
        armed_ = false;
        held_ = true;
        changed_.notify_all();
        changed_.wait(guard, [&] { return gone_; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool held_ = false;
    bool gone_ = false;
    int callsAfterGone_ = 0;
};

// Puts the gate in front of each store call the conversation makes.
void gateStore(FakeSessionStore &store, StoreGate &gate) {
    store.listing = [&gate, listing = store.listing](const SessionFilter &filter) {
        gate.pass();
        return listing(filter);
    };
    store.finding = [&gate, finding = store.finding](const SessionKey &k) {
        gate.pass();
        return finding(k);
    };
    store.activity = [&gate, activity = store.activity] {
        gate.pass();
        return activity();
    };
    store.searching = [&gate,
                       searching = store.searching](std::string_view words, int limit,
                                                    const std::optional<ProjectKey> &project) {
        gate.pass();
        return searching(words, limit, project);
    };
}

// A request whose store call is still running when the console is destroyed must leave the
// console alone once the call returns: every step after a wait checks that its owner lives.
// Without that the steps go on in freed memory, asking the store and the runner for more.
TEST(PhoneConsoleGoing, ARequestCutOffByTheConsoleGoingTouchesNothingAfterwards) {
    const struct {
        std::string prompt;
        // Said before the gate is armed, to leave a list behind.
        std::optional<std::string> before;
    } cases[] = {
        {"list", std::nullopt},
        {"tiger", std::nullopt},
        {"resume tiger", std::nullopt},
        {"list api", std::nullopt},
        {"new", std::nullopt},
        {"new api", std::nullopt},
        {"1", "list"},
        {"more", "tiger"},
    };
    for (const auto &c : cases) {
        PhoneConsoleFixture f;
        // Folded lists read the activity after the sessions: one more step to cut off.
        f.settings.setFoldsEarlierSessions(true);
        const auto api = f.root / "work" / "api";
        std::filesystem::create_directories(api);
        for (int n = 0; n < 12; ++n)
            f.index(summary(SummarySpec("claude:s" + std::to_string(n))
                                .named("tiger " + std::to_string(n))
                                .in(folder(api.string()))
                                .active(at(999'000 - n))));
        f.store->searching = [&f](std::string_view, int, const std::optional<ProjectKey> &) {
            std::vector<SearchHit> hits;
            for (const auto &[k, s] : f.indexed)
                hits.push_back(SearchHit{s});
            return hits;
        };
        f.sessions.resuming = [](const SessionSummary &s) {
            return ResumeOutcome{ResumeOutcome::Launched{s.key()}};
        };
        f.sessions.starting = [](const std::filesystem::path &) {
            return StartOutcome{StartOutcome::Launched{key("claude:new")}};
        };
        StoreGate gate;
        gateStore(*f.store, gate);
        if (c.before)
            f.say(*c.before);

        gate.arm();
        auto reply = std::make_shared<std::optional<std::string>>();
        detach(PhoneConsoleFixture::capture(f.console->respond(c.prompt), reply), "request");
        ASSERT_TRUE(gate.waitUntilHeld()) << c.prompt;
        f.console.reset();
        gate.letGo();
        for (int second = 0; second < 30; ++second)
            f.advance(std::chrono::seconds(1));

        EXPECT_EQ(gate.callsAfterGone(), 0) << c.prompt;
        EXPECT_TRUE(f.sessions.resumed.empty()) << c.prompt;
        EXPECT_TRUE(f.sessions.started.empty()) << c.prompt;
    }
}

} // namespace
} // namespace corvane::ui::testing
