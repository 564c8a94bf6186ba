/*
 * Checks what a person is asked when a conversation already runs elsewhere, at two levels. The
 * first tests hand made-up prompts to present and message and compare titles, texts and buttons as
 * plain values, with no window. The later ones let a resume in the window model meet a session
 * held by another process, follow the prompt into a real QMessageBox, and go back to the model
 * through a key press or a click. There the event loop has to be drained after a change before the
 * box is looked up again.
 */
#include "WindowModel/ActionsFixture.h"

#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Views/Window/ExternalSessionDialog.h"
#include "CorvaneUI/WindowModel/SessionResuming.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using core::ExternalSessionPrompt;
using core::UnansweredMachinePrompt;
using Action = ExternalSessionPrompt::Action;
using Button = ExternalSessionDialog::Button;
using ButtonRole = Button::Role;

// Only the holder, the actions and the machine name vary; the rest is fixed, so a difference
// between two presentations comes from those three. Leaving the machine name out stands for this
// computer.
ExternalSessionPrompt prompt(ExternalSession::Holder holder, std::vector<Action> actions,
                             std::optional<std::string> machineName = std::nullopt) {
    return ExternalSessionPrompt{testing::summary("claude:a"),
                                 std::nullopt,
                                 ExternalSession{{std::nullopt, ProviderID::claudeCode},
                                                 ExternalSession::Match::sameConversation,
                                                 testing::liveRecord(42, 7),
                                                 holder},
                                 0,
                                 std::move(actions),
                                 std::nullopt,
                                 testing::at(2),
                                 std::move(machineName)};
}

// Flattens the buttons to pairs, so that one comparison covers label, role and order together. The
// labels are copied, so the result outlives a temporary presentation.
std::vector<std::pair<std::string, ButtonRole>>
labels(const ExternalSessionDialog::Presentation &p) {
    std::vector<std::pair<std::string, ButtonRole>> list;
    for (const Button &button : p.buttons)
        list.emplace_back(button.label, button.role);
    return list;
}

// The first has the same 42 and 7 as the live record in prompt(). The second differs in both
// numbers, so the pair counts as two processes.
const ExternalSessionPrompt::Stoppable one{ProcessRef::local(42), testing::at(1), 7};
const ExternalSessionPrompt::Stoppable two{ProcessRef::local(43), testing::at(1), 8};

TEST(ExternalSessionDialog, ButtonsFollowThePromptsActionsInOrder) {
    const auto shown = ExternalSessionDialog::present(
        prompt(ExternalSession::Holder::agent,
               {Action::openHere("cv:1.0", ProcessRef::local(42)),
                Action::openOnWeb(*Url::parse("https://agent.example/c/1")),
                Action::stopAndResume({one}), Action::startSecondAgent(), Action::cancel()}));
    EXPECT_EQ(labels(shown), (std::vector<std::pair<std::string, ButtonRole>>{
                                 {"Open Here", ButtonRole::plain},
                                 {"Open on agent.example", ButtonRole::plain},
                                 {"Stop It and Resume Here\u2026", ButtonRole::destructive},
                                 {"Start a Second Agent\u2026", ButtonRole::plain},
                                 {"Cancel", ButtonRole::cancel}}));
    // Two processes to stop turn "It" into "Them"; the role stays destructive.
    EXPECT_EQ(labels(ExternalSessionDialog::present(
                  prompt(ExternalSession::Holder::agent, {Action::stopAndResume({one, two})})))[0],
              (std::pair<std::string, ButtonRole>("Stop Them and Resume Here\u2026",
                                                  ButtonRole::destructive)));
}

TEST(ExternalSessionDialog, TitlesAndMessagesComeFromThePrompt) {
    const auto here = prompt(ExternalSession::Holder::agent, {Action::cancel()});
    const auto there = prompt(ExternalSession::Holder::agent, {Action::cancel()}, "builder");
    EXPECT_EQ(ExternalSessionDialog::present(here).title, "This conversation is already running");
    EXPECT_EQ(ExternalSessionDialog::present(there).title,
              "This conversation is already running on builder");
    EXPECT_EQ(ExternalSessionDialog::message(here), here.message()) << "nothing withheld";

    // The service holds other sessions too: why stopping is not offered follows the message.
    const auto service = prompt(ExternalSession::Holder::codexService, {Action::cancel()});
    // Has to hold before the next check, which dereferences the reason.
    ASSERT_TRUE(service.stopWithheldReason());
    EXPECT_EQ(ExternalSessionDialog::message(service),
              service.message() + "\n\n" + *service.stopWithheldReason());

    // The type is spelled out because present also takes an optional UnansweredMachinePrompt, and
    // a bare nullopt would not say which of the two is meant.
    const ExternalSessionDialog::Presentation none =
        ExternalSessionDialog::present(std::optional<ExternalSessionPrompt>());
    EXPECT_EQ(none.title, "");
    EXPECT_FALSE(none.message);
    EXPECT_TRUE(none.buttons.empty());
}

