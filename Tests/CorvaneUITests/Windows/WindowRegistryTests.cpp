/*
 * Tests how a WindowRegistry makes, finds and drops one model per window, and how the list of open
 * windows passes through the store from one run to the next. RegistryWorld counts the factory's
 * calls, and KeptWorld adds a stored list, which must be read and handed to keepWindowList()
 * before the first window opens. Reading and writing go on in the background, so readList() waits
 * for its result and the stored rows are looked at after the fixture has settled. The last test
 * checks the decoding of the stored text alone, without a registry.
 */
#include "CorvaneUI/Windows/WindowRegistry.h"

#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/Windows/WindowList.h"

#include "WindowModel/WindowFixture.h"

#include "CorvaneUI/Kit/MainTask.h"
#include "model/Json.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

// The registry comes last, so it is destroyed first, while the fixture its models were made from
// still exists. The factory captures this, so a world must stay where it was built.
struct RegistryWorld {
    testing::WindowFixture fixture;
    int made = 0;
    WindowRegistry registry{[this](const WindowID &id) {
        ++made;
        return std::make_unique<AppModel>(id, fixture.context());
    }};
};

TEST(WindowRegistry, MakesOneModelPerWindowAndHandsItItself) {
    RegistryWorld world;
    AppModel &primary = world.registry.model(WindowID::primary());
    EXPECT_EQ(&world.registry.model(WindowID::primary()), &primary);
    EXPECT_EQ(world.made, 1);
    EXPECT_EQ(primary.windows(), &world.registry);

    const WindowID other = WindowID::openingFor(*SessionKey::fromRawValue("claude:abc"));
    AppModel &second = world.registry.model(other);
    EXPECT_NE(&second, &primary);
    const auto ordered = world.registry.modelsInOrder();
    // An assertion rather than an expectation, because the lines below index both elements.
    ASSERT_EQ(ordered.size(), 2u);
    // Ordered by the identity's text, so the same windows always come in the same order.
    const bool primaryFirst = WindowID::primary().id.uppercaseText() < other.id.uppercaseText();
    EXPECT_EQ(ordered[0], primaryFirst ? &primary : &second);
    // Being made to open a session is not yet showing it: the second window was made for this key,
    // and still no model is found for it.
    EXPECT_EQ(world.registry.modelShowing(*SessionKey::fromRawValue("claude:abc")), nullptr);
}

TEST(WindowRegistry, TheMainWindowIsKeptAsideOnlyWhileOthersStayOpen) {
    RegistryWorld world;
    const WindowID other = WindowID::openingFor(*SessionKey::fromRawValue("claude:abc"));
    AppModel *primary = &world.registry.model(WindowID::primary());
    world.registry.model(other);

    // The second argument says whether other windows stay open. With true, the main window's model
    // outlives its window and the same pointer is found again.
    world.registry.windowClosed(WindowID::primary(), true);
    EXPECT_EQ(world.registry.existingModel(WindowID::primary()), primary);

    // Another window's model is dropped even with true; only the main window is kept aside.
    world.registry.windowClosed(other, true);
    EXPECT_EQ(world.registry.existingModel(other), nullptr);

    world.registry.windowClosed(WindowID::primary(), false);
    EXPECT_EQ(world.registry.existingModel(WindowID::primary()), nullptr);
    world.registry.model(WindowID::primary());
    // Three models: the main window's, the other's, and a new one for the main window after its
    // first was dropped.
    EXPECT_EQ(world.made, 3);
}

// The key must be well formed, since the parsed result is dereferenced unchecked.
WindowID opening(const char *key) {
    return WindowID::openingFor(*SessionKey::fromRawValue(key));
}

// The result slot is shared, so a read that finishes after readList() gave up waiting still writes
// into live memory. The store and background are plain pointers and must outlive the task.
QCoro::Task<> readInto(std::shared_ptr<std::optional<WindowList>> out, core::SessionStore *store,
                       Background *background) {
    *out = co_await WindowList::read(*store, *background);
}

