#include "Phone/PhoneConsoleFixture.h"

#include <gmock/gmock.h>

namespace corvane::ui::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// `count` Claude Code sessions, the first the most recently active.
void indexSessions(PhoneConsoleFixture &f, int count, const std::string &prefix = "s") {
    for (int n = 0; n < count; ++n)
        f.index(summary(SummarySpec("claude:" + prefix + std::to_string(n))
                            .named(prefix + " session " + std::to_string(n))
                            .active(at(999'000 - n * 60))));
}

TEST(PhoneConsoleConversation, NumbersPickOnlyWhatWasShownAndMorePagesOn) {
    PhoneConsoleFixture f;
    indexSessions(f, 25);
    const std::string first = f.say("list");
    EXPECT_THAT(first, HasSubstr("10. s session 9"));
    EXPECT_THAT(first, Not(HasSubstr("11. ")));
    EXPECT_THAT(first, HasSubstr("\"more\" shows the next ten."));

    EXPECT_EQ(f.say("12"), "There's no 12 in the last list, which went up to 10.");
    EXPECT_EQ(f.say("0"), "There's no 0 in the last list, which went up to 10.");
    EXPECT_THAT(f.say("more"), HasSubstr("11. s session 10"));
    EXPECT_THAT(f.say("more"), HasSubstr("25. s session 24"));
    EXPECT_EQ(f.say("more"), "That's all of the last list.");
    EXPECT_EQ(f.say("more"), "That's all of the last list.");

    // After "more", 12 names the twelfth session; "resume 12" is the same pick.
    f.sessions.resuming = [](const SessionSummary &) {
        return ResumeOutcome::blocked("Transcript deleted · can't resume");
    };
    const std::string picked = f.say("12");
    EXPECT_EQ(picked, f.say("resume 12"));
    EXPECT_THAT(picked, StartsWith("'s session 11' can't be resumed."));
    EXPECT_EQ(f.sessions.resumed, (std::vector{key("claude:s11"), key("claude:s11")}));
}

TEST(PhoneConsoleConversation, AnOldOrMissingListIsMadeAgainInsteadOfActedOn) {
    PhoneConsoleFixture f;
    indexSessions(f, 3);
    // No list at all: the recent list follows the note; "more" gives it without a note.
    EXPECT_THAT(f.say("2"), StartsWith("That list is old. Here it is again:\n"));
    f.console->clearedConversation();
    PhoneConsoleFixture g;
    indexSessions(g, 3);
    EXPECT_THAT(g.say("more"), StartsWith("Recent\n1. s session 0"));

    // A search made exactly 30 minutes ago is searched again, and the number is not acted on.
    f.store->searching = [&](std::string_view, int, const std::optional<ProjectKey> &) {
        return std::vector<SearchHit>{SearchHit{f.indexed.at(key("claude:s1"))}};
    };
    f.say("tiger");
    f.clock->advance(std::chrono::seconds(1800));
    const std::string again = f.say("1");
    EXPECT_EQ(again, "That list is old. Here it is again:\nSessions matching \"tiger\":\n"
                     "1. s session 1 \u2014 47 min. ago\nA number resumes it. \"new\" starts a "
                     "session. Other words search.");
    EXPECT_TRUE(f.sessions.resumed.empty());

    // A list from more than a minute ahead of the clock is old too.
    f.say("tiger");
    f.clock->advance(std::chrono::seconds(-61));
    EXPECT_THAT(f.say("1"), StartsWith("That list is old."));
}

TEST(PhoneConsoleConversation, EmptyListsCancelAndHelpHaveFixedAnswers) {
    PhoneConsoleFixture f;
    f.store->searching = [](std::string_view, int, const std::optional<ProjectKey> &) {
        return std::vector<SearchHit>{};
    };
    EXPECT_EQ(f.say("Fix *the* `bug`"),
              "No session matches \"`` Fix *the* `bug` ``\". \"list\" shows what is recent.")
        << "the words are kept as written and shown literally";
    EXPECT_EQ(f.say("1"), "The last list had nothing in it. \"list\" shows what is there now.");
    EXPECT_EQ(f.say("more"), "That's all of the last list.");
    EXPECT_EQ(f.say("cancel"), "Nothing is waiting to be cancelled.");
    EXPECT_EQ(f.say("list"),
              "Nothing is running, and nothing is recent. \"new\" starts a session.");
    EXPECT_THAT(f.say("help"), HasSubstr("~/Corvane/Projects"));
    EXPECT_EQ(f.console->commandsSinceClear(), 6);
    EXPECT_FALSE(f.console->isAnswering());
}

TEST(PhoneConsoleConversation, TheParentFolderIsShownUnderTheHomeFolder) {
    PhoneConsoleFixture f;
    const struct {
        std::filesystem::path parent;
        std::string shown;
    } cases[] = {
        {f.root / "Projects/", "~/Projects"},
        {f.root / "Corvane" / "Projects", "~/Corvane/Projects"},
        {"/srv/work", "/srv/work"},
        {"/", "/"},
    };
    for (const auto &c : cases) {
        f.settings.setNewFoldersParent(c.parent);
        EXPECT_EQ(f.console->parentFolderShown(), c.shown) << c.parent;
    }
}

TEST(PhoneConsoleRecentList, RunningSessionsComeFirstThenPinnedThenRecentClaudeCodeOnes) {
    PhoneConsoleFixture f;
    f.index(summary(SummarySpec("claude:old").named("old pinned").pinned().active(at(1000))));
    f.index(summary(SummarySpec("claude:new").named("fresh").active(at(998'000))));
    f.index(summary(SummarySpec("codex:cx").named("codex one").active(at(999'000))));
    f.index(summary(SummarySpec("claude:run").named("in the runner").active(at(999'500))));
    auto runs = runningSession("claude:run");
    runs.remoteControlName = "runner name";
    f.sessions.running = {runs};
    f.sessions.runningFor.insert_or_assign(key("claude:run"), runs);

    const std::string reply = f.say("list");
    EXPECT_EQ(reply, "Running\n1. runner name \u2014 Running\nRecent\n2. old pinned \u2014 "
                     "1 wk. ago\n3. fresh \u2014 33 min. ago\nA number resumes it. \"new\" "
                     "starts a session. Other words search.")
        << reply;
}

TEST(PhoneConsoleRecentList, KeepsFiftyRecentAfterTheRunningOnesAndFoldsEarlierOnes) {
    PhoneConsoleFixture f;
    indexSessions(f, 60);
    for (int n = 0; n < 3; ++n)
        f.sessions.running.push_back(runningSession("claude:r" + std::to_string(n)));
    f.say("list");
    const auto &listing = f.console->lastListing()->listing;
    EXPECT_EQ(listing.items.size(), 53u);
    EXPECT_EQ(listing.shown, 10u);
    EXPECT_EQ(f.console->lastListing()->sections[2], core::ConsoleSection::running);
    EXPECT_EQ(f.console->lastListing()->sections[3], core::ConsoleSection::recent);

    // With folding on, a session older than the last seven working days is left out, unless
    // it is pinned.
    PhoneConsoleFixture g;
    g.settings.setFoldsEarlierSessions(true);
    ListActivity activity;
    for (int day = 0; day < 10; ++day)
        activity.promptTimes.push_back(at(1'000'000 - day * 86'400));
    g.store->activity = [activity] { return activity; };
    g.index(summary(SummarySpec("claude:a").named("today").active(at(999'000))));
    g.index(summary(SummarySpec("claude:b").named("long ago").active(at(1'000'000 - 9 * 86'400))));
    g.index(summary(SummarySpec("claude:c")
                        .named("pinned long ago")
                        .pinned()
                        .active(at(1'000'000 - 9 * 86'400))));
    const std::string reply = g.say("list");
    EXPECT_THAT(reply, HasSubstr("1. pinned long ago"));
    EXPECT_THAT(reply, HasSubstr("2. today"));
    EXPECT_THAT(reply, Not(HasSubstr("3. ")));

    // Unreadable activity: no working days are known, so nothing is left out.
    g.store->activity = []() -> ListActivity { throw std::runtime_error("locked"); };
    EXPECT_THAT(g.say("list"), HasSubstr("3. long ago"));
}

TEST(PhoneConsoleRecentList, AStoreThatCannotBeReadListsOnlyTheRunningSessions) {
    PhoneConsoleFixture f;
    indexSessions(f, 3);
    f.storeFails = true;
    EXPECT_EQ(f.say("list"),
              "Nothing is running, and nothing is recent. \"new\" starts a session.");
    auto run = runningSession("claude:r");
    run.remoteControlName = "live one";
    f.sessions.running = {run};
    f.sessions.launched.insert_or_assign(run.key, run);
    EXPECT_THAT(f.say("list"), StartsWith("Running\n1. live one \u2014 Running\nA number"));
}

TEST(PhoneConsoleSearch, OneRowPerConversationOfClaudeCodeAtMostThirty) {
    PhoneConsoleFixture f;
    std::vector<SearchHit> hits;
    hits.push_back({conversation(SummarySpec("codex:x").named("codex hit"), "thread-1")});
    hits.push_back({conversation(SummarySpec("claude:a").named("best of thread"), "thread-1")});
    hits.push_back({conversation(SummarySpec("claude:b").named("same thread"), "thread-1")});
    for (int n = 0; n < 44; ++n)
        hits.push_back({summary(SummarySpec("claude:t" + std::to_string(n)).named("other"))});
    for (const auto &hit : hits)
        f.index(hit.summary);
    f.store->searching = [&](std::string_view words, int limit, const std::optional<ProjectKey> &) {
        EXPECT_EQ(words, "login bug");
        EXPECT_EQ(limit, 200);
        return hits;
    };
    const std::string reply = f.say("login bug");
    EXPECT_THAT(reply, StartsWith("Sessions matching \"login bug\":\n1. best of thread"));
    EXPECT_THAT(reply, HasSubstr("2. other"));
    EXPECT_EQ(f.console->lastListing()->listing.items.size(), 30u);
    f.say("more");
    f.say("more");
    EXPECT_EQ(f.say("more"), "That's all of the last list.");
}

TEST(PhoneConsoleSearch, ResumeWithWordsResumesOnlyAWholeSingleMatch) {
    PhoneConsoleFixture f;
    const SessionSummary one = summary(SummarySpec("claude:one").named("the one"));
    f.index(one);
    std::vector<SearchHit> hits{{one}};
    f.store->searching = [&](std::string_view, int, const std::optional<ProjectKey> &) {
        return hits;
    };
    f.sessions.resuming = [](const SessionSummary &) {
        return ResumeOutcome::blocked("Transcript deleted · can't resume");
    };
    EXPECT_EQ(f.say("resume the one"),
              "'the one' can't be resumed. Transcript deleted · can't resume.");
    EXPECT_FALSE(f.console->lastListing().has_value()) << "a direct resume keeps no list";

    // 200 hits are not the whole answer, even when only one is Claude Code's.
    hits.assign(199, SearchHit{summary(SummarySpec("codex:c").named("codex"))});
    hits.push_back({one});
    EXPECT_THAT(f.say("resume the one"), StartsWith("Sessions matching \"the one\":\n1. the one"));
    EXPECT_EQ(f.sessions.resumed.size(), 1u);
}

TEST(PhoneConsoleRows, RowsNameSessionsAsTheCodeListDoes) {
    PhoneConsoleFixture f;
    // A key nothing knows.
    auto row = f.run(f.console->row(key("claude:gone"), core::ConsoleSection::recent));
    EXPECT_EQ(row, (core::ConsoleRow{core::ConsoleSection::recent,
                                     "A session that isn't listed any more", std::nullopt}));

    // Unreadable summary, live launch: named by its Remote Control name, detailed by activity.
    f.storeFails = true;
    auto launch = runningSession("claude:live");
    launch.remoteControlName = "phone name";
    launch.activity = ReportedActivity(SessionState::waitingForInput(), std::nullopt);
    f.sessions.launched.insert_or_assign(launch.key, launch);
    row = f.run(f.console->row(launch.key, std::nullopt));
    EXPECT_EQ(row.label, "phone name");
    EXPECT_EQ(row.detail, std::optional<std::string>("Waiting for input"));
    // One bridge with a kept name names it by that.
    f.sessions.launched.at(launch.key).bridges = {"bridge-9"};
    f.names.names["bridge-9"] = "kept for bridge";
    EXPECT_EQ(f.run(f.console->row(launch.key, std::nullopt)).label, "kept for bridge");
    // Two bridges and no rejoined entry: its Remote Control name.
    f.sessions.launched.at(launch.key).bridges = {"bridge-9", "bridge-10"};
    EXPECT_EQ(f.run(f.console->row(launch.key, std::nullopt)).label, "phone name");
    f.storeFails = false;

    // Ages: under a minute is "now", so is the future; a live process no longer counts when
    // it ended.
    const struct {
        double ago;
        std::string detail;
    } ages[] = {{59, "now"}, {60, "1 min. ago"}, {-30, "now"}};
    for (const auto &age : ages) {
        f.index(summary(SummarySpec("claude:aged").named("aged").active(at(1'000'000 - age.ago))));
        EXPECT_EQ(f.run(f.console->row(key("claude:aged"), std::nullopt)).detail,
                  std::optional(age.detail))
            << age.ago;
    }
    f.sessions.launched.insert_or_assign(key("claude:aged"), runningSession("claude:aged", false));
    EXPECT_EQ(f.run(f.console->row(key("claude:aged"), std::nullopt)).label, "aged");
    f.sessions.elsewhere.insert(key("claude:aged"));
    EXPECT_EQ(f.run(f.console->row(key("claude:aged"), std::nullopt)).detail,
              std::optional<std::string>("Running externally"));

    // A missing folder ends the label.
    f.index(summary(SummarySpec("claude:lost")
                        .named("lost")
                        .active(at(1000))
                        .available(SessionAvailability::folderMissing)));
    EXPECT_EQ(f.run(f.console->row(key("claude:lost"), std::nullopt)).label, "lost (folder gone)");

    // A kept name for the conversation wins over the made name; Codex sessions never ask.
    f.names.names["conv-1"] = "kept_name";
    f.index(conversation(SummarySpec("claude:kept").named("made").active(at(1000)), "conv-1"));
    EXPECT_EQ(f.run(f.console->row(key("claude:kept"), std::nullopt)).label, "`kept_name`");
    f.index(conversation(SummarySpec("codex:kept").named("made codex").active(at(1000)), "conv-1"));
    EXPECT_EQ(f.run(f.console->row(key("codex:kept"), std::nullopt)).label, "made codex");
}

TEST(PhoneConsoleRows, ReasonsFolderNamesAndTheOrderOfRunningSessions) {
    PhoneConsoleFixture f;
    EXPECT_EQ(PhoneConsole::reason(
                  CorvaneError::launchFailed(ProviderID::claudeCode, "  tmux said no.\n")),
              "Tmux said no.");
    const CorvaneError blank = CorvaneError::launchFailed(ProviderID::claudeCode, " \n ");
    EXPECT_EQ(PhoneConsole::reason(blank), blank.userMessage());

    EXPECT_EQ(f.console->folderName(summary(SummarySpec("claude:x"))), "its folder");
    EXPECT_EQ(f.console->folderName(summary(SummarySpec("claude:x").workingIn("/w/api"))), "api");
    EXPECT_EQ(
        f.console->folderName(summary(SummarySpec("claude:x@0123456789ab").workingIn("/w/api"))),
        "api on another computer");

    // Projects named like the folder are not repeated after a made name.
    EXPECT_EQ(PhoneConsole::shown({" API ", "Billing"},
                                  summary(SummarySpec("claude:x").workingIn("/w/api"))),
              (std::vector<std::string>{"Billing"}));
    EXPECT_EQ(PhoneConsole::shown({" API ", "Billing"}, std::nullopt),
              (std::vector<std::string>{" API ", "Billing"}));

    // Open tabs B, A; running A, B, C, D with C launched after D and neither open.
    const auto make = [](const std::string &k, double launched) {
        auto run = runningSession(k);
        run.launchedAt = at(launched);
        return run;
    };
    f.sessions.running = {make("claude:a", 1), make("claude:b", 2), make("claude:c", 9),
                          make("claude:d", 5)};
    f.openSessions.list({summary(SummarySpec("claude:b")), summary(SummarySpec("claude:a"))});
    std::vector<SessionKey> order;
    for (const auto &run : f.console->orderedRunning())
        order.push_back(run.key);
    EXPECT_EQ(order,
              (std::vector{key("claude:b"), key("claude:a"), key("claude:c"), key("claude:d")}));
}

TEST(PhoneConsoleConversation, LeadsGoInFrontOfTheNextReplyOnly) {
    PhoneConsoleFixture f;
    // A follower that stops a launch that never came up leaves its lead for the next reply.
    PhoneConsole::PhoneLaunch launch{key("claude:l1"), "api",        "api",       "~/api",
                                     std::nullopt,     std::nullopt, std::nullopt};
    f.sessions.launched.insert_or_assign(launch.key, runningSession("claude:l1"));
    f.console->followLater(launch);
    f.settle();
    for (int s = 0; s < 601; ++s)
        f.advance(std::chrono::seconds(1));
    EXPECT_EQ(f.sessions.abandoned, std::vector{launch.key});
    EXPECT_EQ(f.logLines().front(), "Stopped the launch in api: it wasn't up after ten minutes");
    const std::string reply = f.say("cancel");
    EXPECT_THAT(reply, StartsWith(core::ConsoleReplies::notUpInTime("api") +
                                  " Nothing is waiting to be cancelled."));
    EXPECT_EQ(f.say("cancel"), "Nothing is waiting to be cancelled.");
}

} // namespace
} // namespace corvane::ui::testing
