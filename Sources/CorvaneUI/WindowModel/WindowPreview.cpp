#include "CorvaneUI/WindowModel/WindowPreview.h"

#include "CorvaneUI/Runner/RunViews.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/WindowModel/PreviewReading.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

namespace corvane::ui {

WindowPreview::WindowPreview(AppModel &app) : app_(app), previewTask_(this) {
    // The window reads its previews from the transcripts it was given.
    if (const core::TranscriptReader *reader = app.context().transcripts) {
        QPointer<AppModel> window(&app);
        PreviewSource source = PreviewSource::of(*reader);
        load = [window, source](SessionSummary session, Token token) {
            return PreviewReading::read(window, source, std::move(session), std::move(token));
        };
    }
}

void WindowPreview::setPreview(std::vector<ConversationTurn> turns) {
    assign(preview_, std::move(turns), &WindowPreview::previewChanged);
}

void WindowPreview::setQueuedPrompts(std::vector<QueuedPrompt> prompts) {
    assign(queuedPrompts_, std::move(prompts), &WindowPreview::queuedPromptsChanged);
}

void WindowPreview::setLoadingPreview(bool loading) {
    assign(isLoadingPreview_, loading, &WindowPreview::isLoadingPreviewChanged);
}

void WindowPreview::setPreviewAwaitingCopy(std::optional<MachineID> machine) {
    assign(previewAwaitingCopy_, std::move(machine), &WindowPreview::previewAwaitingCopyChanged);
}

bool WindowPreview::wantsPreview(const SessionSummary &session) const {
    if (!app_.context().transcripts)
        return false;
    const SessionRunner *runner = app_.context().runner;
    if (!runner)
        return true;
    SessionKey shown = runner->runningKey(session).value_or(session.key());
    return !runner->views().hasTerminal(shown);
}

void WindowPreview::loadPreview(const SessionSummary &session) {
    previewTask_.cancel();
    bool wanted = wantsPreview(session);
    setPreview({});
    setQueuedPrompts({});
    assign(previewedSession_, std::optional<SessionKey>(session.key()),
           &WindowPreview::previewedSessionChanged);
    setPreviewAwaitingCopy(std::nullopt);
    setLoadingPreview(wanted);
    if (!wanted || !load)
        return;
    Token token = previewTask_.begin();
    detach(load(session, std::move(token)), "loading a preview");
}

void WindowPreview::showPreviewForOpenSession() {
    WindowTabs &tabs = app_.tabs();
    if (const auto &front = tabs.openSession()) {
        SessionSummary session = *front;
        tabs.setListSelection({session.key()});
        loadPreview(session);
        return;
    }
    previewTask_.cancel();
    setPreview({});
    assign(previewedSession_, std::optional<SessionKey>(), &WindowPreview::previewedSessionChanged);
    setLoadingPreview(false);
    tabs.setListSelection({});
}

} // namespace corvane::ui
