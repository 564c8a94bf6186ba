#pragma once

#include "CorvaneUI/Browser/StopNotices.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Runner/ActionTarget.h"
#include "CorvaneUI/WindowModel/FacetParts.h"

#include "model/CorvaneError.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

class AppSettings;
class FirstStop;
class ShellActions;

// The questions a window has on screen, each held while its property is set: the stop
// question with its explanation and where the stopped conversation will be found, the rename
// and locate sheets and the failed-launch alert.
class WindowQuestions : public ObservableObject {
    Q_OBJECT
public:
    // What the stop question reads: whether it was seen before, the user's settings, the
    // stopped conversation in the store (off the main thread), whether it may be resumed, and
    // the runs, for the run the question is about.
    struct Services {
        const FirstStop *firstStop = nullptr;
        const AppSettings *settings = nullptr;
        core::SessionStore *store = nullptr;
        Background *background = nullptr;
        const RunResuming *resuming = nullptr;
        const RunLookup *lookup = nullptr;
    };

    WindowQuestions(Services services, ShellActions &shellActions);

    const std::optional<SessionSummary> &stoppingSession() const {
        return track(stoppingSession_, &WindowQuestions::stoppingSessionChanged);
    }
    // Every assignment runs the change handling: a question for another session prepares its
    // explanation and looks up where its conversation goes. Setting a session is the stop
    // gesture: the run it asks about is resolved then.
    void setStoppingSession(std::optional<SessionSummary> session);
    // What the stop question asks about, set with its session: the answer stops that run.
    const std::optional<ActionTarget> &stoppingTarget() const { return stoppingTarget_; }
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
    // Asks to stop the target with the programs of its shells already gathered, on whatever
    // computer they run.
    void askToStop(const ActionTarget &target, std::vector<std::string> busyShells);
    // The programs running beside the session to stop, which stopping would end: those known at
    // once, then what the computers of its remote shells answer.
    void noteStoppingShells();
    // Whether everything the stop question says is known: where the conversation goes and what
    // the computers of the session's remote shells answered. The question opens only then, so
    // that its words are whole.
    bool stoppingQuestionReady() const;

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

    // Where a stopped session's conversation will be found, and which session resumes it.
    QCoro::Task<StoppedConversation> stoppedConversation(SessionSummary stopped,
                                                         std::optional<SessionSummary> resuming);

Q_SIGNALS:
    void stoppingSessionChanged();
    void stoppingExplainsChanged();
    void stoppingConversationChanged();
    void stoppingShellProgramsChanged();
    void stoppingShellsAskingChanged();
    void renamingSessionChanged();
    void locatingFolderChanged();
    void launchFailureChanged();

private:
    // Programs a caller gathered for the session it is about to ask about.
    struct ShellsAnswer {
        SessionKey session;
        std::vector<std::string> programs;
    };

    // Each read for the stop question carries the question's token, which the next question (or
    // none) ends.
    static QCoro::Task<> lookUpStopped(QPointer<WindowQuestions> self, Token question,
                                       SessionSummary session);
    static QCoro::Task<> askShellsComputers(QPointer<WindowQuestions> self, Token question,
                                            SessionSummary session);
    std::string listName() const;

    Services services_;
    ShellActions &shellActions_;
    void setStopping(std::optional<SessionSummary> session, std::optional<ActionTarget> target);

    std::optional<SessionSummary> stoppingSession_;
    std::optional<ActionTarget> stoppingTarget_;
    bool stoppingExplains_ = false;
    std::optional<StoppedConversation> stoppingConversation_;
    std::vector<std::string> stoppingShellPrograms_;
    // The computers of the stopping session's remote shells have not answered yet.
    bool stoppingShellsAsking_ = false;
    std::optional<SessionSummary> renamingSession_;
    std::optional<SessionSummary> locatingFolder_;
    std::optional<CorvaneError> launchFailure_;
    std::optional<ShellsAnswer> stoppingShellsAnswer_;
    TaskSlot questionReads_{this};
    Token questionToken_;
};

} // namespace corvane::ui