WindowList readList(testing::WindowFixture &fixture) {
    auto read = std::make_shared<std::optional<WindowList>>();
    detach(readInto(read, &fixture.store, &fixture.background), "reading the window list");
    EXPECT_TRUE(fixture.waitFor([&] { return read->has_value(); }));
    // If the wait ran out, the expectation above has already failed the test, and the empty list
    // lets it go on without throwing.
    return read->value_or(WindowList{});
}

// A registry that keeps its window list in the fixture's store, as the application's does,
// starting from what an earlier run left there.
struct KeptWorld : RegistryWorld {
    KeptWorld() { start(); }
    // Calling this again on the same world stands for a further start: it reads the store afresh
    // and hands the registry what it found.
    void start() {
        list = readList(fixture);
        registry.keepWindowList(fixture.store, fixture.background, list);
    }
    std::optional<std::string> stored(const char *key) {
        // Without settling first, a write still under way would be missed and the old row
        // returned.
        fixture.settle();
        return fixture.saved(key);
    }
    WindowList list;
};

TEST(WindowRegistry, TheOpenWindowsAreKeptInOrderAndComeBackAfterAQuit) {
    const WindowID a = opening("claude:a");
    const WindowID b = opening("claude:b");
    std::string kept;
    {
        KeptWorld world;
        EXPECT_TRUE(world.registry.takeWindowsToReopen().empty()) << "a first start";
        world.registry.model(WindowID::primary());
        EXPECT_EQ(world.stored(WindowList::openWindowsKey), std::nullopt)
            << "the main window alone writes nothing";
        world.registry.model(a);
        world.registry.model(b);
        // The main window is open too but is not in the list; the others stand in the order they
        // were opened.
        EXPECT_EQ(world.stored(WindowList::openWindowsKey), WindowList::encoded({a, b}));

        const WindowID c = opening("claude:c");
        world.registry.model(c);
        world.registry.windowClosed(c, true);
        EXPECT_EQ(world.stored(WindowList::openWindowsKey), WindowList::encoded({a, b}))
            << "a window closed during the run leaves the list";

        // Quitting: the windows close after the application said it terminates.
        world.registry.setTerminating(true);
        // After setTerminating(true) a closing window no longer leaves the list, unlike c above.
        // Otherwise every quit would empty the list that the next start needs.
        world.registry.windowClosed(b, true);
        world.registry.windowClosed(a, true);
        world.registry.windowClosed(WindowID::primary(), false);
        kept = *world.stored(WindowList::openWindowsKey);
        // The main window closing as part of a quit does not count as closed by itself, so no flag
        // is stored.
        EXPECT_EQ(world.stored(WindowList::primaryClosedKey), std::nullopt);
        // The next start reads what this one left.
        world.start();
        EXPECT_EQ(world.registry.takeWindowsToReopen(), (std::vector<WindowID>{a, b}));
        EXPECT_TRUE(world.registry.takeWindowsToReopen().empty()) << "handed out once";
    }
    EXPECT_EQ(kept, WindowList::encoded({a, b}));
}

TEST(WindowRegistry, AMainWindowClosedBesideOthersTakesTheFirstSavedPlaceNextTime) {
    const WindowID a = opening("claude:a");
    const WindowID b = opening("claude:b");
    KeptWorld world;
    world.registry.model(WindowID::primary());
    world.registry.model(a);
    world.registry.model(b);
    // Closed while a and b are open and before the quit, so this closing is remembered in a row of
    // its own.
    world.registry.windowClosed(WindowID::primary(), true);
    EXPECT_EQ(world.stored(WindowList::primaryClosedKey), "true");
    world.registry.setTerminating(true);
    world.registry.windowClosed(a, true);
    world.registry.windowClosed(b, false);

    // The next start, over the same store.
    const WindowList saved = readList(world.fixture);
    EXPECT_TRUE(saved.primaryClosed);
    // A second registry over the same store plays the next run. It is declared after the world it
    // captures, so it is destroyed before it.
    WindowRegistry next{[&world](const WindowID &id) {
        return std::make_unique<AppModel>(id, world.fixture.context());
    }};
    next.keepWindowList(world.fixture.store, world.fixture.background, saved);
    // Making the main window's model uses up the flag and the first saved place: the list {a, b}
    // becomes {b}, and a's place goes to the main window instead of a window of its own.
    AppModel &primary = next.model(WindowID::primary());
    EXPECT_EQ(primary.layout().placeTaken(), a) << "the main window shows A's saved state";
    EXPECT_EQ(next.takeWindowsToReopen(), std::vector<WindowID>{b});
    EXPECT_EQ(world.stored(WindowList::openWindowsKey), WindowList::encoded({b}));
    EXPECT_EQ(world.stored(WindowList::primaryClosedKey), std::nullopt) << "the flag row is gone";
}

