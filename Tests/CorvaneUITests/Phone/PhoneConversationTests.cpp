/*
 * Drives whole phone console conversations by saying prompts to a console built on fakes and
 * checking the replies. The fixture holds the session store, the runner, the kept names, the
 * settings and a settable clock, so the ages in replies can be worked out by hand from the times
 * given to at. A prompt can depend on the one before it: a list leaves numbered rows behind, and a
 * number or "more" is read against them. The tests go from paging and stale lists, through what a
 * list holds, to how a single row is worded.
 */
#include "Phone/PhoneConsoleFixture.h"

#include "CorvaneUI/Browser/UserProjects.h"

#include <gmock/gmock.h>

namespace corvane::ui::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// `count` Claude Code sessions, the first the most recently active.
void indexSessions(PhoneConsoleFixture &f, int count, const std::string &prefix = "s") {
    // Neighbours are 60 s apart, which fixes the order by activity: number n in a plain recent
    // list is session n - 1.
    for (int n = 0; n < count; ++n)
        f.index(summary(SummarySpec("claude:" + prefix + std::to_string(n))
                            .named(prefix + " session " + std::to_string(n))
                            .active(at(999'000 - n * 60))));
}

// Twenty-five sessions make pages of ten, ten and five, so the third "more" finds nothing left.
TEST(PhoneConsoleConversation, NumbersPickOnlyWhatWasShownAndMorePagesOn) {
    PhoneConsoleFixture f;
    indexSessions(f, 25);
    const std::string first = f.say("list");
    EXPECT_THAT(first, HasSubstr("10. s session 9"));
    EXPECT_THAT(first, Not(HasSubstr("11. ")));
    EXPECT_THAT(first, HasSubstr("\"more\" shows the next ten."));

    // There are 25 sessions but ten have been shown, and the bound is what the user has seen. A
    // number past it is turned down instead of picking an unseen row.
    EXPECT_EQ(f.say("12"), "There's no 12 in the last list, which went up to 10.");
    EXPECT_EQ(f.say("0"), "There's no 0 in the last list, which went up to 10.");
    EXPECT_THAT(f.say("more"), HasSubstr("11. s session 10"));
    EXPECT_THAT(f.say("more"), HasSubstr("25. s session 24"));
    EXPECT_EQ(f.say("more"), "That's all of the last list.");
    EXPECT_EQ(f.say("more"), "That's all of the last list.");

    // After "more", 12 names the twelfth session; "resume 12" is the same pick.
    f.sessions.resuming = [](const SessionSummary &) {
        return ResumeOutcome{ResumeOutcome::Blocked{"Transcript deleted · can't resume"}};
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
    // The clock started at 1,000,000 s and now stands at 1,001,800 s. Session s1 was active at
    // 998,940 s, 2,860 s earlier, which rounds down to 47 minutes.
    EXPECT_EQ(again, "That list is old. Here it is again:\nSessions matching \"tiger\":\n"
                     "1. s session 1 \u2014 47 min. ago\nA number resumes it. \"new\" starts a "
                     "session. Other words search.");
    EXPECT_TRUE(f.sessions.resumed.empty());

    // A list from more than a minute ahead of the clock is old too.
    f.say("tiger");
    // Going back 61 s leaves the list dated 61 s in the future. Without this bound a clock set
    // back would keep an old list usable for longer than its 30 minutes.
    f.clock->advance(std::chrono::seconds(-61));
    EXPECT_THAT(f.say("1"), StartsWith("That list is old."));
}

TEST(PhoneConsoleConversation, EmptyListsCancelAndHelpHaveFixedAnswers) {
    PhoneConsoleFixture f;
    f.store->searching = [](std::string_view, int, const std::optional<ProjectKey> &) {
        return std::vector<SearchHit>{};
    };
    // Words that match no command are a search. They hold single backquotes, so the reply fences
    // them in double ones to keep the marks from being rendered.
    EXPECT_EQ(f.say("Fix *the* `bug`"),
              "No session matches \"`` Fix *the* `bug` ``\". \"list\" shows what is recent.")
        << "the words are kept as written and shown literally";
    // An empty list is still a list: a number gets an answer of its own instead of being told that
    // the list is old.
    EXPECT_EQ(f.say("1"), "The last list had nothing in it. \"list\" shows what is there now.");
    EXPECT_EQ(f.say("more"), "That's all of the last list.");
    EXPECT_EQ(f.say("cancel"), "Nothing is waiting to be cancelled.");
    EXPECT_EQ(f.say("list"),
              "Nothing is running, and nothing is recent. \"new\" starts a session.");
    EXPECT_THAT(f.say("help"), HasSubstr("~/Corvane/Projects"));
    // Six prompts so far, and the ones that found nothing to do count like the rest.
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
    // The setting changes between prompts to one console, so help has to read it anew. The
    // fixture's root acts as the home folder: a parent below it is shortened to ~ and loses a
    // trailing slash, while / stays as it is.
    for (const auto &c : cases) {
        f.settings.setNewFoldersParent(c.parent);
        EXPECT_THAT(f.say("help"), HasSubstr("new folder invoice-tool \u2014 make a folder in " +
                                             c.shown + " and start there"))
            << c.parent;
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
    // The Codex session is left out although it is newer than "fresh", and the running one is not
    // repeated under Recent. A pin goes ahead of newer activity: 999,000 s is 11 full days, shown
    // as 1 week, and 2,000 s is 33 minutes. Numbers run on across the two headings, so a number
    // names one row.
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
    // Three running, then fifty recent, ten at a time.
    const std::string first = f.say("list");
    // The running keys are neither indexed in the store nor entered among the launches, so nothing
    // can name them and their rows fall back to a fixed text.
    EXPECT_THAT(first,
                HasSubstr("\n3. A session that isn't listed any more\nRecent\n4. s session 0"));
    EXPECT_THAT(first, HasSubstr("\n10. s session 6"));
    EXPECT_THAT(first, Not(HasSubstr("\n11. ")));
    std::string last;
    // Three running and fifty recent make 53 rows. The first page showed ten, so five more pages
    // end at row 53, the fiftieth recent session, numbered 49 from zero. The ten oldest of the 60
    // are cut.
    for (int page = 0; page < 5; ++page)
        last = f.say("more");
    EXPECT_THAT(last, HasSubstr("\n53. s session 49"));
    EXPECT_THAT(last, Not(HasSubstr("\n54. ")));
    EXPECT_EQ(f.say("more"), "That's all of the last list.");

    // With folding on, a session older than the last seven working days is left out, unless
    // it is pinned.
    PhoneConsoleFixture g;
    g.settings.setFoldsEarlierSessions(true);
    ListActivity activity;
    // One prompt a day for ten days. The newest seven reach back to day 6, so a session last
    // active on day 9 falls outside them.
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
    // The row that was missing above comes back as the third, after the pinned one and today's.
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
    // The runner's launch supplies the name, so the row can still be worded while the store fails.
    f.sessions.launched.insert_or_assign(run.key, run);
    EXPECT_THAT(f.say("list"), StartsWith("Running\n1. live one \u2014 Running\nA number"));
}

TEST(PhoneConsoleSearch, OneRowPerConversationOfClaudeCodeAtMostThirty) {
    PhoneConsoleFixture f;
    std::vector<SearchHit> hits;
    hits.push_back({conversation(SummarySpec("codex:x").named("codex hit"), "thread-1")});
    hits.push_back({conversation(SummarySpec("claude:a").named("best of thread"), "thread-1")});
    hits.push_back({conversation(SummarySpec("claude:b").named("same thread"), "thread-1")});
    // That makes 47 hits. Dropping the Codex one and folding claude:b into claude:a, the earlier
    // hit of its thread, leaves 45 rows, of which 30 are kept and shown on three pages.
    for (int n = 0; n < 44; ++n)
        hits.push_back({summary(SummarySpec("claude:t" + std::to_string(n)).named("other"))});
    for (const auto &hit : hits)
        f.index(hit.summary);
    f.store->searching = [&](std::string_view words, int limit, const std::optional<ProjectKey> &) {
        EXPECT_EQ(words, "login bug");
        // Asking for more than the thirty rows shown leaves room for the hits dropped and merged
        // afterwards.
        EXPECT_EQ(limit, 200);
        return hits;
    };
    const std::string reply = f.say("login bug");
    EXPECT_THAT(reply, StartsWith("Sessions matching \"login bug\":\n1. best of thread"));
    EXPECT_THAT(reply, HasSubstr("2. other"));
    f.say("more");
    EXPECT_THAT(f.say("more"), HasSubstr("\n30. other"));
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
        return ResumeOutcome{ResumeOutcome::Blocked{"Transcript deleted · can't resume"}};
    };
    EXPECT_EQ(f.say("resume the one"),
              "'the one' can't be resumed. Transcript deleted · can't resume.");
    EXPECT_THAT(f.say("more"), StartsWith("Recent\n1. the one")) << "a direct resume keeps no list";

    // 200 hits are not the whole answer, even when only one is Claude Code's.
    hits.assign(199, SearchHit{summary(SummarySpec("codex:c").named("codex"))});
    hits.push_back({one});
    // 199 Codex hits and one from Claude Code fill the limit of 200, so there may be further
    // matches beyond it. The reply therefore lists the one found and resumes nothing, and the
    // count below stays at 1.
    EXPECT_THAT(f.say("resume the one"), StartsWith("Sessions matching \"the one\":\n1. the one"));
    EXPECT_EQ(f.sessions.resumed.size(), 1u);
}

// The row "list" shows first, without its number, for a session the runner lists as running:
// the runner's list gives the order, the store and the runner what the row says.
std::string firstRow(PhoneConsoleFixture &f, const std::string &k) {
    f.sessions.running = {runningSession(k)};
    const std::string reply = f.say("list");
    const auto from = reply.find("\n1. ");
    if (from == std::string::npos)
        return "no row in: " + reply;
    const auto to = reply.find('\n', from + 1);
    // Skips four characters, the newline, "1", the dot and the space, and stops before the next
    // newline. Under the heading "Running" the newline is at 7, so the row starts at 11.
    return reply.substr(from + 4, to - from - 4);
}

TEST(PhoneConsoleRows, RowsNameSessionsAsTheCodeListDoes) {
    PhoneConsoleFixture f;
    // A key nothing knows.
    EXPECT_EQ(firstRow(f, "claude:gone"), "A session that isn't listed any more");

    // Unreadable summary, live launch: named by its Remote Control name, detailed by activity.
    f.storeFails = true;
    auto launch = runningSession("claude:live");
    launch.remoteControlName = "phone name";
    launch.activity = ReportedActivity(SessionState::waitingForInput(), std::nullopt);
    f.sessions.launched.insert_or_assign(launch.key, launch);
    EXPECT_EQ(firstRow(f, "claude:live"), "phone name \u2014 Waiting for input");
    // One bridge with a kept name names it by that.
    f.sessions.launched.at(launch.key).bridges = {"bridge-9"};
    f.names.names["bridge-9"] = "kept for bridge";
    // The bridge's kept name takes the place of the Remote Control name, while the detail after
    // the dash still comes from the launch's activity.
    EXPECT_EQ(firstRow(f, "claude:live"), "kept for bridge \u2014 Waiting for input");
    // Two bridges and no rejoined entry: its Remote Control name.
    f.sessions.launched.at(launch.key).bridges = {"bridge-9", "bridge-10"};
    EXPECT_EQ(firstRow(f, "claude:live"), "phone name \u2014 Waiting for input");
    // The store has to answer again from here on, since the ages and names below are read from
    // summaries.
    f.storeFails = false;

    // Ages: under a minute is "now", so is the future; a live process no longer counts when
    // it ended.
    const struct {
        double ago;
        std::string detail;
    } ages[] = {{59, "now"}, {60, "1 min. ago"}, {-30, "now"}};
    for (const auto &age : ages) {
        // The clock stands at 1,000,000 s: 59 s falls short of a full minute, 60 s is exactly one,
        // and -30 s lies ahead of the clock.
        f.index(summary(SummarySpec("claude:aged").named("aged").active(at(1'000'000 - age.ago))));
        EXPECT_EQ(firstRow(f, "claude:aged"), "aged \u2014 " + age.detail) << age.ago;
    }
    // The launch is entered as no longer live, so the row keeps showing the age, "now" from the
    // last case of the loop.
    f.sessions.launched.insert_or_assign(key("claude:aged"), runningSession("claude:aged", false));
    EXPECT_EQ(firstRow(f, "claude:aged"), "aged \u2014 now");
    f.sessions.elsewhere.insert(key("claude:aged"));
    EXPECT_EQ(firstRow(f, "claude:aged"), "aged \u2014 Running externally");

    // A missing folder ends the label.
    f.index(summary(SummarySpec("claude:lost")
                        .named("lost")
                        .active(at(1000))
                        .available(SessionAvailability::folderMissing)));
    EXPECT_THAT(firstRow(f, "claude:lost"), StartsWith("lost (folder gone) \u2014 "));

    // A kept name for the conversation wins over the made name; Codex sessions never ask.
    f.names.names["conv-1"] = "kept_name";
    f.index(conversation(SummarySpec("claude:kept").named("made").active(at(1000)), "conv-1"));
    EXPECT_THAT(firstRow(f, "claude:kept"), StartsWith("`kept_name` \u2014 "));
    // The conversation id is the same, so a lookup would find kept_name here too; the made name in
    // the row shows that none took place.
    f.index(conversation(SummarySpec("codex:kept").named("made codex").active(at(1000)), "conv-1"));
    EXPECT_THAT(firstRow(f, "codex:kept"), StartsWith("made codex \u2014 "));
}

TEST(PhoneConsoleRows, ProjectsAfterTheNameAreNotTheFolderRepeated) {
    PhoneConsoleFixture f;
    const auto made = [&](const std::string &name) {
        return UserProject(UserProjectID::make(), name, f.clock->now(), std::nullopt, true, {},
                           std::nullopt);
    };
    // The spaces and capitals are there on purpose: the name still has to count as equal to the
    // folder name api.
    const UserProject api = made(" API ");
    const UserProject billing = made("Billing");
    f.store->userProjectList = {api, billing};
    UserProjects projects{*f.store, f.background};
    detach(projects.load(), "projects");
    // Loading is asynchronous, so the console is rebuilt with the projects after it has finished,
    // and the first row already finds them.
    ASSERT_TRUE(f.until([&] { return projects.loaded(); }));
    f.rebuild([&](PhoneConsole::Services &services) { services.userProjects = &projects; });
    f.index(summary(SummarySpec("claude:p")
                        .named("made")
                        .workingIn("/w/api")
                        .member({api.id(), billing.id()})
                        .active(at(999'000))));
    // After a made name, a project named like the session's folder is left out.
    EXPECT_EQ(firstRow(f, "claude:p"), "made \u00B7 api \u00B7 Billing \u2014 16 min. ago");
    // After the name the runner lists it under, every project is shown.
    auto run = runningSession("claude:p");
    run.remoteControlName = "listed";
    f.sessions.runningFor.insert_or_assign(run.key, run);
    // The runner's name is followed by no folder, so nothing would be repeated and both projects
    // stay, parted by a comma. The expected text calls literal for the name whose outer spaces
    // must survive, so it follows that function's way of quoting.
    EXPECT_EQ(firstRow(f, "claude:p"), "listed \u00B7 " + core::ConsoleReplies::literal(" API ") +
                                           ", Billing \u2014 Running");
}

TEST(PhoneConsoleRows, RunningSessionsFollowTheOpenTabsThenTheNewestLaunch) {
    PhoneConsoleFixture f;
    // Open tabs B, A; running A, B, C, D with C launched after D and neither open.
    const auto make = [&](const std::string &k, double launched) {
        auto run = runningSession(k);
        run.launchedAt = at(launched);
        f.sessions.launched.insert_or_assign(run.key, run);
        return run;
    };
    // The runner's own order is A, B, C, D. By launch time alone C and D would lead; being open in
    // tabs is what puts B and A first, in tab order. Then C, launched at 9 s, goes ahead of D at 5
    // s.
    f.sessions.running = {make("claude:a", 1), make("claude:b", 2), make("claude:c", 9),
                          make("claude:d", 5)};
    f.openSessions.list({summary(SummarySpec("claude:b")), summary(SummarySpec("claude:a"))});
    EXPECT_THAT(f.say("list"),
                StartsWith("Running\n1. Run claude:b \u2014 Running\n2. Run claude:a \u2014 "
                           "Running\n3. Run claude:c \u2014 Running\n4. Run claude:d \u2014 "
                           "Running\n"));
}

} // namespace
} // namespace corvane::ui::testing
