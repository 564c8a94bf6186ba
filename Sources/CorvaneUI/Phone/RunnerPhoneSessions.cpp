#include "CorvaneUI/Phone/RunnerPhoneSessions.h"

#include "CorvaneUI/Runner/SessionRunner.h"

namespace corvane::ui {

namespace {

// Forwards every requirement to the runner's member of the same name.
class RunnerPhoneSessions final : public PhoneConsoleSessions {
public:
    explicit RunnerPhoneSessions(SessionRunner &runner) : runner_(runner) {}

    std::vector<ConsoleRunningSession> runningClaudeSessions() const override {
        return runner_.runningClaudeSessions();
    }
    std::optional<ConsoleRunningSession>
    runningSession(const SessionSummary &summary) const override {
        return runner_.runningSession(summary);
    }
    bool isRunningElsewhere(const SessionSummary &summary) const override {
        return runner_.isRunningElsewhere(summary);
    }
    QCoro::Task<ResumeOutcome> resumeIfClear(SessionSummary summary) override {
        return runner_.resumeIfClear(std::move(summary));
    }
    std::optional<ConsoleRunningSession> session(const SessionKey &launchedAs) const override {
        return runner_.session(launchedAs);
    }
    QCoro::Task<> refreshSurvey() override { return runner_.refreshSurvey(); }
    QCoro::Task<StartOutcome> startReporting(std::filesystem::path folder,
                                             ProviderInstance instance,
                                             std::vector<UserProjectID> userProjects) override {
        return runner_.startReporting(std::move(folder), std::move(instance),
                                      std::move(userProjects));
    }
    QCoro::Task<std::optional<std::string>> screen(SessionKey key) override {
        return runner_.screen(std::move(key));
    }
    QCoro::Task<bool> press(std::vector<core::TerminalKey> keys, SessionKey key) override {
        return runner_.press(std::move(keys), std::move(key));
    }
    QCoro::Task<bool> submit(std::string text, SessionKey key) override {
        return runner_.submit(std::move(text), std::move(key));
    }
    QCoro::Task<> abandonLaunch(SessionKey key) override {
        return runner_.abandonLaunch(std::move(key));
    }
    std::optional<ConsoleLiveState> consoleState(const ExecutionID &execution) const override {
        return runner_.consoleState(execution);
    }
    std::optional<ProviderAvailability> claudeAvailability() const override {
        return runner_.claudeAvailability();
    }
    std::optional<std::string> hostingNotice() const override { return runner_.hostingNotice(); }

private:
    SessionRunner &runner_;
};

} // namespace

std::unique_ptr<PhoneConsoleSessions> phoneSessions(SessionRunner &runner) {
    return std::make_unique<RunnerPhoneSessions>(runner);
}

} // namespace corvane::ui