TEST(ExternalSessionDialog, TheUnansweredComputerOffersTryAgainThenCancel) {
    // A case holds the reason, whether the answer came only in part, and the first paragraph
    // expected. A reason of nothing but white space, " \n ", drops the parentheses altogether
    // instead of leaving them empty.
    const std::vector<std::tuple<std::string, bool, std::string>> cases{
        {"timed out", false,
         "builder didn't answer just now (timed out), so Corvane can't check whether this "
         "conversation is already running there."},
        {" \n ", false,
         "builder didn't answer just now, so Corvane can't check whether this conversation is "
         "already running there."},
        {"", true,
         "builder answered, but not all of what runs there could be read, so Corvane can't "
         "check whether this conversation is already running there."},
    };
    for (const auto &[reason, inPart, first] : cases) {
        const auto shown = ExternalSessionDialog::present(std::optional(UnansweredMachinePrompt{
            testing::summary("claude:a"), std::nullopt, "builder", reason, inPart}));
        EXPECT_EQ(shown.title, "Corvane can't tell whether this is running on builder");
        // The warning in the second paragraph is the same whatever the reason was.
        EXPECT_EQ(shown.message, first + "\n\nStarting it again while it runs would put two "
                                         "agents in one conversation.");
        EXPECT_EQ(labels(shown),
                  (std::vector<std::pair<std::string, ButtonRole>>{
                      {"Try Again", ButtonRole::plain}, {"Cancel", ButtonRole::cancel}}));
    }
}

TEST(ExternalSessionDialog, PresenceReadsTheValueAndOnlyClearsIt) {
    std::optional<int> value = 3;
    // Both lambdas hold the variable by reference, so get() sees its present state and not the 3
    // it started with.
    const PresenceBinding shown =
        presenceBinding<int>([&] { return value; }, [&](std::optional<int> v) { value = v; });
    EXPECT_TRUE(shown.get());
    // A bare true carries no number to store, so the 3 has to survive it; false empties the
    // optional.
    shown.set(true);
    EXPECT_EQ(value, 3) << "writing true changes nothing";
    shown.set(false);
    EXPECT_FALSE(value);
    EXPECT_FALSE(shown.get());
}

// A conversation another process on this computer holds.
ExternalSessionSurvey heldByAnotherProcess() {
    ExternalSessionSurvey survey;
    survey.matches = {ExternalSession{{std::nullopt, ProviderID::claudeCode},
                                      ExternalSession::Match::sameConversation,
                                      testing::liveRecord(42, 7),
                                      ExternalSession::Holder::agent}};
    survey.takenAt = testing::at(2);
    return survey;
}

// The order of the members matters: dialogs is built from host and app, so it comes after them,
// and it is destroyed before the host it points to.
struct Dialogs : testing::ActionsFixture {
    QWidget host;
    AppModel &app = window();
    ExternalSessionDialogs dialogs{&host, app.resuming(), {}};

    Dialogs() {
        runner.runner->installations().setAvailability(
            {{ProviderInstance::local(ProviderID::claudeCode),
              ProviderAvailability::installed("/bin/agent", "2.1.0",
                                              ProviderCapabilities::resume())}});
        host.show();
    }
    // The survey is queued before resuming, which is what runs into it. One call queues one
    // survey, so a test can ask again after the first question is gone.
    void ask() {
        runner.launcher->elsewhere.push_back(heldByAnotherProcess());
        app.resuming().resume(testing::summary("claude:a"), std::nullopt);
        settle();
        EventLoop::drain();
    }
    // The label has to match exactly, ellipsis included. Null when no button has it, so callers
    // assert before they use the result.
    QAbstractButton *button(QMessageBox *box, const std::string &label) {
        for (QAbstractButton *candidate : box->buttons())
            if (candidate->text().toStdString() == label)
                return candidate;
        return nullptr;
    }
};

TEST(ExternalSessionDialogs, TheQuestionShowsWhileThePromptIsSetAndCancelIsItsDefault) {
    Dialogs f;
    EXPECT_FALSE(f.dialogs.externalBox());
    f.ask();
    ASSERT_TRUE(f.app.resuming().externalPrompt());
    QMessageBox *box = f.dialogs.externalBox();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text().toStdString(), "This conversation is already running");
    ASSERT_TRUE(f.button(box, "Cancel"));
    // defaultButton() returns a QPushButton, so it is cast to the base class to compare with what
    // button() returns.
    EXPECT_EQ(static_cast<QAbstractButton *>(box->defaultButton()), f.button(box, "Cancel"))
        << "Return chooses Cancel";

    // Escape clears the prompt just as Cancel does, and nothing is resumed.
    QTest::keyClick(box, Qt::Key_Escape);
    EventLoop::drain();
    EXPECT_FALSE(f.app.resuming().externalPrompt());
    EXPECT_FALSE(f.dialogs.externalBox());
    // Gives a resume started by mistake the time to reach the log before its absence is checked.
    f.settle();
    EXPECT_FALSE(f.runner.launcher->log.has("resume claude:a defer"));

    // The model clearing the prompt takes the question away.
    f.ask();
    ASSERT_TRUE(f.dialogs.externalBox());
    f.app.resuming().dismissExternalPrompt();
    EventLoop::drain();
    EXPECT_FALSE(f.dialogs.externalBox());
}

TEST(ExternalSessionDialogs, AChoiceBecomesTheWindowModelsCall) {
    Dialogs f;
    f.ask();
    QMessageBox *box = f.dialogs.externalBox();
    ASSERT_TRUE(box);
    QAbstractButton *stop = f.button(box, "Stop It and Resume Here\u2026");
    ASSERT_TRUE(stop);
    // Queued before the click, so that a launch is ready when the resume asks for one.
    f.runner.launcher->launches.push_back(f.runner.launchOf(2, "claude:a"));
    stop->click();
    EventLoop::drain();
    // Checked before settle(): the box doesn't wait for the stopping and resuming to finish.
    EXPECT_FALSE(f.dialogs.externalBox()) << "the question goes at once";
    f.settle();
    // The process is stopped first, then the conversation is resumed here.
    EXPECT_TRUE(f.runner.launcher->log.has("resume claude:a claim"));
}

} // namespace
} // namespace corvane::ui
