/*
 * Plays the phone's side: tests send messages to a console with `say` and check the reply, the log
 * and what a fake session runner was asked to do. A launch yields a key; how that session then
 * looks comes from `sessions.launched` and `sessions.screens`, which tests fill before a message
 * or change between two steps of time. A session not up within the reply is followed as the clock
 * advances, so state must be changed before the step that should reveal it. Numbers in a message
 * refer to the last list or to a waiting question.
 */
#include "Phone/PhoneConsoleFixture.h"

#include "CorvaneCore/Console/ConsoleFolderName.h"

#include <gmock/gmock.h>

#include <fstream>

namespace corvane::ui::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace Replies = core::ConsoleReplies;

std::string trustScreen() {
    return "Welcome\n" + screenRule() +
           "\n Do you trust the files in this folder?\n\n /work/api\n\n"
           " \u276F 1. Yes, proceed\n   2. No, exit\n\n Enter to confirm \u00B7 Esc to cancel\n";
}

// The same menu after one Down. It is put in place by the press hook, so that the cursor is seen
// on the second row before Enter is pressed.
std::string trustScreenOnSecond() {
    return "Welcome\n" + screenRule() +
           "\n Do you trust the files in this folder?\n\n /work/api\n\n"
           "   1. Yes, proceed\n \u276F 2. No, exit\n\n Enter to confirm \u00B7 Esc to cancel\n";
}

// Builds a session that counts as being in the Code list: it is registered and has a bridge, named
// after its key, so "claude:new" gets "bridge-claude:new". Being up is not enough for a first
// prompt to be typed; that also takes `ready`, which reports the session as waiting for input.
ConsoleRunningSession up(const std::string &k, bool ready = false) {
    auto run = runningSession(k);
    run.bridges = {"bridge-" + k};
    run.isRegistered = true;
    if (ready)
        run.activity = ReportedActivity(SessionState::waitingForInput(), std::nullopt);
    return run;
}

