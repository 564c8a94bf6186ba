#include "CorvaneUI/Phone/RunnerPhoneSessions.h"

#include "CorvaneUI/Runner/ConsoleRuns.h"
#include "CorvaneUI/Runner/ElsewhereSessions.h"
#include "CorvaneUI/Runner/RunHosting.h"
#include "CorvaneUI/Runner/RunSurvey.h"
#include "CorvaneUI/Runner/SessionRunner.h"

namespace corvane::ui {

namespace {

// Forwards every requirement to the member of the same name of the runner or its console side.
class RunnerPhoneSessions final : public PhoneConsoleSessions {
public:
    explicit RunnerPhoneSessions(SessionRunner &runner) : runner_(runner) {}

    std::vector<ConsoleRunningSession> runningClaudeSessions() const override {
        return runner_.console().runningClaudeSessions();
    }
    std::optional<ConsoleRunningSession>
    runningSession(const SessionSummary &summary) const override {
        return runner_.console().runningSession(summary);
    }
    bool isRunningElsewhere(const SessionSummary &summary) const override {
        return runner_.elsewhere().isRunningElsewhere(summary);
    }
    QCoro::Task<ResumeOutcome> resumeIfClear(SessionSummary summary) override {
        return runner_.console().resumeIfClear(std::move(summary));
    }
    std::optional<ConsoleRunningSession> session(const SessionKey &launchedAs) const override {
        return runner_.console().session(launchedAs);
    }
    QCoro::Task<> refreshSurvey() override { return runner_.survey().refresh(); }
    QCoro::Task<StartOutcome> startReporting(std::filesystem::path folder,
                                             ProviderInstance instance,
                                             std::vector<UserProjectID> userProjects) override {
        return runner_.console().startReporting(std::move(folder), std::move(instance),
                                                std::move(userProjects));
    }
    QCoro::Task<std::optional<std::string>> screen(SessionKey key) override {
        return runner_.console().screen(std::move(key));
    }
    QCoro::Task<bool> press(std::vector<core::TerminalKey> keys, SessionKey key) override {
        return runner_.console().press(std::move(keys), std::move(key));
    }
    QCoro::Task<bool> submit(std::string text, SessionKey key) override {
        return runner_.console().submit(std::move(text), std::move(key));
    }
    QCoro::Task<> abandonLaunch(SessionKey key) override {
        return runner_.console().abandonLaunch(std::move(key));
    }
    std::optional<ConsoleLiveState> consoleState(const ExecutionID &execution) const override {
        return runner_.console().consoleState(execution);
    }
    std::optional<ProviderAvailability> claudeAvailability() const override {
        return runner_.console().claudeAvailability();
    }
    std::optional<std::string> hostingNotice() const override {
        return runner_.hosting().hostingNotice();
    }

private:
    SessionRunner &runner_;
};

} // namespace

std::unique_ptr<PhoneConsoleSessions> phoneSessions(SessionRunner &runner) {
    return std::make_unique<RunnerPhoneSessions>(runner);
}

} // namespace corvane::ui
