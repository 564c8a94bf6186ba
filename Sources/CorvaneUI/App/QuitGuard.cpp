#include "CorvaneUI/App/QuitGuard.h"

namespace corvane::ui {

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
        for (const auto &button : prompt->buttons)
            spec.buttons.push_back(button.title);
        const auto answer = co_await ask_(spec);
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
                co_await ask_(std::move(notQuit));
                co_return false;
            }
        }
    }
    co_return co_await askAboutSessions(forUpdate);
}

QCoro::Task<bool> QuitGuard::askAboutSessions(bool forUpdate) {
    const auto prompt =
        runner && runner->quitPrompt ? runner->quitPrompt() : std::optional<QuitPrompt>();
    if (!prompt)
        co_return true;
    auto choice = prompt->answer(forUpdate);
    if (!choice) {
        AlertSpec spec{prompt->title, prompt->body, {}};
        for (const auto &button : prompt->buttons)
            spec.buttons.push_back(button.title);
        const auto answer = co_await ask_(spec);
        if (!answer || *answer < 0 || *answer >= static_cast<int>(prompt->buttons.size()))
            co_return false;
        choice = prompt->buttons[static_cast<std::size_t>(*answer)].choice;
        if (choice == QuitPrompt::Choice::cancel)
            co_return false;
    }
    co_return co_await runner->quit(*choice);
}

void QuitGuard::release() {
    if (usageQuestion)
        usageQuestion->setHeldForQuit(false);
}

} // namespace corvane::ui
