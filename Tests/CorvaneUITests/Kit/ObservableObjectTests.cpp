/*
 * Checks the chain from a property read to a repeated computation, using one sample observable
 * throughout. A getter called under a read tracker is recorded, tracking uses such reads to wait
 * for the next change, and a live update repeats this for as long as its owner lives. Reactions
 * are queued rather than run inside the setter, so the tests change values, drain the event loop
 * and then count. Several changes before a drain therefore cause one reaction.
 */
#include "Kit/SampleObservable.h"

#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/ReadTracker.h"
#include "CorvaneUI/Kit/Tracking.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace corvane::ui {
namespace {

using testing::SampleObservable;

TEST(ObservableObject, NotifiesOnlyWhatTheSetterPromises) {
    struct Case {
        const char *name;
        std::function<void(SampleObservable &)> change;
        int countSignals;
        int namesSignals;
    };
    const Case cases[] = {
        {"equal value", [](auto &o) { o.setCount(3); }, 0, 0},
        {"different value", [](auto &o) { o.setCount(4); }, 1, 0},
        {"always, equal value", [](auto &o) { o.setCountAlways(3); }, 1, 0},
        {"equal list", [](auto &o) { o.setNames({"a"}); }, 0, 0},
        {"list differing in one element", [](auto &o) { o.setNames({"b"}); }, 0, 1},
        {"in-place edit", [](auto &o) { o.addName("c"); }, 0, 1},
    };
    for (const Case &c : cases) {
        // The starting values, 3 and {"a"}, are set before the spies exist, so the signals for
        // them are not counted.
        SampleObservable object;
        object.setCount(3);
        object.setNames({"a"});
        QSignalSpy countSpy(&object, &SampleObservable::countChanged);
        QSignalSpy namesSpy(&object, &SampleObservable::namesChanged);
        c.change(object);
        EXPECT_EQ(countSpy.count(), c.countSignals) << c.name;
        EXPECT_EQ(namesSpy.count(), c.namesSignals) << c.name;
    }
}

TEST(ObservableObject, EmptyingAnOptionalNotifiesOnlyWhenItHeldAValue) {
    SampleObservable object;
    object.setLabel("shown");
    QSignalSpy spy(&object, &SampleObservable::labelChanged);
    EXPECT_TRUE(object.emptyLabel());
    EXPECT_EQ(object.label(), std::nullopt);
    EXPECT_FALSE(object.emptyLabel()) << "already empty";
    EXPECT_EQ(spy.count(), 1);
}

// Reads go to the innermost tracker alone. Two reads of count and one of names make two entries,
// the outer tracker gets none of them, and it becomes current again when the inner one is
// destroyed.
TEST(ObservableObject, ReadsAreRecordedOnlyUnderATrackerAndOnceEach) {
    SampleObservable object;
    EXPECT_EQ(ReadTracker::current(), nullptr);
    ReadTracker outer;
    {
        ReadTracker inner;
        object.count();
        object.count();
        object.names();
        EXPECT_EQ(inner.reads().size(), 2u);
    }
    EXPECT_EQ(ReadTracker::current(), &outer);
    EXPECT_TRUE(outer.reads().empty());
}

struct RecomputeCounter {
    SampleObservable read;
    SampleObservable unread;
    int recomputes = 0;

