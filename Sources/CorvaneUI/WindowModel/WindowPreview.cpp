/*
 * Chooses which session the transcript preview shows and starts the load that fills it. Loading a
 * session first clears the turns, the queued prompts and the awaited machine, so nothing of the
 * session before stands under the new key. The `load` hook then brings its results back through
 * the setters. `previewTask_` holds the load under way, and it is cancelled before the preview
 * moves to another session or to none.
 */
#include "CorvaneUI/WindowModel/WindowPreview.h"

#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunViews.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

namespace corvane::ui {

WindowPreview::WindowPreview(Services services, WindowTabs &tabs)
    : services_(services), tabs_(tabs), previewTask_(this) {}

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

// A run can go by another key than its session, so the terminal is looked for under the running
// key first and under the session's own key when nothing runs. Without a lookup or views no
// terminal can be found, and the transcripts alone decide.
bool WindowPreview::wantsPreview(const SessionSummary &session) const {
    if (!services_.transcripts)
        return false;
    const RunLookup *lookup = services_.lookup;
    const RunViews *views = services_.views;
    if (!lookup || !views)
        return true;
    SessionKey shown = lookup->runningKey(session).value_or(session.key());
    return !views->hasTerminal(shown);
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

void WindowPreview::followFront() {
    switch (tabs_.frontCause()) {
    case WindowTabs::FrontCause::opened:
    case WindowTabs::FrontCause::restored:
        if (const auto &front = tabs_.openSession()) {
            // Copied because loading signals changes, and an observer may replace the front
            // session that `front` refers to.
            SessionSummary session = *front;
            loadPreview(session);
        }
        return;
    case WindowTabs::FrontCause::givenUp:
        showPreviewForOpenSession();
        return;
    // A front that was merely set leaves the preview as it is.
    case WindowTabs::FrontCause::set:
        return;
    }
}

void WindowPreview::showPreviewForOpenSession() {
    WindowTabs &tabs = tabs_;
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
