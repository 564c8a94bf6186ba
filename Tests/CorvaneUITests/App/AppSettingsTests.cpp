/*
 * Checks how the app's settings are loaded from a defaults store, how a change reaches the store,
 * the signals and the callbacks, and how argument texts are split into words. Stored values go in
 * before the settings object is built, which then starts from them. Changes to extra arguments
 * carry a revision number, and the delivery test shows how a receiver uses it to ignore a result
 * that arrives late.
 */
#include "CorvaneUI/App/AppSettings.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Platform/DefaultsStore.h"
#include "Support/ManualSleeper.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace corvane::ui {
namespace {

using Words = std::optional<std::vector<std::string>>;

// No value means that the text cannot be split, because of an open quote or a backslash with
// nothing after it. Blank text is valid and gives an empty list.
TEST(AppSettingsArguments, ParsesShellLikeWordsWithoutExpanding) {
    // An empty pair of quotes still makes a word, and quoted text joins what touches it. In double
    // quotes a backslash is dropped before a dollar sign but kept before a "q"; in single quotes
    // it is plain text. Outside quotes it keeps the line break after it as part of the word, a
    // CRLF pair as a whole, where a shell would remove the break.
    const std::pair<std::string, Words> cases[] = {
        {"", std::vector<std::string>{}},
        {" \t\r\n ", std::vector<std::string>{}},
        {"a b c", std::vector<std::string>{"a", "b", "c"}},
        {"  a   b\tc  ", std::vector<std::string>{"a", "b", "c"}},
        {"a '' b", std::vector<std::string>{"a", "", "b"}},
        {"\"x y\"z", std::vector<std::string>{"x yz"}},
        {"\"\\$HOME \\q\"", std::vector<std::string>{"$HOME \\q"}},
        {"a\\ b", std::vector<std::string>{"a b"}},
        {"'a\\b\"c'", std::vector<std::string>{"a\\b\"c"}},
        {"$HOME `id` ~", std::vector<std::string>{"$HOME", "`id`", "~"}},
        {"a\nb", std::vector<std::string>{"a", "b"}},
        {"a\r\nb", std::vector<std::string>{"a", "b"}},
        {"a\\\nb", std::vector<std::string>{"a\nb"}},
        {"a\\\r\nb", std::vector<std::string>{"a\r\nb"}},
        {"'open", std::nullopt},
        {"\"open", std::nullopt},
        {"\"ends \\", std::nullopt},
        {"trailing\\", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(AppSettings::arguments(text), expected) << text;
}

struct SettingsFixture {
    // Declared before the store, so that the folder exists when the store gets its path and is
    // removed after the store is gone.
    QTemporaryDir folder;
    DefaultsStore defaults{folder.filePath("defaults.json").toStdString()};
    std::filesystem::path home = "/home/someone";
};

TEST(AppSettings, EmptyDefaultsGiveTheDefaults) {
    SettingsFixture f;
    AppSettings settings(f.defaults, f.home);
    EXPECT_EQ(settings.optionAsMeta(), "left");
    EXPECT_TRUE(settings.programsMayCopy());
    EXPECT_TRUE(settings.foldsEarlierSessions());
    EXPECT_TRUE(settings.phoneConsole());
    EXPECT_EQ(settings.newFoldersParent(),
              std::filesystem::path("/home/someone/Corvane/Projects/"));
    EXPECT_TRUE(settings.executableOverrides().empty());
    EXPECT_TRUE(settings.extraArguments().empty());
    EXPECT_EQ(settings.extraArgumentsRevision(), 0);
}

TEST(AppSettings, UnusableStoredValuesFallBack) {
    SettingsFixture f;
    f.defaults.setString("OptionAsMeta", "Right");
    // Text is not converted to a boolean: the word "false" falls back to the default, true, while
    // the real boolean on the next line is taken.
    f.defaults.setString("ProgramsMayCopy", "false");
    f.defaults.setBoolean("FoldsEarlierSessions", false);
    f.defaults.setString("PhoneConsole.NewFoldersParent", "");
    f.defaults.setString("Executable.claude", "");
    f.defaults.setString("Executable.codex", "~/bin/codex");
    AppSettings settings(f.defaults, f.home);
    EXPECT_EQ(settings.optionAsMeta(), "left");
    EXPECT_TRUE(settings.programsMayCopy());
    EXPECT_FALSE(settings.foldsEarlierSessions());
    EXPECT_EQ(settings.newFoldersParent(), AppSettings::defaultNewFoldersParent(f.home));
    // The empty path counts as no override, and the tilde is kept as typed, not expanded.
    EXPECT_EQ(settings.executableOverrides(),
              (AppSettings::Executables{{ProviderID::codex, "~/bin/codex"}}));
}

TEST(AppSettings, OnlyAChangeWritesNotifiesAndCallsBack) {
    SettingsFixture f;
    AppSettings settings(f.defaults, f.home);
    std::vector<bool> calls;
    settings.onProgramsMayCopyChange = [&](bool value) { calls.push_back(value); };
    QSignalSpy spy(&settings, &AppSettings::programsMayCopyChanged);

    // True is already the value, so nothing is signalled and the default is not written to the
    // store.
    settings.setProgramsMayCopy(true);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(f.defaults.contains("ProgramsMayCopy"));

    settings.setProgramsMayCopy(false);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(calls, std::vector<bool>{false});
    EXPECT_EQ(f.defaults.boolean("ProgramsMayCopy"), false);
}

TEST(AppSettings, AnExecutableChangeWaitsForTheNextStart) {
    SettingsFixture f;
    f.defaults.setString("Executable.claude", "/opt/claude");
    AppSettings settings(f.defaults, f.home);
    EXPECT_FALSE(settings.executableChangeIsPending());
    // Clearing the path changes the store and the chosen overrides at once, but the overrides in
    // effect stay as they were loaded. The difference between the two is what makes the change
    // pending.
    settings.setExecutable(std::nullopt, ProviderID::claudeCode);
    EXPECT_TRUE(settings.executableOverrides().empty());
    EXPECT_FALSE(f.defaults.contains("Executable.claude"));
    EXPECT_TRUE(settings.executableChangeIsPending());
    EXPECT_EQ(settings.executableOverridesInEffect().at(ProviderID::claudeCode), "/opt/claude");
}

TEST(AppSettings, ExtraArgumentChangesBumpTheRevisionAndLeaveOutUnparsableTexts) {
    SettingsFixture f;
    AppSettings settings(f.defaults, f.home);
    std::vector<std::pair<AppSettings::Arguments, int>> delivered;
    settings.onExtraArgumentsChange = [&](const AppSettings::Arguments &arguments, int revision) {
        delivered.emplace_back(arguments, revision);
    };
    // Empty text where there was none is no change, so it uses up no revision.
    settings.setExtraArguments("", ProviderID::codex);
    EXPECT_TRUE(delivered.empty());

    settings.setExtraArguments("--fast 'x y'", ProviderID::claudeCode);
    // The open quote makes this text unusable. It is still stored as typed and raises the revision
    // to 2, but its provider is left out of the delivered map.
    settings.setExtraArguments("--broken '", ProviderID::codex);
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[1].second, 2);
    EXPECT_EQ(delivered[1].first,
              (AppSettings::Arguments{{ProviderID::claudeCode, {"--fast", "x y"}}}));
    EXPECT_EQ(f.defaults.string("ExtraArguments.codex"), "--broken '");

    // This removes the last usable text, so the map comes out empty although the broken codex text
    // is still stored. The key is removed, not set to an empty string.
    settings.setExtraArguments("", ProviderID::claudeCode);
    EXPECT_EQ(delivered.back().second, 3);
    EXPECT_TRUE(delivered.back().first.empty());
    EXPECT_FALSE(f.defaults.contains("ExtraArguments.claude"));
}

// Plays a slow receiver that keeps a delivery if its revision is higher than the one it holds. The
// arguments come by value because the coroutine goes on after the call returns; what the pointers
// lead to must live until it ends.
QCoro::Task<> keepNewer(AppSettings::Arguments arguments, int revision, Sleeper *sleeper,
                        Token token, std::vector<int> *finished, int *kept,
                        AppSettings::Arguments *keptArguments) {
    // The first delivery takes longest, so that it completes last.
    co_await sleeper->sleep(std::chrono::seconds(revision == 1 ? 5 : 1), token);
    finished->push_back(revision);
    if (revision > *kept) {
        *kept = revision;
        *keptArguments = std::move(arguments);
    }
}

TEST(AppSettings, DeliveriesCarryRevisionsSoALateEarlierOneIsIgnored) {
    SettingsFixture f;
    AppSettings settings(f.defaults, f.home);
    ManualClock clock;
    ManualSleeper sleeper(clock);
    TaskSlot slot;
    const Token token = slot.begin();
    std::vector<int> finished;
    // Lower than the first revision, 0, so that the first delivery is kept as well.
    int kept = -1;
    AppSettings::Arguments keptArguments;
    detach(settings.deliverExtraArguments([&](AppSettings::Arguments arguments, int revision) {
        return keepNewer(std::move(arguments), revision, &sleeper, token, &finished, &kept,
                         &keptArguments);
    }),
           "deliver");
    // Lets the delivery of the starting arguments, revision 0, finish before a change is made.
    sleeper.advance(std::chrono::seconds(5));
    EventLoop::drain();

    settings.setExtraArguments("--one", ProviderID::codex);
    settings.setExtraArguments("--two", ProviderID::codex);
    // Both sleeps end within these five seconds, revision 2 after one and revision 1 after five.
    // The older delivery comes last and is dropped, since 1 is not higher than 2.
    sleeper.advance(std::chrono::seconds(5));
    EventLoop::drain();
    EXPECT_EQ(finished, (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(kept, 2);
    EXPECT_EQ(keptArguments, (AppSettings::Arguments{{ProviderID::codex, {"--two"}}}));
}

} // namespace
} // namespace corvane::ui

namespace corvane::ui {
namespace {

TEST(AppSettings, TheNewFoldersParentIsOneFolderWithOrWithoutItsSlash) {
    SettingsFixture f;
    f.defaults.setString("PhoneConsole.NewFoldersParent", "/data/projects");
    AppSettings settings(f.defaults, f.home);
    QSignalSpy spy(&settings, &AppSettings::newFoldersParentChanged);
    // The stored path has no slash and this one has; they name the same folder, so it is no
    // change.
    settings.setNewFoldersParent("/data/projects/");
    EXPECT_EQ(spy.count(), 0);
    settings.setNewFoldersParent("/data/elsewhere/");
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(f.defaults.string("PhoneConsole.NewFoldersParent"), "/data/elsewhere");
    // Path comparison tells the two forms apart, so this also checks that a path stored without
    // its slash is given back with one.
    EXPECT_EQ(AppSettings(f.defaults, f.home).newFoldersParent(),
              std::filesystem::path("/data/elsewhere/"));
}

} // namespace
} // namespace corvane::ui
