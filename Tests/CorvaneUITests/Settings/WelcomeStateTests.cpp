/*
 * Checks how WelcomeState turns stored values into flags and which keys it writes back. Most cases
 * are rows of a table: seed a store, construct the state, run one action, then compare both the
 * flags and what the store holds afterwards. Construction alone can write, because a decided state
 * with missing notice keys fills them in. The last test covers a state that has no store at all.
 */
#include "CorvaneUI/Platform/DefaultsStore.h"
#include "CorvaneUI/Settings/WelcomeState.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace corvane::ui {
namespace {

// An empty optional means the key was never written, which differs from a stored false: without
// the finished key the state is undecided, with false the welcome is still in progress.
struct Stored {
    std::optional<bool> finished;
    std::optional<std::string> earlier;
    std::optional<std::string> phone;
};

// The cases list these values in braces without names, so changing the order of the fields would
// silently change what they mean.
struct Flags {
    bool isDecided, hasFinished, showsEarlier, showsPhone;
    bool operator==(const Flags &) const = default;
};

Flags flags(const WelcomeState &state) {
    return {state.isDecided(), state.hasFinished(), state.showsEarlierNotice(),
            state.showsPhoneNotice()};
}

Stored stored(const DefaultsStore &defaults) {
    return {defaults.boolean(WelcomeState::finishedKey),
            defaults.string(WelcomeState::earlierNoticeKey),
            defaults.string(WelcomeState::phoneNoticeKey)};
}

TEST(WelcomeState, LoadingAndDecidingFollowWhatIsStored) {
    struct Case {
        const char *name;
        Stored before;
        std::function<void(WelcomeState &)> act;
        Flags flags;
        Stored after;
    };
    // For cases that check only what the constructor does with the stored values.
    const auto none = [](WelcomeState &) {};
    // Missing notice keys are filled in by the outcome: "show" for a finished welcome, "done" for
    // one still in progress. A string already there is kept, so "later" stays in the store and its
    // notice is hidden. Finishing while undecided writes only the finished key and shows no
    // notice.
    const Case cases[] = {
        {"new install decided",
         {},
         [](auto &s) { s.decide(true); },
         {true, false, false, false},
         {false, "done", "done"}},
        {"existing install decided",
         {},
         [](auto &s) { s.decide(false); },
         {true, true, true, true},
         {true, "show", "show"}},
        {"relaunch in the welcome",
         {false, "done", "done"},
         none,
         {true, false, false, false},
         {false, "done", "done"}},
        {"finished before the notice keys",
         {true, {}, {}},
         none,
         {true, true, true, true},
         {true, "show", "show"}},
        {"in the welcome before the notice keys",
         {false, {}, {}},
         none,
         {true, false, false, false},
         {false, "done", "done"}},
        {"nothing stored writes no notice", {}, none, {false, false, false, false}, {}},
        {"odd notice string stays",
         {{}, "later", {}},
         [](auto &s) { s.decide(false); },
         {true, true, false, true},
         {true, "later", "show"}},
        {"decide on a decided state",
         {false, "done", "done"},
         [](auto &s) { s.decide(false); },
         {true, false, false, false},
         {false, "done", "done"}},
        {"finish while undecided",
         {},
         [](auto &s) { s.finish(); },
         {true, true, false, false},
         {true, {}, {}}},
    };
    for (const Case &c : cases) {
        // Each case gets a folder of its own, so no value stored by one case can reach the next.
        QTemporaryDir folder;
        DefaultsStore defaults(folder.filePath("d.json").toStdString());
        // Absent values are left unwritten instead of being given a default, since a missing key
        // is itself one of the inputs under test. All seeding has to come before the state is
        // constructed, because that is when the store is read.
        if (c.before.finished)
            defaults.setBoolean(WelcomeState::finishedKey, *c.before.finished);
        if (c.before.earlier)
            defaults.setString(WelcomeState::earlierNoticeKey, *c.before.earlier);
        if (c.before.phone)
            defaults.setString(WelcomeState::phoneNoticeKey, *c.before.phone);
        WelcomeState state(&defaults);
        c.act(state);
        EXPECT_EQ(flags(state), c.flags) << c.name;
        const Stored after = stored(defaults);
        EXPECT_EQ(after.finished, c.after.finished) << c.name;
        EXPECT_EQ(after.earlier, c.after.earlier) << c.name;
        EXPECT_EQ(after.phone, c.after.phone) << c.name;
    }
}

TEST(WelcomeState, DismissalsWriteOnlyWhenTheyChangeSomething) {
    QTemporaryDir folder;
    DefaultsStore defaults(folder.filePath("d.json").toStdString());
    WelcomeState state(&defaults);
    state.decide(false);
    state.dismissEarlierNotice();
    EXPECT_FALSE(state.showsEarlierNotice());
    EXPECT_EQ(defaults.string(WelcomeState::earlierNoticeKey), "done");
    // Removing the key behind the state's back makes a needless write visible. The notice is
    // already dismissed, so the second call must not bring the key back.
    defaults.remove(WelcomeState::earlierNoticeKey);
    state.dismissEarlierNotice();
    EXPECT_FALSE(defaults.contains(WelcomeState::earlierNoticeKey));

    state.dismissListNote();
    EXPECT_EQ(defaults.boolean(WelcomeState::listNoteDismissedKey), true);
}

TEST(WelcomeState, WithoutAStoreEverythingStartsFinishedAndQuiet) {
    WelcomeState state(nullptr);
    EXPECT_EQ(flags(state), (Flags{true, true, false, false}));
    EXPECT_TRUE(state.isListNoteDismissed());
    // A state without a store counts as decided from the start, so this has no effect. With an
    // empty store the same call would turn both notices on.
    state.decide(false);
    EXPECT_EQ(flags(state), (Flags{true, true, false, false}));
}

} // namespace
} // namespace corvane::ui
