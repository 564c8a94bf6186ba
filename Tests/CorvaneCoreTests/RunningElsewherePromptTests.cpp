/*
 * Checks the titles, messages, action identities and stop proof of the prompts shown when a
 * conversation is, or may be, already running elsewhere. Tests that need a session prompt make a
 * record, set the fields that matter and pass it to promptFor, then compare what the prompt
 * derives from it. Those prompts take a fixed time as the present, so idle ages come out the same
 * on each run. The last test builds its prompt directly, for a computer whose answer was missing
 * or partial.
 */
#include "CorvaneCore/RunningElsewherePrompt.h"

#include "LaunchGuardTestSupport.h"

#include <gtest/gtest.h>

namespace corvane::core::testing {
namespace {

using Action = ExternalSessionPrompt::Action;
using Status = LiveSessionRecord::Status;

const Date now = date::fromSecondsSince1970(1'800'000'000);
const MachineID there = *MachineID::fromRawValue("ba7816bf8f01");

// The defaults describe a local agent on the same conversation. The record is taken by value, so a
// test can go on changing its own and build a second prompt without altering the first.
ExternalSessionPrompt
promptFor(LiveSessionRecord record,
          ExternalSession::Match match = ExternalSession::Match::sameConversation,
          ExternalSession::Holder holder = ExternalSession::Holder::agent,
          std::optional<MachineID> machine = std::nullopt,
          std::vector<Action> actions = {Action::cancel()}) {
    // The one optional machine decides the instance, the session key and the computer's name
    // together, so a prompt is either wholly local or wholly on studio.
    const ProviderInstance instance{machine, ProviderID::claudeCode};
    return ExternalSessionPrompt{
        summaryOf(SessionKey::session(ProviderID::claudeCode, ProviderSessionID("abc"))
                      .qualified(machine)),
        std::nullopt,
        ExternalSession(instance, match, std::move(record), holder),
        0,
        std::move(actions),
        std::nullopt,
        now,
        machine ? std::optional<std::string>("studio") : std::nullopt};
}

// The process id 4242 is what the proof test must later name to get a match.
LiveSessionRecord withStatus(std::optional<Status> status) {
    auto record = liveRecord(4242, "abc");
    record.status = status;
    return record;
}

// The first paragraph of the message: where the conversation is held and what it does.
std::string placeSentence(const ExternalSessionPrompt &prompt) {
    const std::string message = prompt.message();
    // A message of one paragraph has no blank line: find then gives npos, and substr returns the
    // whole text.
    return message.substr(0, message.find("\n\n"));
}

TEST(ExternalSessionPrompt, TitlesNameTheComputerOnlyWhenThereIsOne) {
    EXPECT_EQ(promptFor(withStatus(Status::busy)).title(), "This conversation is already running");
    EXPECT_EQ(promptFor(withStatus(Status::busy), ExternalSession::Match::sameConversation,
                        ExternalSession::Holder::agent, there)
                  .title(),
              "This conversation is already running on studio");
    // The record is busy, yet the title says open rather than running, because the service holds
    // the conversation.
    const auto service =
        promptFor(withStatus(Status::busy), ExternalSession::Match::sameConversation,
                  ExternalSession::Holder::codexService);
    EXPECT_EQ(service.title(), "This conversation is open in Codex");
    const auto serviceThread =
        promptFor(withStatus(Status::busy), ExternalSession::Match::sameThread,
                  ExternalSession::Holder::codexService);
    EXPECT_EQ(serviceThread.title(), "Another part of this conversation is running");
    // Being busy gives no reason here, while the service holding the same conversation does give
    // one in the paragraphs test.
    EXPECT_FALSE(serviceThread.stopWithheldReason());
}

// The sentence opens with the record's name in curly quotes, or with a general phrase when it has
// none. The Codex service is the exception: its sentence is about the service, and the record's
// idle status does not show.
TEST(ExternalSessionPrompt, ThePlaceSentenceFollowsWhatTheProcessIsDoing) {
    auto named = [](std::optional<Status> status) {
        auto record = withStatus(status);
        record.name = "Refactor";
        return record;
    };
    auto waiting = withStatus(Status::waiting);
    waiting.waitingFor = "approval";
    auto idleInTmux = named(Status::idle);
    // Ninety minutes is cut to whole hours, so the sentence says 1 h. Of the target below, only
    // the part before the colon is shown.
    idleInTmux.updatedAt = now - std::chrono::minutes(90);
    idleInTmux.tmuxTarget = "work:@3.%7";
    auto idleNoUpdate = withStatus(Status::idle);
    auto badTarget = withStatus(Status::busy);
    // This target has the same form as the idle one's, so it is the action's target, not this one,
    // that fails to parse.
    badTarget.tmuxTarget = "work:@3.%7";

    struct Case {
        const char *name;
        ExternalSessionPrompt prompt;
        std::string sentence;
    };
    const std::vector<Case> cases{
        {"busy, unnamed, outside tmux", promptFor(withStatus(Status::busy)),
         "A Claude Code session is working right now."},
        {"shell on a computer",
         promptFor(named(Status::shell), ExternalSession::Match::sameConversation,
                   ExternalSession::Holder::agent, there),
         "\u201CRefactor\u201D has a shell open on studio."},
        {"waiting for something", promptFor(waiting),
         "A Claude Code session is waiting for someone (approval)."},
        {"no status", promptFor(withStatus(std::nullopt)),
         "A Claude Code session is running. Corvane cannot tell whether it is mid-turn."},
        {"idle in tmux", promptFor(idleInTmux),
         "\u201CRefactor\u201D is open in tmux (work), idle for 1 h."},
        {"idle without an update time", promptFor(idleNoUpdate), "A Claude Code session is open."},
        {"an open-here target that does not parse hides the record's own",
         promptFor(badTarget, ExternalSession::Match::sameConversation,
                   ExternalSession::Holder::agent, std::nullopt,
                   {Action::openHere("not a pane", ProcessRef::local(4242)), Action::cancel()}),
         "A Claude Code session is working right now."},
        {"codex service",
         promptFor(withStatus(Status::idle), ExternalSession::Match::sameConversation,
                   ExternalSession::Holder::codexService, there),
         "It is open in Codex's background service on studio: in a Codex window, in a turn "
         "still running, or for about a minute after those end."},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(placeSentence(test.prompt), test.sentence);
    }
}

TEST(ExternalSessionPrompt, IdleAges) {
    struct Case {
        double seconds;
        const char *text;
    };
    // Ages are cut, never rounded up: 119 s is 1 min and 3599 s is 59 min. Anything under a
    // minute, even a negative age from a clock that disagrees, counts as 1 min. Hours run on past
    // a day, up to 47 h, and days begin at 48 h.
    const std::vector<Case> cases{
        {30, "1 min"},         {-100, "1 min"},         {119, "1 min"},
        {3599, "59 min"},      {3600, "1 h"},           {47 * 3600 + 59 * 60, "47 h"},
        {48 * 3600, "2 days"}, {10 * 86400, "10 days"},
    };
    for (const auto &test : cases)
        EXPECT_EQ(ExternalSessionPrompt::duration(test.seconds), test.text) << test.seconds;
}

TEST(ExternalSessionPrompt, MessageParagraphsAndWithheldStops) {
    auto prompt = promptFor(withStatus(Status::busy));
    prompt.others = 3;
    prompt.shortfall = "1 of 4 entries could not be read";
    // The order is fixed: where it runs, why no second agent starts, how many others matched, then
    // what could not be read.
    EXPECT_EQ(prompt.message(),
              "A Claude Code session is working right now.\n\n"
              "Corvane won't start a second agent on it \u2014 two in one conversation would mix "
              "up its history.\n\n"
              "3 other processes also matched.\n\n"
              "There may be more: 1 of 4 entries could not be read.");
    EXPECT_EQ(prompt.stopWithheldReason(), "It's mid-turn, so stopping it isn't offered.");
    prompt.others = 1;
    // An empty shortfall still counts as one, so its paragraph stays, with nothing between the
    // colon and the full stop. A single other process is written as a word.
    prompt.shortfall = "";
    EXPECT_NE(prompt.message().find("\n\nOne other process also matched.\n\nThere may be more: ."),
              std::string::npos);

    EXPECT_EQ(promptFor(withStatus(Status::shell)).stopWithheldReason(),
              "It has a shell open, so stopping it isn't offered.");
    EXPECT_FALSE(promptFor(withStatus(Status::waiting)).stopWithheldReason());
    const auto service =
        promptFor(withStatus(Status::busy), ExternalSession::Match::sameConversation,
                  ExternalSession::Holder::codexService, std::nullopt,
                  {Action::resumeAfterCodex(), Action::cancel()});
    // The service's reason wins over the mid-turn one, although the record is busy.
    EXPECT_EQ(service.stopWithheldReason(),
              "Stopping it isn't offered: the service runs your other Codex sessions too.");
    EXPECT_NE(service.message().find("Close it in the other Codex, then press R."),
              std::string::npos);
    const auto thread = promptFor(withStatus(Status::busy), ExternalSession::Match::sameThread);
    EXPECT_NE(thread.message().find("two agents on the same thread."), std::string::npos);
}

// A proof ties a process to its start time, since a process id alone can be reused by the system
// for another program.
TEST(ExternalSessionPrompt, ProofNamesOnlyThePrincipalWithAKnownStart) {
    auto record = withStatus(Status::idle);
    const Date started = now - std::chrono::hours(2);
    record.processStartedAt = started;
    const auto here = promptFor(record);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(here.proof(ProcessRef::local(4242)),
              (ExternalSessionPrompt::Stoppable{ProcessRef::local(4242), started, std::nullopt}));
    EXPECT_FALSE(here.proof(ProcessRef::local(4243)));
    // The same number on another computer is another process.
    EXPECT_FALSE(here.proof(ProcessRef::remote(there, 4242)));

    // The earlier prompt holds its own copy, so only the one built next carries these ticks.
    record.processStartTicks = 77;
    const auto onComputer = promptFor(record, ExternalSession::Match::sameConversation,
                                      ExternalSession::Holder::agent, there);
    EXPECT_FALSE(onComputer.proof(ProcessRef::local(4242)));
    EXPECT_EQ(onComputer.proof(ProcessRef::remote(there, 4242))->startTicks, 77u);

    // The id matches, but with no start time recorded there is nothing to prove.
    EXPECT_FALSE(promptFor(withStatus(Status::idle)).proof(ProcessRef::local(4242)));
}

TEST(ExternalSessionPrompt, ActionIdentitiesAndLabels) {
    const ExternalSessionPrompt::Stoppable one{ProcessRef::remote(there, 5), now, 9};
    const ExternalSessionPrompt::Stoppable two{ProcessRef::local(6), now, std::nullopt};
    const auto web = Url::parse("https://example.test/code/session_x");
    // Stops here if the address did not parse, since the cases below dereference it.
    ASSERT_TRUE(web);
    struct Case {
        Action action;
        std::string id;
        std::string title;
    };
    // A remote process is written as its id, an at sign and the machine, a local one as its id
    // alone; several are joined by commas in the order given. The web action's identity keeps the
    // whole address, its title only the host.
    const std::vector<Case> cases{
        {Action::openHere("w:@1.%2", ProcessRef::remote(there, 5)), "here:5@ba7816bf8f01:w:@1.%2",
         "Open Here"},
        {Action::openOnWeb(*web), "web:https://example.test/code/session_x",
         "Open on example.test"},
        {Action::stopAndResume({one}), "stop:5@ba7816bf8f01", "Stop It and Resume Here\u2026"},
        {Action::stopAndResume({one, two}), "stop:5@ba7816bf8f01,6",
         "Stop Them and Resume Here\u2026"},
        {Action::resumeAfterCodex(), "resume", "Resume Here"},
        {Action::startSecondAgent(), "second", "Start a Second Agent\u2026"},
        {Action::cancel(), "cancel", "Cancel"},
    };
    for (const auto &test : cases) {
        EXPECT_EQ(test.action.id(), test.id);
        EXPECT_EQ(test.action.title(), test.title);
    }
}

TEST(UnansweredMachinePrompt, ShowsTheTrimmedReasonOnly) {
    UnansweredMachinePrompt prompt{
        summaryOf(
            SessionKey::session(ProviderID::codex, ProviderSessionID("abc")).qualified(there)),
        std::nullopt, "studio", "  no answer within 10 s \n", false};
    EXPECT_EQ(prompt.title(), "Corvane can't tell whether this is running on studio");
    EXPECT_EQ(prompt.message(),
              "studio didn't answer just now (no answer within 10 s), so Corvane can't check "
              "whether this conversation is already running there.\n\n"
              "Starting it again while it runs would put two agents in one conversation.");
    // A reason of white space alone trims to nothing, so the parentheses go with it: the text
    // expected below has a comma straight after "read".
    prompt.reason = " \n\t";
    prompt.answeredInPart = true;
    // Searching backwards from position 0 can match only at the start, so this checks a prefix.
    EXPECT_EQ(prompt.message().rfind("studio answered, but not all of what runs there could be "
                                     "read, so Corvane can't check",
                                     0),
              0u);
    EXPECT_EQ(prompt.actions(), (std::vector<UnansweredMachinePrompt::Action>{
                                    UnansweredMachinePrompt::Action::tryAgain,
                                    UnansweredMachinePrompt::Action::cancel}));
    EXPECT_EQ(UnansweredMachinePrompt::title(UnansweredMachinePrompt::Action::tryAgain),
              "Try Again");
}

} // namespace
} // namespace corvane::core::testing
