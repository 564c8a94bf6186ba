#pragma once

#include "CorvaneUI/Kit/ObservableObject.h"

#include "CorvaneCore/RunningElsewherePrompt.h"

#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvane::ui {

class AgentInstallations;
class ElsewhereSessions;
class RunLaunching;
class RunLookup;
class RunResuming;
class SessionStarting;
class TabOpening;
class WindowRows;
struct ActionTarget;

// Resuming a session after checking that no process elsewhere holds its conversation, and the
// answers to the two prompts that check can bring up: the conversation runs elsewhere, or the
// computer that holds it did not answer.
class SessionResuming : public ObservableObject {
    Q_OBJECT
public:
    // The runner's parts that resume: its resuming, the runs the gestures' targets are taken
    // from, the sessions elsewhere that the prompts' answers open or take over, the launching
    // that shows a failed resume, and the installations whose usage counts remote openings.
    // Absent in reduced set-ups without a runner, where nothing resumes.
    struct Services {
        RunResuming *resuming = nullptr;
        const RunLookup *lookup = nullptr;
        ElsewhereSessions *elsewhere = nullptr;
        RunLaunching *launching = nullptr;
        const AgentInstallations *installations = nullptr;
    };

    // The opening of a resumed session, the rows whose tab a resume elsewhere refreshes, and the
    // starting that knows the listed folders' projects.
    struct Facets {
        TabOpening &opening;
        WindowRows &rows;
        const SessionStarting &starting;
    };

    using KeySet = std::unordered_set<SessionKey>;

    SessionResuming(Services services, Facets facets);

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
    // The same for a gesture's target, taken when the gesture was made: nothing is started
    // beside a run that came for the session since. Resumed in another folder, the session's
    // tab shows that folder from the start.
    void resume(const ActionTarget &target, std::optional<std::filesystem::path> folder);
    // The check, its prompts, the resume and the opening, through the runner's one resume; an
    // ended run the session held is let go once another started.
    QCoro::Task<> resumeAskingFirst(SessionSummary session,
                                    std::optional<std::filesystem::path> folder);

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
    // The session as it runs in `folder`: in that folder's listed project, else in the folder
    // itself, and missing no folder.
    SessionSummary inFolder(const SessionSummary &session,
                            const std::filesystem::path &folder) const;
    void mark(const SessionKey &key);
    void unmark(const SessionKey &key);
    void setExternalPrompt(std::optional<core::ExternalSessionPrompt> prompt);
    void setUnansweredMachinePrompt(std::optional<core::UnansweredMachinePrompt> prompt);
    static QCoro::Task<> resumeMarked(QPointer<SessionResuming> self, ActionTarget target,
                                      std::optional<std::filesystem::path> folder);
    // The runner's resume of the target and what the window does with its outcome; `targeted`
    // hears of the session the resume acts on once it is known.
    static QCoro::Task<> resumeThrough(QPointer<SessionResuming> self, ActionTarget target,
                                       std::optional<std::filesystem::path> folder,
                                       std::function<void(const SessionSummary &)> targeted);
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
    Facets facets_;
    KeySet resumeRequested_;
    KeySet restarting_;
    std::optional<core::ExternalSessionPrompt> externalPrompt_;
    std::optional<core::UnansweredMachinePrompt> unansweredMachinePrompt_;
};

} // namespace corvane::ui
