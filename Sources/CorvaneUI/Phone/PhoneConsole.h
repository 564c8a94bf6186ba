#pragma once

#include "CorvaneCore/Console/ConsoleListener.h"
#include "CorvaneCore/Console/StartupQuestionPresser.h"
#include "CorvaneCore/Console/StartupQuestionScreen.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Phone/PhoneConsoleProcess.h"
#include "CorvaneUI/Phone/PhoneConsoleRecords.h"
#include "CorvaneUI/Phone/PhoneConsoleSessions.h"
#include "CorvaneUI/Phone/PhoneConsoleStatus.h"
#include "CorvaneUI/Phone/PhoneInterpreter.h"
#include "CorvaneUI/Runner/RunnerPorts.h"

#include "model/Date.h"
#include "model/ExitStatus.h"

#include <QCoro/QCoroTask>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The interpreter's header declares the stores, folders and models both take.
namespace corvane::ui {

class DefaultsStore;

// The console session that the phone talks to. Every prompt relayed from the phone is answered
// by its interpreter (PhoneInterpreter), which it owns; the lines the interpreter notes go to
// the console's log.
//
// It keeps that console session running: `start` opens the console socket, takes
// back a console an earlier run left in tmux or launches one with a fresh token, watches its
// start-up until Remote Control is up, checks it every 2 s, and after a failed start launches
// it again after 5, 30 and 300 s, giving up at the fourth failure within ten minutes. Every wait
// is on the injected clock and sleeper. Main thread only.
class PhoneConsole : public ObservableObject {
    Q_OBJECT
public:
    // What the interpreter is given, and the console's own; the interpreter's `note` is the
    // console's, which sets it.
    struct Services : PhoneInterpreter::Services {
        // Where the log is kept; none keeps it in memory only.
        DefaultsStore *defaults = nullptr;

        // The console's own agent process; without it the console is never started. Shared
        // with the calls still running on the pool when the console goes.
        std::shared_ptr<PhoneConsoleProcess> process;
        // The console socket's listener; without it no prompt reaches the console.
        std::shared_ptr<core::ConsoleListener> listener;
        // The hook helper that the console's prompt hook runs; absent when the application has
        // none.
        std::optional<std::filesystem::path> helper;
        std::filesystem::path socket;
        // The console folder, which holds "state.json".
        std::filesystem::path folder;
        std::string computerName = "this computer";
        // The application's version and build number joined by a blank, when known.
        std::optional<std::string> build;
        // Whether `start` runs the 2 s check.
        bool ticks = true;
    };

    // The console process being run.
    struct Current {
        ExecutionID execution;
        // The launch resumed the saved conversation.
        bool resumed = false;
        // The runner has seen the console's Remote Control bridge.
        bool isUp = false;
        // The build for which the conversation was given its instructions.
        std::optional<std::string> promptBuild;
        // While a clear is pending: the conversation it was on when the clear was typed.
        std::optional<ProviderSessionID> clearedFrom;
        std::optional<std::string> helper;
        std::optional<Date> upAt;
        bool restartWhenIdle = false;
        bool wantsClear = false;
        std::optional<Date> clearTypedAt;
        int clearTries = 0;
        bool operator==(const Current &) const = default;
    };

    // The answer given on this computer to the console's own start-up question.
    struct OwnAnswer {
        enum class Kind { choose, tick, rejectAll };
        Kind kind = Kind::rejectAll;
        // choose: the option's label; tick: the labels of the boxes that end ticked.
        std::set<std::string> labels;

        static OwnAnswer choose(std::string label) { return {Kind::choose, {std::move(label)}}; }
        static OwnAnswer tick(std::set<std::string> labels) {
            return {Kind::tick, std::move(labels)};
        }
        static OwnAnswer rejectAll() { return {Kind::rejectAll, {}}; }
        bool operator==(const OwnAnswer &) const = default;
    };

