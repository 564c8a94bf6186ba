#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/Tracking.h"
#include "CorvaneUI/Kit/UndoManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace corvane::ui {
namespace {

// A value whose every change registers its own inverse, as model operations do.
struct Counter : QObject {
    UndoManager &undo;
    int value = 0;
    explicit Counter(UndoManager &manager) : undo(manager) {}

    void set(int next, const std::string &name = "Change") {
        const int previous = value;
        value = next;
        undo.registerUndo(this, name, [this, previous, name] { set(previous, name); });
    }
};

TEST(UndoManager, UndoRegistersRedoAndANewChangeClearsIt) {
    UndoManager manager;
    Counter counter(manager);
    counter.set(1, "One");
    EventLoop::drain();
    counter.set(2, "Two");
    EventLoop::drain();

    manager.undo();
    EXPECT_EQ(counter.value, 1);
    EXPECT_TRUE(manager.canRedo());
    EXPECT_EQ(manager.redoActionName(), "Two");
    EXPECT_EQ(manager.undoActionName(), "One");

    manager.redo();
    EXPECT_EQ(counter.value, 2);
    manager.undo();
    manager.undo();
    EXPECT_EQ(counter.value, 0);
    EXPECT_FALSE(manager.canUndo());
    manager.redo();
    EXPECT_EQ(counter.value, 1);

    counter.set(7);
    EXPECT_FALSE(manager.canRedo());
}

// Each change registers under the name of the value it applies, as archiving does: the undo
// of "Archive Parser" registers "Unarchive Parser", which is then what redo offers.
TEST(UndoManager, TheReverseOfAGroupIsNamedAfterWhatItApplies) {
    UndoManager manager;
    QObject target;
    bool archived = false;
    std::function<void(bool)> setArchived = [&](bool value) {
        archived = value;
        manager.registerUndo(&target, value ? "Archive Parser" : "Unarchive Parser",
                             [&, value] { setArchived(!value); });
    };
    setArchived(true);
    EventLoop::drain();
    EXPECT_EQ(manager.undoActionName(), "Archive Parser");

    manager.undo();
    EXPECT_FALSE(archived);
    EXPECT_EQ(manager.redoActionName(), "Unarchive Parser");
    manager.redo();
    EXPECT_TRUE(archived);
    EXPECT_EQ(manager.undoActionName(), "Archive Parser");

    // A handler that gives no name keeps the group's.
    manager.registerUndo(&target, "Rename", [&] { manager.registerUndo(&target, "", [] {}); });
    manager.undo();
    EXPECT_EQ(manager.redoActionName(), "Rename");
}

TEST(UndoManager, ChangesOfOneTurnUndoTogether) {
    UndoManager manager;
    Counter a(manager), b(manager);
    a.set(1);
    b.set(2);
    EventLoop::drain();
    a.set(3);

    manager.undo();
    EXPECT_EQ(a.value, 1);
    EXPECT_EQ(b.value, 2);
    manager.undo();
    EXPECT_EQ(a.value, 0);
    EXPECT_EQ(b.value, 0);
    manager.redo();
    EXPECT_EQ(a.value, 1);
    EXPECT_EQ(b.value, 2);
}

TEST(UndoManager, ActionsOfAGoneTargetAreDropped) {
    UndoManager manager;
    Counter kept(manager);
    auto gone = std::make_unique<Counter>(manager);
    kept.set(1, "Kept");
    EventLoop::drain();
    gone->set(5, "Gone");
    EventLoop::drain();
    EXPECT_EQ(manager.undoActionName(), "Gone");
    gone.reset();

    EXPECT_EQ(manager.undoActionName(), "Kept");
    manager.undo();
    EXPECT_EQ(kept.value, 0);
    EXPECT_FALSE(manager.canUndo());
}

// Menus read what undo offers while they draw; they must hear of every change of it, including
// the loss of a target.
TEST(UndoManager, ReadersOfWhatItOffersHearOfChanges) {
    UndoManager manager;
    auto counter = std::make_unique<Counter>(manager);
    int recomputed = 0;
    std::function<void()> watch = [&] {
        Tracking::run([&] { (void)manager.undoActionName(); },
                      [&] {
                          ++recomputed;
                          watch();
                      });
    };
    watch();
    counter->set(1, "Rename");
    EventLoop::drain();
    EXPECT_EQ(recomputed, 1);
    manager.undo();
    EventLoop::drain();
    EXPECT_EQ(recomputed, 2);
    EXPECT_TRUE(manager.canRedo());
    counter.reset();
    EventLoop::drain();
    EXPECT_EQ(recomputed, 3) << "a gone target takes its actions away";
    EXPECT_FALSE(manager.canRedo());
}

} // namespace
} // namespace corvane::ui
