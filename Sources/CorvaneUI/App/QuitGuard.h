#pragma once

#include "CorvaneUI/App/QuitPrompt.h"
#include "CorvaneUI/Files/Buffers/UnsavedFilesPrompt.h"
#include "CorvaneUI/Kit/AlertSpec.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace corvane::ui {

// Decides whether a quit may go ahead, whoever asked for it: first the editor files with unsaved
// edits, then the sessions and terminals that quitting would touch. It reaches what it needs
// through slots that start-up fills as each object comes to exist; an empty slot skips its
// step, so a quit during or after a failed start-up goes through with what exists.
class QuitGuard {
public:
    struct SaveResult {
        bool allSaved = true;
        std::optional<std::string> sentence;
    };

    struct Runner {
        std::function<std::optional<QuitPrompt>()> quitPrompt;
        // Stops what the choice names; answers whether the application may quit.
        std::function<QCoro::Task<bool>(QuitPrompt::Choice)> quit;
    };
    struct Buffers {
        std::function<std::optional<UnsavedFilesPrompt>()> quitPrompt;
        std::function<QCoro::Task<SaveResult>()> saveAll;
    };
    struct Updates {
        // Whether an update asked, less than a minute ago, to relaunch; consumes the request.
        std::function<bool(std::chrono::system_clock::time_point)> takeRelaunch;
        // Tells the usage counters that this run ended by quitting.
        std::function<void()> quitting;
    };
    struct UsageQuestion {
        std::function<void(bool)> setHeldForQuit;
    };

    // Shows a question and answers the pressed button's index, nothing without one. A question
    // given `closesWith` closes, answering nothing, once that object is destroyed.
    using Ask = std::function<QCoro::Task<std::optional<int>>(AlertSpec, QObject *closesWith)>;
    using Now = std::function<std::chrono::system_clock::time_point()>;

    QuitGuard(Ask ask, Now now = &std::chrono::system_clock::now);

    std::optional<Runner> runner;
    std::optional<Buffers> buffers;
    std::optional<Updates> updates;
    std::optional<UsageQuestion> usageQuestion;

    // The quit sequence: true when the application may terminate.
    QCoro::Task<bool> shouldQuit();
    // Right before the process ends.
    void willTerminate();

    static inline const char *notQuitTitle = "Corvane didn’t quit.";
    static inline const char *notSavedFallback = "A file could not be saved.";

private:
    QCoro::Task<bool> askAboutQuitting();
    QCoro::Task<bool> askAboutSessions(bool forUpdate);
    void release();

    Ask ask_;
    Now now_;
};

} // namespace corvane::ui