    using LogEntry = PhoneConsoleLog::Entry;

    // Where the started-anew flag is kept.
    static constexpr std::string_view startedAnewKey = "PhoneConsole.StartedAnew";

    explicit PhoneConsole(Services services, QObject *parent = nullptr);
    ~PhoneConsole() override;

    // Answers the console listener's requests one at a time, in arrival order, until their feed
    // ends or the console goes; a request left unanswered the listener answers by itself.
    void serve(Feed<core::ConsoleListener::Request> requests);
    // The whole answer to one relayed prompt.
    QCoro::Task<std::string> respond(std::string prompt);

    // The console's status as the user sees it.
    const PhoneConsoleStatus &status() const {
        return track(status_, &PhoneConsole::statusChanged);
    }
    // Each change is logged, so that a console that did not start can be told apart later.
    void setStatus(PhoneConsoleStatus status);

    // The console's own start-up question, waiting for an answer on this computer.
    const std::optional<core::StartupMenu> &ownQuestion() const {
        return track(ownQuestion_, &PhoneConsole::ownQuestionChanged);
    }
    // The console's screen, while a start it watches has not come up within a minute.
    const std::optional<std::string> &startupScreen() const {
        return track(startupScreen_, &PhoneConsole::startupScreenChanged);
    }
    // The console had to begin a new conversation, until the user dismisses the notice.
    bool startedAnew() const { return track(startedAnew_, &PhoneConsole::startedAnewChanged); }

    // The console's log, newest first.
    const std::vector<LogEntry> &log() const { return track(log_, &PhoneConsole::logChanged); }
    // Adds a line to the log and stores the log.
    void note(std::string line);

    // While a prompt is being answered.
    bool isAnswering() const { return interpreter_->isAnswering(); }
    // The prompts answered since the console's conversation was last cleared.
    int commandsSinceClear() const { return interpreter_->commandsSinceClear(); }

    // --- Keeping the console session running ---

    // Runs once: installs the setting's callback, follows the process events, opens the socket
    // and serves its requests, starts the tick and takes back (or launches) the console.
    QCoro::Task<> start(std::vector<core::HostedSurvey::Adoption> adoptions);
    // The setting changed.
    void switched(bool on);
    // The user's retry after the console gave up.
    void tryAgain();
    void dismissStartedAnew();
    // Presses the answer given on this computer into the console, in the background.
    void answerOwnQuestion(OwnAnswer answer);

    // The 2 s check of the running console.
    QCoro::Task<> tick();
    // The runner has seen the console's Remote Control bridge.
    QCoro::Task<> cameUp(ExecutionID execution);
    // Writes the console's conversation to "state.json" when it changed.
    void saveState(ExecutionID execution);
    QCoro::Task<> stopConsole(ExecutionID execution);
    // The console process ended; its end counts as a failed start unless it was stopped.
    void ended(ExecutionID execution, std::optional<ExitStatus> exit);
    void failed(std::string reason);

    const std::optional<Current> &current() const { return current_; }
    bool isLaunching() const { return isLaunching_; }
    const std::vector<ExecutionID> &leftRunning() const { return leftRunning_; }
    const PhoneConsoleRetries &retries() const { return retries_; }
    bool startsAnewNext() const { return startAnewNext_; }
Q_SIGNALS:
    void logChanged();
    void statusChanged();
    void ownQuestionChanged();
    void startupScreenChanged();
    void startedAnewChanged();

private:
    // The live consoles of this computer among the adoptions, newest first.
    static std::vector<Execution> consoles(const std::vector<core::HostedSurvey::Adoption> &found);
    QCoro::Task<> takeBack(std::vector<core::HostedSurvey::Adoption> adoptions);
    // Whether the execution is still the current console and alive; ends it when it is gone.
    QCoro::Task<bool> isStillCurrent(ExecutionID execution);
    QCoro::Task<> launch();
    // The steps of `launch`: why no console can start at all now (the socket, the tmux, the
    // helper), the conversation the next console resumes, the status of a launch that made
    // nothing, and the console a launch made becoming the current one.
    std::optional<std::string> cannotLaunchReason() const;
    std::optional<ProviderSessionID> conversationToResume();
    void launchMadeNothing(const std::optional<CorvaneError> &refusal,
                           const std::optional<std::string> &otherFailure);
    ExecutionID becomeCurrent(const core::ConsoleLauncher::Launch &made, bool resumed);
    void watchStartup(ExecutionID execution);
    // Hangs up, then kills, each console left behind; true when none of them still lives.
    QCoro::Task<bool> stopAll(std::vector<ExecutionID> executions);
    QCoro::Task<> clear(ExecutionID execution);

