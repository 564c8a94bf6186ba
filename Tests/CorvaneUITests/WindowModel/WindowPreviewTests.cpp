/*
 * These tests follow a session preview from loadPreview() through PreviewReading::read to the
 * turns, queued prompts and loading state the window shows. Transcript plays the source of the
 * reads and records the limit asked for each time, so a test can count reads as well as look at
 * their result. PreviewWindow builds a real AppModel around it; readFromTheTest() must come before
 * loadPreview(), or the window reads through its own reader. Reads end in the background, so
 * results are checked after settle(), and waits are passed with the fixture's advance().
 */
#include "WindowModel/WindowFixture.h"

#include "CorvaneUI/Machines/MachineServicePort.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/WindowModel/PreviewReading.h"
#include "CorvaneUI/WindowModel/WindowPreview.h"
#include "Machines/PublishedMachines.h"
#include "Views/Workspace/WorkspaceFixtures.h"

#include "CorvaneCore/Remote/Connection/RemoteRunning.h"
#include "CorvaneCore/Store/TranscriptReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace corvane::ui {
namespace {

using testing::PublishedMachines;
using testing::WindowFixture;

// The offsets used here count back from the end of the conversation: 0 is the last turn, 1 the one
// before it.
ConversationTurn said(std::int64_t offset, const std::string &text) {
    return {offset, ConversationTurn::Role::assistant, text, std::nullopt, 0};
}

// A transcript the test writes: what each read gives (or throws), and the limits asked for.
struct Transcript {
    // Guards limits while a read adds to it. The tests look at limits without the lock, after
    // settle() has let the reads end.
    std::mutex lock;
    std::vector<std::optional<int>> limits;
    std::function<ConversationTurns(std::optional<int>)> turns;
    std::vector<QueuedPrompt> queued;
    bool queueFails = false;

    // The two functions hold this, so the Transcript must stay where it is for as long as a read
    // may call them.
    PreviewSource source() {
        return {[this](const SessionKey &, std::optional<int> limit) {
                    {
                        // The lock is let go before turns runs, so a turns function that throws or
                        // takes long does not hold it. The limit is recorded first, which makes a
                        // failed read count too.
                        std::lock_guard guard(lock);
                        limits.push_back(limit);
                    }
                    return turns(limit);
                },
                [this](const SessionKey &) {
                    if (queueFails)
                        throw std::runtime_error("unreadable");
                    return queued;
                }};
    }
};

// A window whose previews read the test's transcript; it is given a (bare) transcript reader so
// that it wants previews at all.
struct PreviewWindow {
    // Members are destroyed in reverse order. The fixture comes first so that its store, clock and
    // background outlast the reader and the model that point to them, and machines comes before
    // model because the context keeps a bare pointer to it.
    WindowFixture f;
    // The store is handed over as a shared_ptr with an empty owner: it points at the fixture's
    // store but does not count references, so letting go of the reader does not delete a store it
    // does not own.
    std::shared_ptr<core::TranscriptReader> reader =
        std::make_shared<core::TranscriptReader>(core::TranscriptReader::forProviders(
            {}, std::shared_ptr<const core::SessionStore>(std::shared_ptr<void>(), &f.store)));
    std::unique_ptr<MachinesModel> machines;
    std::unique_ptr<AppModel> model;
    Transcript transcript;

    // Without a port there is no MachinesModel, and the services given to the reads carry a null
    // machines pointer.
    explicit PreviewWindow(MachineServicePort *port = nullptr) {
        WindowContext context = f.context();
        context.transcripts = reader.get();
        if (port) {
            machines = std::make_unique<MachinesModel>(*port, f.background);
            context.machines = machines.get();
        }
        model = std::make_unique<AppModel>(WindowID::primary(), std::move(context));
        model->setWindows(&f.peers);
    }

    void readFromTheTest() {
        // The QPointer turns null when the preview is destroyed, so a read that outlives its
        // window can tell that there is nothing left to show its result in.
        QPointer<WindowPreview> shown(&model->preview());
        const PreviewReading::Services services{.background = &f.background,
                                                .sleeper = &f.sleeper,
                                                .machines = machines.get(),
                                                .clock = f.clock.get()};
        PreviewSource source = transcript.source();
        model->preview().load = [shown, services, source](SessionSummary session, Token token) {
            return PreviewReading::read(shown, services, source, std::move(session),
                                        std::move(token));
        };
    }

