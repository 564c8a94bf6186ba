#pragma once

#include "CorvaneUI/Kit/ObservableObject.h"

#include "CorvaneCore/RunningElsewherePrompt.h"

#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvane::ui {

class AgentInstallations;
class ElsewhereSessions;
class RunLookup;
class RunResuming;
class RunStopping;
class TabOpening;

// Resuming a session after checking that no process elsewhere holds its conversation, and the
// answers to the two prompts that check can bring up: the conversation runs elsewhere, or the
// computer that holds it did not answer.
class SessionResuming : public ObservableObject {
    Q_OBJECT
public:
    // The runner's parts that resume: its resuming, the runs, the check against the sessions
    // elsewhere, the stopping that lets a superseded run go, and the installations whose usage
    // counts remote openings. Absent in reduced set-ups without a runner, where nothing resumes.
    struct Services {
        RunResuming *resuming = nullptr;
        const RunLookup *lookup = nullptr;
        ElsewhereSessions *elsewhere = nullptr;
        RunStopping *stopping = nullptr;
        const AgentInstallations *installations = nullptr;
    };

    using KeySet = std::unordered_set<SessionKey>;

    SessionResuming(Services services, TabOpening &opening);

    // Sessions whose resume is under way; the workspace shows them as starting.
    const KeySet &resumeRequested() const {
        return track(resumeRequested_, &SessionResuming::resumeRequestedChanged);
    }
    // Sessions being restarted; kept by the restart.
    const KeySet &restarting() const {
        return track(restarting_, &SessionResuming::restartingChanged);
    }
    void setRestarting(KeySet keys);
    bool isStarting(const SessionKey &key) const;

    const std::optional<core::ExternalSessionPrompt> &externalPrompt() const {
        return track(externalPrompt_, &SessionResuming::externalPromptChanged);
    }
    const std::optional<core::UnansweredMachinePrompt> &unansweredMachinePrompt() const {
        return track(unansweredMachinePrompt_, &SessionResuming::unansweredMachinePromptChanged);
    }

    // Resumes in the folder given, else in the session's own.
    void resume(const SessionSummary &session, std::optional<std::filesystem::path> folder);
    // The check, its prompts, the resume and the opening; a superseded ended run is let go.
    QCoro::Task<> resumeAskingFirst(SessionSummary session,
                                    std::optional<std::filesystem::path> folder,
                                    std::optional<SessionKey> superseding);

    void openExternalHere(const core::ExternalSessionPrompt &prompt, std::string tmuxTarget,
                          ProcessRef process);
    void stopExternalAndResume(const core::ExternalSessionPrompt &prompt,
                               std::vector<core::ExternalSessionPrompt::Stoppable> stopping);
    void resumeAfterCodex(const core::ExternalSessionPrompt &prompt);
    void resumeAlongsideExternal(const core::ExternalSessionPrompt &prompt);
    void dismissExternalPrompt();
    void askMachineAgain(const core::UnansweredMachinePrompt &prompt);
    void dismissUnansweredMachinePrompt();

Q_SIGNALS:
    void resumeRequestedChanged();
    void restartingChanged();
    void externalPromptChanged();
    void unansweredMachinePromptChanged();

private:
    enum class Answer { openHere, takeOver, afterCodex, alongside, askAgain };

    bool hasRunner() const;
    void mark(const SessionKey &key);
    void unmark(const SessionKey &key);
    void setExternalPrompt(std::optional<core::ExternalSessionPrompt> prompt);
    void setUnansweredMachinePrompt(std::optional<core::UnansweredMachinePrompt> prompt);
    static QCoro::Task<> resumeMarked(QPointer<SessionResuming> self, SessionSummary session,
                                      std::optional<std::filesystem::path> folder,
                                      std::optional<SessionKey> held);
    static QCoro::Task<> openHere(QPointer<SessionResuming> self,
                                  core::ExternalSessionPrompt prompt, std::string tmuxTarget,
                                  ProcessRef process);
    static QCoro::Task<> takeOver(QPointer<SessionResuming> self,
                                  core::ExternalSessionPrompt prompt,
                                  std::vector<core::ExternalSessionPrompt::Stoppable> stopping);
    bool beginAnswer(const core::ExternalSessionPrompt &prompt);
    // Resumes the prompt's session without stopping the other agent: after it ended, or beside it.
    void answerExternalPrompt(const core::ExternalSessionPrompt &prompt, bool alongside,
                              const char *what);
    static QCoro::Task<> resumeWithout(QPointer<SessionResuming> self,
                                       core::ExternalSessionPrompt prompt, bool alongside);
    static QCoro::Task<> askAgain(QPointer<SessionResuming> self,
                                  core::UnansweredMachinePrompt prompt);

    Services services_;
    TabOpening &opening_;
    KeySet resumeRequested_;
    KeySet restarting_;
    std::optional<core::ExternalSessionPrompt> externalPrompt_;
    std::optional<core::UnansweredMachinePrompt> unansweredMachinePrompt_;
};

} // namespace corvane::ui