// A list that could not be read at start is not written over by what the run then opens and
// closes: the windows of the earlier run open again once the store reads again.
TEST(WindowRegistry, AListThatCouldNotBeReadIsKeptAsStored) {
    const WindowID a = opening("claude:a");
    const WindowID b = opening("claude:b");
    RegistryWorld world;
    world.fixture.putSaved(WindowList::openWindowsKey, WindowList::encoded({a}));
    world.fixture.putSaved(WindowList::primaryClosedKey, "true");
    // The rows are stored before the break, so the read fails although there is a list to lose.
    world.fixture.breakUIState();
    const WindowList unread = readList(world.fixture);
    // Mended before the registry starts, so a write would now succeed. What keeps the rows intact
    // below is the list's unreadable mark, not a failing store.
    world.fixture.mendUIState();
    EXPECT_TRUE(unread.unreadable);
    EXPECT_TRUE(unread.windows.empty());

    world.registry.keepWindowList(world.fixture.store, world.fixture.background, unread);
    // With a list that had been read, this would take a's place and clear the flag, and opening
    // and closing b would rewrite the list.
    world.registry.model(WindowID::primary());
    world.registry.model(b);
    world.registry.windowClosed(b, true);
    world.fixture.settle();
    EXPECT_EQ(world.fixture.saved(WindowList::openWindowsKey), WindowList::encoded({a}));
    EXPECT_EQ(world.fixture.saved(WindowList::primaryClosedKey), "true");

    const WindowList next = readList(world.fixture);
    EXPECT_FALSE(next.unreadable);
    EXPECT_EQ(next.windows, std::vector<WindowID>{a});
}

TEST(WindowRegistry, TheStoredListIsReadAllOrNothing) {
    const WindowID a = opening("claude:a");
    // Valid JSON with one good entry and one bad id. It must decode to no windows at all, not to a
    // alone.
    const std::string oneBad = std::string("[").append(json::dump(a.toJson())).append(
        R"(,{"id":"not-a-uuid"}])");
    struct Case {
        std::optional<std::string> text;
        std::vector<WindowID> windows;
    };
    const std::vector<Case> cases = {
        {std::nullopt, {}},
        {WindowList::encoded({a}), {a}},
        {oneBad, {}},
        {"{}", {}},
        {"not json", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WindowList::decoded(c.text), c.windows) << c.text.value_or("(nothing)");
    // The drawn id cannot be known beforehand, so the size and the opening key are compared
    // instead of a whole WindowID.
    const auto fresh = WindowList::decoded(std::string(R"([{"opening":"claude:a"}])"));
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0].opening, "claude:a") << "a missing id draws a new one";
    // Only the exact text "true" sets the flag; "1" and a missing row both read as false.
    for (const auto &[text, flag] : std::vector<std::pair<std::optional<std::string>, bool>>{
             {std::nullopt, false}, {"true", true}, {"false", false}, {"1", false}, {"x", false}})
        EXPECT_EQ(WindowList::decodedFlag(text), flag) << text.value_or("(nothing)");
}

} // namespace
} // namespace corvane::ui