// A console with one folder of this computer, "api", indexed with a session, and a runner that
// launches under "claude:new".
struct StartFixture : PhoneConsoleFixture {
    // Can use `root` in its initialiser because the base fixture is constructed before this
    // member.
    std::filesystem::path api = root / "work" / "api";
    // The folder has to exist on disk as well as in the index: the index makes the name "api"
    // known, and the disk is checked before a launch. The runner set here reports a launch without
    // adding a session, so a test puts an entry under "claude:new" itself.
    StartFixture() {
        std::filesystem::create_directories(api);
        index(summary(
            SummarySpec("claude:old").named("old").in(folder(api.string())).active(at(999'000))));
        sessions.starting = [](const std::filesystem::path &) {
            return StartOutcome{StartOutcome::Launched{key("claude:new")}};
        };
    }
};

// The entry is up before the message is sent, so the launch is complete within the reply and no
// later step of time is needed.
TEST(PhoneConsoleStart, StartsInAFolderAndRepliesOnceItIsInTheCodeList) {
    StartFixture f;
    f.sessions.launched.insert_or_assign(key("claude:new"), up("claude:new"));
    EXPECT_EQ(f.say("new api"), "Started in api. It's in your Code list now.");
    // Fatal, because the next check reads element 0 and an empty vector has none.
    ASSERT_EQ(f.sessions.started.size(), 1u);
    EXPECT_EQ(f.sessions.started[0].first, f.api);
    EXPECT_EQ(f.logLines(), std::vector<std::string>{"Started a session in api"});

    // With a prompt, it is typed once the session waits for input.
    f.sessions.launched.insert_or_assign(key("claude:new"), up("claude:new", true));
    EXPECT_EQ(f.say("new api: fix the login"),
              "Started in api. It's in your Code list now, working on your prompt.");
    EXPECT_EQ(f.sessions.submitted, (std::vector<std::pair<std::string, SessionKey>>{
                                        {"fix the login", key("claude:new")}}));
    // `logLines()` has the newest entry first, so `front()` is what was logged last; the start of
    // the same session stands behind it.
    EXPECT_EQ(f.logLines().front(), "Typed the first prompt into the session in api");
}

// Covers a launch that outlasts its reply. The prompt is then left to a follower, which types it
// if the first activity it meets is waiting for input, and drops it if the session was seen
// working before.
TEST(PhoneConsoleStart, ALaunchNotUpWithinTheReplyIsFollowedAndItsPromptTypedLater) {
    StartFixture f;
    auto starting = runningSession("claude:new");
    // Registered but without a bridge: past the point where a startup question could be on screen,
    // yet not in the Code list. That combination keeps the launch pending and the screen unread.
    starting.isRegistered = true;
    f.sessions.launched.insert_or_assign(key("claude:new"), starting);
    EXPECT_EQ(f.say("new api: write tests"),
              "Starting in api. It should be in your Code list in a moment, and your prompt goes "
              "in once it's up.");
    EXPECT_EQ(f.sessions.screenReads, 0) << "a registered session's screen is not read";
    // Shows that the reply looked again and again before it settled for "Starting"; a single look
    // would also give that text.
    EXPECT_GT(f.sessions.refreshes, 10);

    // Working, then waiting: the prompt is not typed, the session was used at the computer.
    f.sessions.launched.insert_or_assign(key("claude:new"), up("claude:new"));
    f.sessions.launched.at(key("claude:new")).activity =
        ReportedActivity(SessionState::running(), std::nullopt);
    // The working state has to be seen by a look of its own. If both changes were made before one
    // step of time, the follower would meet just the waiting session and type the prompt.
    f.advance(std::chrono::seconds(1));
    f.sessions.launched.insert_or_assign(key("claude:new"), up("claude:new", true));
    f.advance(std::chrono::seconds(1));
    EXPECT_TRUE(f.sessions.submitted.empty());
    EXPECT_EQ(
        f.logLines().front(),
        "Didn't type the first prompt into the session in api: it was in use at the computer");
    // Its follower stopped there: it neither notes it again nor types later.
    const auto noted = f.logLines().size();
    f.advance(std::chrono::seconds(3));
    EXPECT_EQ(f.logLines().size(), noted);
    EXPECT_TRUE(f.sessions.submitted.empty());

    // A session that is ready at once gets the prompt from its follower.
    f.sessions.launched.insert_or_assign(key("claude:new"), starting);
    f.say("new api: second");
    f.sessions.launched.insert_or_assign(key("claude:new"), up("claude:new", true));
    f.index(summary(SummarySpec("claude:new").named("new")));
    f.advance(std::chrono::seconds(1));
    // Counts over the whole test: "write tests" was dropped, so one entry means that "second" was
    // typed, and typed once.
    EXPECT_EQ(f.sessions.submitted.size(), 1u);
    EXPECT_EQ(f.logLines().front(), "Typed the first prompt into the session in api");
}

// Each message is refused at a different stage: folder gone from disk, runner refusing, name
// unknown, number of the wrong kind, and a session that ends while it is being waited for.
TEST(PhoneConsoleStart, RefusalsBeforeAnythingIsLaunched) {
    StartFixture f;
    // The index still knows the folder, so the name is found and the refusal comes from the look
    // at the disk.
    std::filesystem::remove_all(f.api);
    EXPECT_EQ(f.say("new api"), "api isn't there any more, so nothing was started.");
    std::filesystem::create_directories(f.api);
    f.sessions.starting = [](const std::filesystem::path &) {
        return StartOutcome{StartOutcome::Failed{CorvaneError::launchFailed(
            ProviderID::claudeCode, "a session is already starting there")}};
    };
    // The runner's reason is turned into a sentence: its first letter is capitalised and a full
    // stop added. The reason passed in above has neither.
    EXPECT_EQ(f.say("new api"),
              "Couldn't start a session in api. A session is already starting there.");
    EXPECT_EQ(f.say("new nowhere"),
              "No project or folder is called \"nowhere\". \"new\" lists where a session can "
              "start.");
    // A number of the last list that is a session names no place to start.
    f.say("list");
    EXPECT_EQ(f.say("new 1"), Replies::notAPlace(1));
    // The session ended before it was up.
    f.sessions.starting = [](const std::filesystem::path &) {
        return StartOutcome{StartOutcome::Launched{key("claude:new")}};
    };
    // The launch itself succeeds here; it is the entry, made with `false` as its second argument,
    // that is read as an ended session. The reply thus comes from waiting for the launch, not from
    // the runner.
    f.sessions.launched.insert_or_assign(key("claude:new"), runningSession("claude:new", false));
    EXPECT_EQ(f.say("new api"), Replies::endedAtStart("api"));
    EXPECT_EQ(f.logLines().front(), "The session in api ended as soon as it started");
}

// A number means what the last list was about: after "new" it is a place to start in, after "list"
// it is a session.
TEST(PhoneConsoleStart, ABareNewListsPlacesAndANumberStartsThereWithTheListsPromptOnce) {
    StartFixture f;
    const std::string listed = f.say("new");
    EXPECT_THAT(listed, StartsWith("Recent Folders\n1. api\nA number starts a session there."));
    f.sessions.launched.insert_or_assign(key("claude:new"), up("claude:new"));
    EXPECT_EQ(f.say("new 1"), "Started in api. It's in your Code list now.");

    // A session entry is no place.
    f.say("list");
    EXPECT_EQ(f.say("new 1"), Replies::notAPlace(1));

    // The prompt of "new acm: …" goes to the first place picked from its list, once.
    const std::filesystem::path other = f.root / "work" / "api-two";
    // The name gives "ap" two near matches, api and api-two, and no exact one, so a list is
    // offered instead of a start.
    std::filesystem::create_directories(other);
    f.index(summary(
        SummarySpec("claude:two").named("two").in(folder(other.string())).active(at(998'000))));
    // Ready at once, so a prompt that was carried over would be typed within the reply. This makes
    // a second typing visible if the list failed to give its prompt up.
    f.sessions.launched.insert_or_assign(key("claude:new"), up("claude:new", true));
    EXPECT_THAT(f.say("new ap: add a test"),
                StartsWith("Nothing is called \"ap\". These come close:"));
    // Both numbers start a session from the same list. The first takes "add a test" with it, and
    // the second starts without a prompt, which leaves one submission in all.
    f.say("2");
    f.say("1");
    ASSERT_EQ(f.sessions.submitted.size(), 1u);
    EXPECT_EQ(f.sessions.submitted[0].first, "add a test");
}

// Making the folder and starting in it are one message with one reply, but two log entries. The
// refusals that follow must leave both the disk and the runner untouched.
TEST(PhoneConsoleNewFolder, MakesTheFolderInTheParentAndStartsThere) {
    StartFixture f;
    f.sessions.launched.insert_or_assign(key("claude:new"), up("claude:new"));
    // The extra spaces around the name are deliberate: they are trimmed, and the folder is called
    // "invoice_tool".
    const std::string reply = f.say("new folder  invoice_tool ");
    EXPECT_EQ(reply,
              "Made `invoice_tool` in ~/Corvane/Projects. Started in `invoice_tool`. It's in your "
              "Code list now.");
    EXPECT_TRUE(std::filesystem::is_directory(f.root / "Corvane" / "Projects" / "invoice_tool"));
    // Newest first, so this order says that the folder was made before the session was started in
    // it.
    EXPECT_EQ(f.logLines(), (std::vector<std::string>{"Started a session in invoice_tool",
                                                      "Made invoice_tool in ~/Corvane/Projects"}));

    EXPECT_EQ(f.say("new folder invoice_tool"),
              "`invoice_tool` already exists in ~/Corvane/Projects. Use \"new `invoice_tool`\".");
    // The expected words come from the name check itself. These two lines therefore test that the
    // console uses that check and passes the name on unchanged, not how the refusal is worded.
    EXPECT_EQ(f.say("new folder .hidden"), core::ConsoleFolderName::refusal(".hidden")->reply());
    EXPECT_EQ(f.say("new folder a/b"), core::ConsoleFolderName::refusal("a/b")->reply());
    // A name with a slash must not leave its first part behind as a half-made path.
    EXPECT_FALSE(std::filesystem::exists(f.root / "Corvane" / "Projects" / "a"));

    // Never inside an agent's own data.
    f.settings.setNewFoldersParent(f.root / "agent-data" / "projects");
    EXPECT_EQ(f.say("new folder x"),
              "Couldn't make x in ~/agent-data/projects. It would be inside an agent's own data, "
              "which Corvane never changes.");
    EXPECT_FALSE(std::filesystem::exists(f.root / "agent-data" / "projects" / "x"));
    // Still the one start from the first message: an existing folder, two refused names and a
    // refused parent launched nothing.
    EXPECT_EQ(f.sessions.started.size(), 1u);
}

TEST(PhoneConsolePlaces, ListWithWordsListsAPlacesSessionsOrTheCandidates) {
    StartFixture f;
    // The session was active at 999'000, which fits a clock near 1'000'000: 1000 s are 16 minutes
    // and 40 s, shown as 16 whole minutes.
    EXPECT_THAT(f.say("list api"),
                StartsWith("api\n1. old \u00B7 api \u2014 16 min. ago\nA number resumes"));
    const std::filesystem::path other = f.root / "else" / "api";
    std::filesystem::create_directories(other);
    // Far older than the other folder's session, so this folder is the second of the two. Both
    // entries read "api", which leaves the order as the way to tell them apart in this test.
    f.index(summary(SummarySpec("claude:b").named("b").in(folder(other.string())).active(at(1))));
    EXPECT_EQ(f.say("list api"),
              "Several are called \"api\":\n1. api\n2. api\nA number lists its sessions.");
    // A number picked from a list that "list" made lists sessions; after "new" the same number
    // would start one.
    EXPECT_THAT(f.say("2"), StartsWith("api\n1. b \u00B7 api \u2014"));
    // Words that name nothing leave the last list as it was.
    f.say("list api");
    EXPECT_EQ(f.say("list zebra"),
              "No project or folder is called \"zebra\". \"list\" shows what is recent.");
    // The number still counts in the list of the two folders, as the failed lookup did not replace
    // it.
    EXPECT_THAT(f.say("1"), StartsWith("api\n1. old"));
}

// Follows one question from the screen to the phone and back: the menu is read, its options are
// numbered, and the chosen number becomes key presses in the terminal.
TEST(PhoneConsoleQuestions, AQuestionIsRelayedAndItsAnswerPressed) {
    StartFixture f;
    // Left unregistered, unlike in the tests where the screen goes unread, so that the console
    // looks at the screen and finds the question.
    auto starting = runningSession("claude:new");
    f.sessions.launched.insert_or_assign(key("claude:new"), starting);
    f.sessions.screens.insert_or_assign(key("claude:new"), trustScreen());
    const std::string asked = f.say("new api");
    EXPECT_THAT(asked, StartsWith("Claude Code asks before starting in "));
    // Two numbers stand side by side: the outer one is the reply's own, the one in backquotes
    // belongs to the menu's text.
    EXPECT_THAT(asked, HasSubstr("1. `1. Yes, proceed`\n2. `2. No, exit`\nReply with a number"));

    EXPECT_EQ(f.say("3"), "Reply with a number from 1 to 2, or \"cancel\".")
        << "numbers now answer the question";
    EXPECT_TRUE(f.sessions.pressed.empty());

    // Answering "2": the cursor moves down, Enter goes in, the question leaves.
    f.sessions.onPress = [&](core::TerminalKey pressed, const SessionKey &k) {
        if (pressed == core::TerminalKey::down)
            f.sessions.screens.insert_or_assign(k, trustScreenOnSecond());
        if (pressed == core::TerminalKey::enter) {
            f.sessions.screens.insert_or_assign(k, "loading");
            f.sessions.launched.insert_or_assign(k, up("claude:new"));
        }
    };
    // Shared with the detached task, so its result still has a place to go if a failed assertion
    // ends the test early.
    auto out = std::make_shared<std::optional<std::string>>();
    detach(PhoneConsoleFixture::capture(f.console->respond("2"), out), "answer");
    // Time has to move while the answer is under way, which is why it runs detached and `ticking`
    // waits for it.
    ASSERT_TRUE(f.ticking([&] { return out->has_value(); }));
    EXPECT_EQ(**out, "Answered '2. No, exit'. Started in api. It's in your Code list now.");
    EXPECT_EQ(f.sessions.pressed, (std::vector{core::TerminalKey::down, core::TerminalKey::enter}));
    EXPECT_EQ(f.say("cancel"), std::string(Replies::nothingToCancel));
    EXPECT_THAT(f.logLines(), ::testing::Contains("Answered '2. No, exit' in api"));
}

// Starts a launch in api that is not up within its reply, then lets its follower find the trust
// question: the launch waits at it, not yet shown to the phone.
void holdUnseen(StartFixture &f) {
    // The screen is cleared first and set again after the reply. With the question on screen from
    // the start, the reply itself would show it and nothing would be held unseen.
    f.sessions.screens.erase(key("claude:new"));
    f.sessions.launched.insert_or_assign(key("claude:new"), runningSession("claude:new"));
    // A failed fatal assertion returns from this helper alone; the calling test goes on.
    ASSERT_THAT(f.say("new api"), StartsWith("Starting in api."));
    f.sessions.screens.insert_or_assign(key("claude:new"), trustScreen());
    f.advance(std::chrono::seconds(1));
}

// The rule under test is that a question must have been shown before a message can count as an
// answer to it or as turning away from it. "cancel" is the exception and works at once.
TEST(PhoneConsoleQuestions, MessagesWhileAQuestionWaits) {
    StartFixture f;
    // Held by a follower, not yet shown: the message is not carried out.
    holdUnseen(f);
    EXPECT_THAT(f.say("list"),
                StartsWith("That wasn't done: a session you started is waiting on this first.\n"
                           "Claude Code asks"));
    EXPECT_TRUE(f.sessions.abandoned.empty());

    // Another command once it was shown stops the launch and is then carried out.
    EXPECT_THAT(f.say("list"), StartsWith(Replies::questionAbandoned("api")));
    // One "list" showed the question and left the launch alone; the next one, sent with the
    // question known, gave it up.
    EXPECT_EQ(f.sessions.abandoned, std::vector{key("claude:new")});
    EXPECT_EQ(f.say("cancel"), std::string(Replies::nothingToCancel));

    // "cancel" before it was shown stops it at once.
    holdUnseen(f);
    EXPECT_EQ(f.say("cancel"), Replies::cancelled("api"));
    EXPECT_EQ(f.logLines().front(), "Cancelled the launch in api");

    // A screen that is no menu, shown once it stayed up: a bare number presses nothing.
    f.sessions.screens.insert_or_assign(key("claude:new"), "Loading…");
    f.sessions.launched.insert_or_assign(key("claude:new"), runningSession("claude:new"));
    EXPECT_THAT(f.say("new api"), Not(StartsWith("Starting")));
    EXPECT_EQ(f.say("1"), std::string(Replies::nothingToPress));
    // When it turns into a question, that question is new to the phone and is shown first.
    f.sessions.screens.insert_or_assign(key("claude:new"), trustScreen());
    EXPECT_THAT(f.say("1"), StartsWith("That wasn't done: a session you started is waiting on "
                                       "this first.\nClaude Code asks"));
    // Covers the whole test: neither bare number reached the terminal.
    EXPECT_TRUE(f.sessions.pressed.empty());
}

// Two launches reach a question at nearly the same time. A question already shown keeps its place,
// one not yet shown gives way, and the launch that gave way is followed again later.
TEST(PhoneConsoleQuestions, OneLaunchWaitsAtAQuestionAtATime) {
    StartFixture f;
    const std::filesystem::path web = f.root / "work" / "web";
    std::filesystem::create_directories(web);
    f.index(
        summary(SummarySpec("claude:w").named("w").in(folder(web.string())).active(at(998'000))));
    // Gives each folder its own key, so the two sessions can be given screens separately.
    f.sessions.starting = [&](const std::filesystem::path &in) {
        return StartOutcome{StartOutcome::Launched{key(in == web ? "claude:two" : "claude:one")}};
    };
    f.sessions.launched.insert_or_assign(key("claude:one"), runningSession("claude:one"));
    f.sessions.launched.insert_or_assign(key("claude:two"), runningSession("claude:two"));
    EXPECT_THAT(f.say("new api"), StartsWith("Starting in api."));

    // While "new web" waits for its launch, api's follower holds api's question unseen; web's
    // question then comes up and is shown in its place.
    auto out = std::make_shared<std::optional<std::string>>();
    detach(PhoneConsoleFixture::capture(f.console->respond("new web"), out), "new web");
    // Lets "new web" get as far as waiting for its launch before api's question appears.
    f.settle();
    f.sessions.screens.insert_or_assign(key("claude:one"), trustScreen());
    f.advance(std::chrono::seconds(1));
    f.sessions.screens.insert_or_assign(key("claude:two"), trustScreen());
    // Steps time until the reply is there, for at most 80 × 250 ms = 20 s, so a reply that does
    // not come fails the test instead of hanging it.
    for (int look = 0; look < 80 && !out->has_value(); ++look)
        f.advance(std::chrono::milliseconds(250));
    ASSERT_TRUE(out->has_value());
    EXPECT_THAT(**out, StartsWith("Claude Code asks before starting in "));
    EXPECT_THAT(**out, HasSubstr("web"));

    // A shown question is not displaced: numbers still answer web's.
    f.advance(std::chrono::seconds(3));
    EXPECT_EQ(f.say("3"), "Reply with a number from 1 to 2, or \"cancel\".");

    // Once web's launch is cancelled, api, followed again, waits at its question.
    EXPECT_EQ(f.say("cancel"), Replies::cancelled("web"));
    f.advance(std::chrono::seconds(1));
    EXPECT_THAT(f.say("list"),
                StartsWith("That wasn't done: a session you started is waiting on this first.\n"
                           "Claude Code asks"));

    // A question left ten minutes is stopped by its watch, and the next reply says so.
    for (int s = 0; s < 21; ++s)
        f.advance(std::chrono::seconds(30));
    EXPECT_EQ(f.logLines().front(), "Stopped the launch in api: its question waited ten minutes");
    // The news of the stop is put in front of the next reply and then used up, as the second
    // "cancel" shows.
    EXPECT_THAT(f.say("cancel"), StartsWith(Replies::questionTimedOut("api")));
    EXPECT_EQ(f.say("cancel"), std::string(Replies::nothingToCancel));
}

TEST(PhoneConsoleStart, SwitchingOffLetsGoOfEveryLaunchAndKeepsTheSessionsRunning) {
    StartFixture f;
    auto starting = runningSession("claude:new");
    starting.isRegistered = true;
    f.sessions.launched.insert_or_assign(key("claude:new"), starting);
    EXPECT_THAT(f.say("new api: write tests"), StartsWith("Starting in api."));
    f.console->switched(false);
    // Up and waiting for its prompt, which no follower types any more; nor is it stopped.
    f.sessions.launched.insert_or_assign(key("claude:new"), up("claude:new", true));
    // 61 × 10 s = 610 s, long enough for a launch that is still followed to be stopped for taking
    // ten minutes. That nothing was abandoned shows that its follower is gone.
    for (int s = 0; s < 61; ++s)
        f.advance(std::chrono::seconds(10));
    EXPECT_TRUE(f.sessions.submitted.empty());
    EXPECT_TRUE(f.sessions.abandoned.empty());
}

// Unlike a waiting question, this launch shows nothing at all, so it runs into the time limit for
// coming up.
TEST(PhoneConsoleStart, ALaunchStoppedByItsFollowerLeadsTheNextReplyOnly) {
    StartFixture f;
    f.sessions.launched.insert_or_assign(key("claude:new"), runningSession("claude:new"));
    EXPECT_THAT(f.say("new api"), StartsWith("Starting in api."));
    // 601 steps of a second pass the ten-minute limit by one.
    for (int s = 0; s < 601; ++s)
        f.advance(std::chrono::seconds(1));
    EXPECT_EQ(f.sessions.abandoned, std::vector{key("claude:new")});
    EXPECT_EQ(f.logLines().front(), "Stopped the launch in api: it wasn't up after ten minutes");
    const std::string reply = f.say("cancel");
    EXPECT_THAT(reply,
                StartsWith(Replies::notUpInTime("api") + " Nothing is waiting to be cancelled."));
    EXPECT_EQ(f.say("cancel"), "Nothing is waiting to be cancelled.");
}

// Sends the same "1" against changing outcomes. The list made at the start stays valid throughout,
// since resuming from it does not replace it.
TEST(PhoneConsoleResume, EveryOutcomeOfAResumeHasItsReply) {
    PhoneConsoleFixture f;
    const SessionSummary s =
        summary(SummarySpec("claude:r").named("Fix bug").workingIn(f.root / "work" / "api"));
    f.index(s);
    f.say("list");

    const struct {
        ResumeOutcome outcome;
        std::string reply;
    } cases[] = {
        {ResumeOutcome{ResumeOutcome::Blocked{"Transcript deleted · can't resume"}},
         "'Fix bug' can't be resumed. Transcript deleted · can't resume."},
        {ResumeOutcome{ResumeOutcome::Failed{CorvaneError::launchFailed(
             ProviderID::claudeCode, "it is already being resumed at the Mac")}},
         "Couldn't resume 'Fix bug'. It is already being resumed at the Mac."},
        // The runner's reason, trimmed and capitalised; its own words when that is blank.
        {ResumeOutcome{ResumeOutcome::Failed{
             CorvaneError::launchFailed(ProviderID::claudeCode, "  tmux said no.\n")}},
         "Couldn't resume 'Fix bug'. Tmux said no."},
        {ResumeOutcome{
             ResumeOutcome::Failed{CorvaneError::launchFailed(ProviderID::claudeCode, " \n ")}},
         Replies::resumeFailed(
             Replies::literal("Fix bug"),
             CorvaneError::launchFailed(ProviderID::claudeCode, " \n ").userMessage())},
        {ResumeOutcome{ResumeOutcome::AlreadyRunning{key("claude:gone")}},
         "Already running, in your Code list under the name it already had."},
    };
    for (const auto &c : cases) {
        // Replaced in each round, because the lambda refers to that round's `c`.
        f.sessions.resuming = [&](const SessionSummary &) { return c.outcome; };
        EXPECT_EQ(f.say("1"), c.reply);
    }

    // A launched resume logs once and follows the launch until it is bridged.
    f.sessions.resuming = [](const SessionSummary &) {
        return ResumeOutcome{ResumeOutcome::Launched{key("claude:r2")}};
    };
    // Has another key than the session that was resumed: the launch is followed under the key the
    // runner returned.
    auto back = up("claude:r2");
    f.sessions.launched.insert_or_assign(back.key, back);
    EXPECT_EQ(f.say("1"), "Resumed 'Fix bug' (api). It's in your Code list now.");
    // The single entry also shows that the blocked, failed and already running outcomes above
    // logged nothing.
    EXPECT_EQ(f.logLines(), std::vector<std::string>{"Resumed Fix bug (api)"});

    // Live under its launch key: no store read, no resume.
    f.storeFails = true;
    f.sessions.launched.insert_or_assign(key("claude:r"), runningSession("claude:r"));
    EXPECT_EQ(f.say("1"), "Already running, but it isn't in your Code list right now.");
    // For a session that is not Corvane's own, the reply refers to the name it already had, even
    // though no bridge is known.
    f.sessions.launched.at(key("claude:r")).isCorvanes = false;
    EXPECT_EQ(f.say("1"), "Already running, in your Code list under the name it already had.");
    f.sessions.launched.erase(key("claude:r"));
    EXPECT_EQ(f.say("1"), "That session isn't there any more. \"list\" shows what is there now.");
    f.storeFails = false;

    // A missing folder is answered before the runner is asked.
    const auto resumes = f.sessions.resumed.size();
    // Indexed under the same key as before, so number 1 of the old list now leads to a session
    // without a folder.
    f.index(summary(
        SummarySpec("claude:r").named("Fix bug").available(SessionAvailability::folderMissing)));
    EXPECT_EQ(f.say("1"), "The folder of 'Fix bug' is gone. Locate Folder\u2026 or Resume in "
                          "Another Folder\u2026 is at the computer.");
    EXPECT_EQ(f.sessions.resumed.size(), resumes);
}

// The log shows the last part of the working folder, so "/w/api" becomes "api". Without a folder
// it says "its folder", and a key with an "@" suffix adds that the session is on another computer.
TEST(PhoneConsoleResume, TheLogNamesTheResumedSessionsFolder) {
    const struct {
        SummarySpec spec;
        std::string folder;
    } cases[] = {
        {SummarySpec("claude:x").named("x"), "its folder"},
        {SummarySpec("claude:x").named("x").workingIn("/w/api"), "api"},
        {SummarySpec("claude:x@0123456789ab").named("x").workingIn("/w/api"),
         "api on another computer"},
    };
    for (const auto &c : cases) {
        // A new fixture for each case, so the log can be compared as a whole with one entry.
        PhoneConsoleFixture f;
        f.index(summary(c.spec));
        f.sessions.resuming = [](const SessionSummary &) {
            return ResumeOutcome{ResumeOutcome::Launched{key("claude:back")}};
        };
        f.sessions.launched.insert_or_assign(key("claude:back"), up("claude:back"));
        f.say("list");
        f.say("1");
        EXPECT_EQ(f.logLines(), std::vector<std::string>{"Resumed x (" + c.folder + ")"})
            << c.folder;
    }
}

} // namespace
} // namespace corvane::ui::testing
