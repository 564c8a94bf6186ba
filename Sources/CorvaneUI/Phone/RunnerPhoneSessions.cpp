/*
 * Adapts the parts of the session runner to the single port that the phone console talks to. Calls
 * go straight to the part that answers them, most of them to the console side, and the adapter
 * keeps no state beyond its references to those parts. Asynchronous calls hand back the part's own
 * task, so waiting, results and failures are those of the part.
 */
#include "CorvaneUI/Phone/RunnerPhoneSessions.h"

#include "CorvaneUI/Runner/ConsoleRuns.h"
#include "CorvaneUI/Runner/ElsewhereSessions.h"
#include "CorvaneUI/Runner/RunHosting.h"
#include "CorvaneUI/Runner/RunResuming.h"
#include "CorvaneUI/Runner/RunSurvey.h"

namespace corvane::ui {

namespace {

// Forwards every requirement to the member of the same name of one of the runner's parts.
class RunnerPhoneSessions final : public PhoneConsoleSessions {
public:
    // Copying the parts copies references, not the objects behind them. All the parts must
    // therefore outlive this object and any task it has handed out.
    explicit RunnerPhoneSessions(RunnerPhoneParts parts) : parts_(parts) {}

    std::vector<ConsoleRunningSession> runningClaudeSessions() const override {
        return parts_.console.runningClaudeSessions();
    }
    std::optional<ConsoleRunningSession>
    runningSession(const SessionSummary &summary) const override {
        return parts_.console.runningSession(summary);
    }
    bool isRunningElsewhere(const SessionSummary &summary) const override {
        return parts_.elsewhere.isRunningElsewhere(summary);
    }
    // The one call that is more than a plain forward: the summary is first made into an action
    // target through the lookup, and the optional second argument is left empty.
    QCoro::Task<ResumeOutcome> resumeIfClear(SessionSummary summary) override {
        return parts_.resuming.resumeIfClear(ActionTarget::of(summary, &parts_.lookup),
                                             std::nullopt);
    }
    std::optional<ConsoleRunningSession> session(const SessionKey &launchedAs) const override {
        return parts_.console.session(launchedAs);
    }
    QCoro::Task<> refreshSurvey() override { return parts_.survey.refresh(); }
    QCoro::Task<StartOutcome> startReporting(std::filesystem::path folder,
                                             ProviderInstance instance,
                                             std::vector<UserProjectID> userProjects) override {
        // This function is no coroutine, so its parameters end when it returns, which can be
        // before the task is done. They are moved on instead of being passed as references to
        // them.
        return parts_.console.startReporting(std::move(folder), std::move(instance),
                                             std::move(userProjects));
    }
    QCoro::Task<std::optional<std::string>> screen(SessionKey key) override {
        return parts_.console.screen(std::move(key));
    }
    QCoro::Task<bool> press(std::vector<core::TerminalKey> keys, SessionKey key) override {
        return parts_.console.press(std::move(keys), std::move(key));
    }
    QCoro::Task<bool> submit(std::string text, SessionKey key) override {
        return parts_.console.submit(std::move(text), std::move(key));
    }
    QCoro::Task<> abandonLaunch(SessionKey key) override {
        return parts_.console.abandonLaunch(std::move(key));
    }
    std::optional<ConsoleLiveState> consoleState(const ExecutionID &execution) const override {
        return parts_.console.consoleState(execution);
    }
    std::optional<ProviderAvailability> claudeAvailability() const override {
        return parts_.console.claudeAvailability();
    }
    std::optional<std::string> hostingNotice() const override {
        return parts_.hosting.hostingNotice();
    }

private:
    RunnerPhoneParts parts_;
};

} // namespace

// The caller owns the returned port but not the parts behind it, and has to destroy the port
// before them.
std::unique_ptr<PhoneConsoleSessions> phoneSessions(RunnerPhoneParts parts) {
    return std::make_unique<RunnerPhoneSessions>(parts);
}

} // namespace corvane::ui
