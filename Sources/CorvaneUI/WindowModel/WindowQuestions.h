#pragma once

#include "CorvaneUI/Browser/StopNotices.h"
#include "CorvaneUI/Kit/ObservableObject.h"

#include "CorvaneCore/RunningElsewherePrompt.h"

#include "model/CorvaneError.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

struct WindowContext;

// The questions a window has on screen, each held while its property is set: the stop
// question with its explanation and where the stopped conversation will be found, the rename
// and locate sheets and the failed-launch alert.
class WindowQuestions : public ObservableObject {
    Q_OBJECT
public:
    explicit WindowQuestions(const WindowContext &context);

    const std::optional<SessionSummary> &stoppingSession() const {
        return track(stoppingSession_, &WindowQuestions::stoppingSessionChanged);
    }
    // Every assignment runs the change handling: a question for another session prepares its
    // explanation and looks up where its conversation goes.
    void setStoppingSession(std::optional<SessionSummary> session);
    bool stoppingExplains() const {
        return track(stoppingExplains_, &WindowQuestions::stoppingExplainsChanged);
    }
    const std::optional<StoppedConversation> &stoppingConversation() const {
        return track(stoppingConversation_, &WindowQuestions::stoppingConversationChanged);
    }
    const std::vector<std::string> &stoppingShellPrograms() const {
        return track(stoppingShellPrograms_, &WindowQuestions::stoppingShellProgramsChanged);
    }
    void setStoppingShellPrograms(std::vector<std::string> programs);
    // The programs running beside the session to stop, which stopping would end.
    void noteStoppingShells();

    const std::optional<SessionSummary> &renamingSession() const {
        return track(renamingSession_, &WindowQuestions::renamingSessionChanged);
    }
    void setRenamingSession(std::optional<SessionSummary> session);
    const std::optional<SessionSummary> &locatingFolder() const {
        return track(locatingFolder_, &WindowQuestions::locatingFolderChanged);
    }
    void setLocatingFolder(std::optional<SessionSummary> session);
    const std::optional<CorvaneError> &launchFailure() const {
        return track(launchFailure_, &WindowQuestions::launchFailureChanged);
    }
    void setLaunchFailure(std::optional<CorvaneError> failure);

    // The running-elsewhere questions before a resume; every assignment tells observers.
    const std::optional<core::ExternalSessionPrompt> &externalPrompt() const {
        return track(externalPrompt_, &WindowQuestions::externalPromptChanged);
    }
    void setExternalPrompt(std::optional<core::ExternalSessionPrompt> prompt);
    const std::optional<core::UnansweredMachinePrompt> &unansweredMachinePrompt() const {
        return track(unansweredMachinePrompt_, &WindowQuestions::unansweredMachinePromptChanged);
    }
    void setUnansweredMachinePrompt(std::optional<core::UnansweredMachinePrompt> prompt);
    // The shell programs the user agreed to end with the stop, for the session they belong to.
    struct ShellsAnswer {
        SessionKey session;
        std::vector<std::string> programs;
        bool operator==(const ShellsAnswer &) const = default;
    };
    const std::optional<ShellsAnswer> &stoppingShellsAnswer() const {
        return stoppingShellsAnswer_;
    }
    void setStoppingShellsAnswer(std::optional<ShellsAnswer> answer) {
        stoppingShellsAnswer_ = std::move(answer);
    }

    // Where a stopped session's conversation will be found, and which session resumes it.
    QCoro::Task<StoppedConversation> stoppedConversation(SessionSummary stopped,
                                                         std::optional<SessionSummary> resuming);

Q_SIGNALS:
    void stoppingSessionChanged();
    void stoppingExplainsChanged();
    void stoppingConversationChanged();
    void stoppingShellProgramsChanged();
    void renamingSessionChanged();
    void locatingFolderChanged();
    void launchFailureChanged();
    void externalPromptChanged();
    void unansweredMachinePromptChanged();

private:
    static QCoro::Task<> lookUpStopped(QPointer<WindowQuestions> self, SessionSummary session);
    std::string listName() const;

    const WindowContext &context_;
    std::optional<SessionSummary> stoppingSession_;
    bool stoppingExplains_ = false;
    std::optional<StoppedConversation> stoppingConversation_;
    std::vector<std::string> stoppingShellPrograms_;
    std::optional<SessionSummary> renamingSession_;
    std::optional<SessionSummary> locatingFolder_;
    std::optional<CorvaneError> launchFailure_;
    std::optional<core::ExternalSessionPrompt> externalPrompt_;
    std::optional<core::UnansweredMachinePrompt> unansweredMachinePrompt_;
    std::optional<ShellsAnswer> stoppingShellsAnswer_;
};

} // namespace corvane::ui