    Date now() const;
    QCoro::Task<> answerRequests(std::shared_ptr<AsyncQueue<core::ConsoleListener::Request>> queue,
                                 Token life);
    QCoro::Task<bool> pause(Duration duration, Token token);

    // A blocking call of the process port, made off the main thread.
    template <class F>
    auto onPort(F f) -> QCoro::Task<std::invoke_result_t<F, PhoneConsoleProcess &>> {
        std::shared_ptr<PhoneConsoleProcess> process = services_.process;
        auto job = [process, f] { return f(*process); };
        co_return co_await offMain(*services_.background, job);
    }
    QCoro::Task<> followEvents(std::shared_ptr<AsyncQueue<core::ExecutionEvent>> queue, Token life);
    QCoro::Task<> runTicks(Token token);
    QCoro::Task<> watch(ExecutionID execution, Token token);
    QCoro::Task<> restartAfter(std::chrono::seconds delay, Token token);
    // A console that ended by itself failed: with what it last said on its screen, read before
    // the execution is discarded.
    QCoro::Task<> failedSaying(ExecutionID execution, std::optional<ExitStatus> exit);
    QCoro::Task<> pressOwnAnswer(ExecutionID execution, OwnAnswer answer, core::StartupMenu menu);
    QCoro::Task<core::StartupQuestionPresser::Outcome>
    pressAnswer(ExecutionID execution, OwnAnswer answer, core::StartupMenu menu);
    QCoro::Task<bool> waitForEnd(ExecutionID execution, int looks);
    QCoro::Task<> authorize(ExecutionID execution, std::string token);
    QCoro::Task<> revoke();
    QCoro::Task<> switchedOff(ExecutionID execution);
    void setOwnQuestion(std::optional<core::StartupMenu> menu);
    void setStartupScreen(std::optional<std::string> screen);
    void setStartedAnew(bool value);

    struct StateWrites;

    Services services_;
    std::shared_ptr<void> requests_;
    TaskSlot lifeSlot_;
    Token life_;

    std::vector<LogEntry> log_;
    PhoneConsoleStatus status_;

    std::optional<core::StartupMenu> ownQuestion_;
    std::optional<std::string> startupScreen_;
    bool startedAnew_ = false;
    std::string name_;
    std::optional<Current> current_;
    std::vector<ExecutionID> leftRunning_;
    bool isLaunching_ = false;
    std::optional<std::string> socketFailure_;
    std::optional<PhoneConsoleState> savedState_;
    PhoneConsoleRetries retries_;
    bool startAnewNext_ = false;
    bool hasStarted_ = false;
    Date startedAt_;
    bool isStopping_ = false;
    bool isPressingOwnAnswer_ = false;
    int ownAnswers_ = 0;
    std::optional<Date> waitingSince_;
    std::shared_ptr<void> events_;
    TaskSlot restartSlot_;
    TaskSlot startupSlot_;
    TaskSlot tickSlot_;
    std::shared_ptr<StateWrites> stateWrites_;
    // Last, so that it goes first, while the log it writes to is still there.
    std::unique_ptr<PhoneInterpreter> interpreter_;
};

} // namespace corvane::ui
