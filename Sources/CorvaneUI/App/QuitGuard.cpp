#include "CorvaneUI/App/QuitGuard.h"

#include "CorvaneUI/Kit/LiveUpdate.h"

#include <QObject>
#include <QPointer>

namespace corvane::ui {

namespace {

// Follows what the sessions question would say while it is up: the sessions it names may end,
// and others start, meanwhile. Once the prompt differs from the one shown, `closesWith` goes,
// which closes the question, so that the quit asks about what runs then.
class SessionsQuestionWatch {
public:
    SessionsQuestionWatch(QuitPrompt shown, std::function<std::optional<QuitPrompt>()> prompt)
        : closes_(new QObject) {
        LiveUpdate::bind(&owner_, [this, shown = std::move(shown), prompt = std::move(prompt)] {
            if (changed_ || prompt() == shown)
                return;
            changed_ = true;
            // Later: the question's end resumes the quit, which ends this watch.
            closes_->deleteLater();
        });
    }
    ~SessionsQuestionWatch() { delete closes_.data(); }
    SessionsQuestionWatch(const SessionsQuestionWatch &) = delete;
    SessionsQuestionWatch &operator=(const SessionsQuestionWatch &) = delete;

    QObject *closesWith() const { return closes_; }
    bool changed() const { return changed_; }

private:
    QObject owner_;
    QPointer<QObject> closes_;
    bool changed_ = false;
};

} // namespace

QuitGuard::QuitGuard(Ask ask, Now now) : ask_(std::move(ask)), now_(std::move(now)) {}

QCoro::Task<bool> QuitGuard::shouldQuit() {
    // The one-time usage question must not go up while the quit is being decided.
    if (usageQuestion)
        usageQuestion->setHeldForQuit(true);
    const bool quits = co_await askAboutQuitting();
    if (!quits)
        release();
    co_return quits;
}

void QuitGuard::willTerminate() {
    if (updates && updates->quitting)
        updates->quitting();
}

QCoro::Task<bool> QuitGuard::askAboutQuitting() {
    const bool forUpdate = updates && updates->takeRelaunch && updates->takeRelaunch(now_());
    const auto prompt = buffers && buffers->quitPrompt ? buffers->quitPrompt()
                                                       : std::optional<UnsavedFilesPrompt>();
    if (prompt) {
        AlertSpec spec{prompt->title, prompt->body, {}};
        for (const auto &button : prompt->buttons) {
            if (button.choice == UnsavedFilesPrompt::Choice::discard)
                spec.destructive.push_back(spec.buttons.size());
            spec.buttons.push_back(button.title);
        }
        const auto answer = co_await ask_(spec, nullptr);
        if (!answer || *answer < 0 || *answer >= static_cast<int>(prompt->buttons.size()))
            co_return false;
        const auto choice = prompt->buttons[static_cast<std::size_t>(*answer)].choice;
        if (choice == UnsavedFilesPrompt::Choice::cancel)
            co_return false;
        if (choice == UnsavedFilesPrompt::Choice::saveAll) {
            const SaveResult saved = co_await buffers->saveAll();
            if (!saved.allSaved) {
                AlertSpec notQuit{notQuitTitle, saved.sentence.value_or(notSavedFallback), {}};
                notQuit.buttons.push_back("OK");
                co_await ask_(std::move(notQuit), nullptr);
                co_return false;
            }
        }
    }
    co_return co_await askAboutSessions(forUpdate);
}

QCoro::Task<bool> QuitGuard::askAboutSessions(bool forUpdate) {
    for (;;) {
        const auto prompt =
            runner && runner->quitPrompt ? runner->quitPrompt() : std::optional<QuitPrompt>();
        if (!prompt)
            co_return true;
        auto choice = prompt->answer(forUpdate);
        if (!choice) {
            AlertSpec spec{prompt->title, prompt->body, {}};
            for (const auto &button : prompt->buttons) {
                if (prompt->ends(button))
                    spec.destructive.push_back(spec.buttons.size());
                spec.buttons.push_back(button.title);
            }
            SessionsQuestionWatch watch(*prompt, runner->quitPrompt);
            const auto answer = co_await ask_(spec, watch.closesWith());
            if (answer && *answer >= 0 && *answer < static_cast<int>(prompt->buttons.size()))
                choice = prompt->buttons[static_cast<std::size_t>(*answer)].choice;
            // What runs changed while the question was up: it is asked again about what runs
            // now, unless the person cancelled.
            if (watch.changed() && choice != QuitPrompt::Choice::cancel)
                continue;
            if (!choice || *choice == QuitPrompt::Choice::cancel)
                co_return false;
        }
        co_return co_await runner->quit(*choice);
    }
}

void QuitGuard::release() {
    if (usageQuestion)
        usageQuestion->setHeldForQuit(false);
}

} // namespace corvane::ui