    WindowPreview &preview() { return model->preview(); }
};

// The preview is read twice: first the last 50 turns for a quick start, then everything, asked for
// with no limit. The second read happens because the first says it is not complete.
TEST(PreviewReading, ShowsTheLastTurnsThenTheWholeConversationAndFreshQueuedPrompts) {
    PreviewWindow w;
    w.transcript.turns = [](std::optional<int> limit) {
        // The flag after the turns says whether they are the whole conversation. False here is
        // what makes the second read follow.
        if (limit)
            return ConversationTurns{{said(1, "second"), said(0, "last")}, false};
        return ConversationTurns{{said(2, "first"), said(1, "second"), said(0, "last")}, true};
    };
    // A queued prompt is dropped once it is four hours old. That is 14400 seconds, so 14399 still
    // shows and 14400 does not. Prompts without a date, or dated after the clock, are kept.
    const Date now = w.f.clock->now();
    w.transcript.queued = {{1, "undated", std::nullopt},
                           {2, "an hour old", now - std::chrono::hours(1)},
                           {3, "just under four hours", now - std::chrono::seconds(14399)},
                           {4, "four hours old", now - std::chrono::seconds(14400)},
                           {5, "dated later", now + std::chrono::hours(1)}};
    w.readFromTheTest();
    w.preview().loadPreview(fixtures::keyed("claude:a", "A"));
    EXPECT_TRUE(w.preview().isLoadingPreview());
    w.f.settle();
    EXPECT_EQ(w.transcript.limits, (std::vector<std::optional<int>>{50, std::nullopt}));
    ASSERT_EQ(w.preview().preview().size(), 3u);
    EXPECT_EQ(w.preview().preview().front().text, "first");
    std::vector<std::string> queued;
    for (const QueuedPrompt &prompt : w.preview().queuedPrompts())
        queued.push_back(prompt.text);
    EXPECT_EQ(queued, (std::vector<std::string>{"undated", "an hour old", "just under four hours",
                                                "dated later"}));
    EXPECT_FALSE(w.preview().isLoadingPreview());
}

// Turns and queued prompts fail apart from each other: unreadable turns leave the one prompt
// showing, and an unreadable queue leaves the one turn. Neither error keeps the preview loading.
TEST(PreviewReading, AnUnreadableTranscriptOrQueueShowsNothingAndEndsTheLoading) {
    struct Case {
        const char *what;
        bool turnsFail;
        bool queueFails;
        std::size_t turns;
    } cases[] = {
        {"turns unreadable", true, false, 0},
        {"queue unreadable", false, true, 1},
    };
    for (const Case &c : cases) {
        PreviewWindow w;
        w.transcript.turns = [fail = c.turnsFail](std::optional<int>) -> ConversationTurns {
            if (fail)
                throw core::MirrorError(core::MirrorError::Kind::notMirrored, "/x");
            return {{said(0, "only")}, true};
        };
        w.transcript.queueFails = c.queueFails;
        w.transcript.queued = {{1, "waiting", std::nullopt}};
        w.readFromTheTest();
        w.preview().loadPreview(fixtures::keyed("claude:a", "A"));
        w.f.settle();
        EXPECT_EQ(w.preview().preview().size(), c.turns) << c.what;
        EXPECT_EQ(w.preview().queuedPrompts().size(), c.queueFails ? 0u : 1u) << c.what;
        EXPECT_FALSE(w.preview().isLoadingPreview()) << c.what;
        EXPECT_EQ(w.transcript.limits.size(), 1u) << c.what << ": complete after the first read";
    }
}

TEST(PreviewReading, TheWindowReadsItsTranscriptsByItself) {
    // A bare reader knows no transcript: the preview ends empty instead of loading forever.
    PreviewWindow w;
    // The window sets load by itself because its context has a transcript reader, so
    // readFromTheTest() is left out here.
    ASSERT_TRUE(w.preview().load);
    w.preview().loadPreview(fixtures::keyed("claude:a", "A"));
    w.f.settle();
    EXPECT_EQ(w.preview().previewedSession(), *SessionKey::fromRawValue("claude:a"));
    EXPECT_TRUE(w.preview().preview().empty());
    EXPECT_FALSE(w.preview().isLoadingPreview());
}

TEST(PreviewReading, ATranscriptStillBeingCopiedIsWaitedForUntilAnotherSessionIsPreviewed) {
    PublishedMachines port;
    PreviewWindow w(&port);
    // A pending error means that the copy is still to come, unlike notMirrored above: the preview
    // names the computer it waits for and ends the loading.
    w.transcript.turns = [](std::optional<int>) -> ConversationTurns {
        throw core::MirrorError(core::MirrorError::Kind::pending, "/remote/x.jsonl");
    };
    w.readFromTheTest();
    const SessionSummary there = fixtures::keyed("claude:r@0123456789ab", "There");
    w.preview().loadPreview(there);
    w.f.settle();
    EXPECT_EQ(w.preview().previewAwaitingCopy(),
              SessionKey::fromRawValue("claude:r@0123456789ab")->machine());
    EXPECT_FALSE(w.preview().isLoadingPreview()) << "the copy words stand in for the spinner";
    // No computer has been published to the port, so time passing alone must not cause a second
    // read.
    w.f.advance(std::chrono::seconds(10));
    EXPECT_EQ(w.transcript.limits.size(), 1u) << "no retry while the computer is away";

    // Previewing another session ends the wait and leaves the new preview alone.
    w.transcript.turns = [](std::optional<int>) {
        return ConversationTurns{{said(0, "here")}, true};
    };
    w.preview().loadPreview(fixtures::keyed("claude:a", "Here"));
    w.f.settle();
    EXPECT_EQ(w.preview().previewAwaitingCopy(), std::nullopt);
    ASSERT_EQ(w.preview().preview().size(), 1u);
    EXPECT_EQ(w.preview().preview().front().text, "here");
}

// The computer is still named, so that the window can say what the copy depends on, but with no
// MachinesModel there is nothing to wait on and the read ends after one try.
TEST(PreviewReading, WithoutComputersACopyIsNotWaitedFor) {
    PreviewWindow w;
    w.transcript.turns = [](std::optional<int>) -> ConversationTurns {
        throw core::MirrorError(core::MirrorError::Kind::pending, "/remote/x.jsonl");
    };
    w.readFromTheTest();
    w.preview().loadPreview(fixtures::keyed("claude:r@0123456789ab", "There"));
    w.f.settle();
    w.f.advance(std::chrono::seconds(10));
    EXPECT_EQ(w.preview().previewAwaitingCopy(),
              SessionKey::fromRawValue("claude:r@0123456789ab")->machine());
    EXPECT_EQ(w.transcript.limits.size(), 1u);
    EXPECT_FALSE(w.preview().isLoadingPreview());
}

// Before its computer connects there is nothing to read a remote transcript through, and the
// read gives no turns; the computer connecting brings the preview back, other computers do not.
TEST(PreviewReading, ARemoteSessionShownEmptyIsReadAgainOnceItsComputerConnects) {
    PublishedMachines port;
    PreviewWindow w(&port);
    const Machine studio("studio-identity", "Studio", "me@studio", "pc", true, {}, Date{});
    const Machine other("other-identity", "Other", "me@other", "pc", true, {}, Date{});
    w.machines->seed({studio, other});
    // Atomic because the test sets it while the reads that look at it run in the background.
    std::atomic<bool> reachable = false;
    // Both answers are marked complete, so every load costs exactly one read and the size of
    // limits counts the loads.
    w.transcript.turns = [&reachable](std::optional<int>) {
        return reachable ? ConversationTurns{{said(0, "there")}, true}
                         : ConversationTurns{{}, true};
    };
    w.readFromTheTest();
    w.preview().loadPreview(fixtures::keyed("claude:t@" + studio.id().rawValue(), "There"));
    w.f.settle();
    EXPECT_TRUE(w.preview().preview().empty());
    EXPECT_FALSE(w.preview().isLoadingPreview());

    auto status = [](const Machine &machine, core::MachineState state) {
        return core::MachineStatus{machine, std::move(state), std::nullopt, {}, {}, true};
    };
    // The other computer is connected and the studio is still connecting: neither of these may
    // start a new read of the studio's session.
    w.machines->apply({status(studio, core::MachineState::connecting()),
                       status(other, core::MachineState::connected())},
                      true);
    w.f.settle();
    EXPECT_EQ(w.transcript.limits.size(), 1u) << "nothing read again before its computer connects";

    // Set before the states are applied, since the connection is what starts the read and that
    // read must already find the turn.
    reachable = true;
    w.machines->apply({status(studio, core::MachineState::connected()),
                       status(other, core::MachineState::connected())},
                      true);
    w.f.settle();
    ASSERT_EQ(w.preview().preview().size(), 1u);
    EXPECT_EQ(w.preview().preview().front().text, "there");
    // The studio was connected before this delivery too. A repeated state is not a new connection,
    // so the count stays at two.
    w.machines->apply({status(studio, core::MachineState::connected())}, true);
    w.f.settle();
    EXPECT_EQ(w.transcript.limits.size(), 2u) << "read again once, when it connected";
}

} // namespace
} // namespace corvane::ui