    // Only count of the first object is read here, so changes to its names or to the second object
    // must not recompute anything. Both lambdas hold this object's address, so it must outlive the
    // observation.
    void watch(QObject *guard = nullptr) {
        Tracking::run([this] { read.count(); }, [this] { ++recomputes; }, guard);
    }
};

TEST(Tracking, RecomputesOnceAfterChangesToWhatWasRead) {
    struct Case {
        const char *name;
        std::function<void(RecomputeCounter &)> change;
        int recomputes;
    };
    const Case cases[] = {
        {"nothing changes", [](auto &) {}, 0},
        {"read value changed once", [](auto &r) { r.read.setCount(1); }, 1},
        {"read value changed twice in one turn",
         [](auto &r) {
             r.read.setCount(1);
             r.read.setCount(2);
         },
         1},
        {"read value set equal", [](auto &r) { r.read.setCount(0); }, 0},
        {"unread property changed", [](auto &r) { r.read.setNames({"x"}); }, 0},
        {"unread object changed", [](auto &r) { r.unread.setCount(5); }, 0},
    };
    for (const Case &c : cases) {
        RecomputeCounter counter;
        counter.watch();
        c.change(counter);
        // The recomputation waits for this turn of the loop, which is why counts set to 1 and then
        // 2 give a single one.
        EventLoop::drain();
        EXPECT_EQ(counter.recomputes, c.recomputes) << c.name;
        // The observation is one-shot: one that fired asks nothing more, one that did not
        // still fires on the first real change.
        counter.read.setCount(100);
        EventLoop::drain();
        EXPECT_EQ(counter.recomputes, 1) << c.name;
    }
}

TEST(Tracking, NothingRunsWhenTheGuardIsDestroyedBeforeTheQueuedCall) {
    RecomputeCounter counter;
    auto guard = std::make_unique<QObject>();
    counter.watch(guard.get());
    // The change queues the call while the guard still lives; destroying the guard before the
    // drain must then drop it.
    counter.read.setCount(1);
    guard.reset();
    EventLoop::drain();
    EXPECT_EQ(counter.recomputes, 0);
}

TEST(Tracking, AScopeOverADestroyedObjectIsDroppedQuietly) {
    int recomputes = 0;
    auto object = std::make_unique<SampleObservable>();
    // The read runs at once, while the object exists. The lambda holds the pointer by reference,
    // so running it again after the reset would reach through null.
    Tracking::run([&] { object->count(); }, [&] { ++recomputes; });
    object.reset();
    EventLoop::drain();
    EXPECT_EQ(recomputes, 0);
}

TEST(LiveUpdate, RendersAgainOnEveryChangeUntilTheOwnerGoes) {
    SampleObservable model;
    auto owner = std::make_unique<QObject>();
    std::vector<int> rendered;
    // Binding renders once straight away, giving the 0. The 1 is skipped because 2 replaces it
    // before the loop turns, and the 4 is not rendered because the owner is gone.
    LiveUpdate::bind(owner.get(), [&] { rendered.push_back(model.count()); });
    EXPECT_EQ(rendered, std::vector<int>{0});

    model.setCount(1);
    model.setCount(2);
    EventLoop::drain();
    model.setCount(3);
    EventLoop::drain();
    EXPECT_EQ(rendered, (std::vector<int>{0, 2, 3}));

    owner.reset();
    model.setCount(4);
    EventLoop::drain();
    EXPECT_EQ(rendered, (std::vector<int>{0, 2, 3}));
}

// A render that waits for the next turn runs at once when asked for under its owner's root, with
// the render it causes in turn, and not again at that turn; one outside the root still waits.
TEST(LiveUpdate, RendersThatWaitUnderARootRunAtOnceWhenAsked) {
    SampleObservable model;
    SampleObservable derived;
    QObject root;
    // A grandchild of the root, so that the search for waiting renders has to look deeper than
    // direct children.
    auto *inside = new QObject(new QObject(&root));
    QObject outside;
    std::vector<int> rendered;
    std::vector<int> followed;
    std::vector<int> elsewhere;
    // The first render sets derived to 0, which it already holds, so nothing is signalled. With
    // the model at 1 it sets 10, and that makes the second update due while the first is being
    // rendered.
    LiveUpdate::bind(inside, [&] {
        rendered.push_back(model.count());
        derived.setCount(model.count() * 10);
    });
    LiveUpdate::bind(&root, [&] { followed.push_back(derived.count()); });
    LiveUpdate::bind(&outside, [&] { elsewhere.push_back(model.count()); });

    model.setCount(1);
    LiveUpdate::renderDue(root);
    EXPECT_EQ(rendered, (std::vector<int>{0, 1}));
    EXPECT_EQ(followed, (std::vector<int>{0, 10})) << "what the render changed";
    EXPECT_EQ(elsewhere, std::vector<int>{0}) << "outside the root";
    // Only the update outside the root still has something to do in this turn.
    EventLoop::drain();
    EXPECT_EQ(rendered, (std::vector<int>{0, 1})) << "rendered once";
    EXPECT_EQ(followed, (std::vector<int>{0, 10}));
    EXPECT_EQ(elsewhere, (std::vector<int>{0, 1}));
}

} // namespace
} // namespace corvane::ui
