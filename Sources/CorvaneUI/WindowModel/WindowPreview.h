#pragma once

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"

#include "model/ConversationTurn.h"
#include "model/MachineID.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace corvane::core {
class TranscriptReader;
} // namespace corvane::core

namespace corvane::ui {

class RunLookup;
class RunViews;
class WindowTabs;

// The read-only transcript preview the workspace shows for a front session without a terminal.
// This facet decides whether a preview is wanted and for which key; reading the turns is the
// `load` hook's work, which writes the results through the setters while its token lives and
// `previewedSession` still names its key. A window given transcripts reads them (off the main
// thread, `PreviewReading`) unless the hook is replaced.
class WindowPreview : public ObservableObject {
    Q_OBJECT
public:
    // The runs whose terminal views make a preview unneeded, and the transcripts a preview
    // is read from; without transcripts no preview is wanted.
    struct Services {
        const RunLookup *lookup = nullptr;
        const RunViews *views = nullptr;
        const core::TranscriptReader *transcripts = nullptr;
    };

    WindowPreview(Services services, WindowTabs &tabs);

    const std::vector<ConversationTurn> &preview() const {
        return track(preview_, &WindowPreview::previewChanged);
    }
    void setPreview(std::vector<ConversationTurn> turns);
    const std::vector<QueuedPrompt> &queuedPrompts() const {
        return track(queuedPrompts_, &WindowPreview::queuedPromptsChanged);
    }
    void setQueuedPrompts(std::vector<QueuedPrompt> prompts);
    const std::optional<SessionKey> &previewedSession() const {
        return track(previewedSession_, &WindowPreview::previewedSessionChanged);
    }
    bool isLoadingPreview() const {
        return track(isLoadingPreview_, &WindowPreview::isLoadingPreviewChanged);
    }
    void setLoadingPreview(bool loading);
    const std::optional<MachineID> &previewAwaitingCopy() const {
        return track(previewAwaitingCopy_, &WindowPreview::previewAwaitingCopyChanged);
    }
    void setPreviewAwaitingCopy(std::optional<MachineID> machine);

    // (Re)starts the preview of a session; a running load is cancelled first.
    void loadPreview(const SessionSummary &session);
    // The list selection and the preview follow the front session (or become empty without).
    void showPreviewForOpenSession();
    // A follower of the tabs' front: a front opened, revealed or restored is previewed, even
    // when it was in front already; after a hand-over the preview shows the new front.
    void followFront();

    // Reads the preview of a session; runs on the main thread, checks the token after every
    // await. Without it a wanted preview stays loading until another load replaces it.
    std::function<QCoro::Task<>(SessionSummary, Token)> load;

Q_SIGNALS:
    void previewChanged();
    void queuedPromptsChanged();
    void previewedSessionChanged();
    void isLoadingPreviewChanged();
    void previewAwaitingCopyChanged();

private:
    bool wantsPreview(const SessionSummary &session) const;

    Services services_;
    WindowTabs &tabs_;
    std::vector<ConversationTurn> preview_;
    std::vector<QueuedPrompt> queuedPrompts_;
    std::optional<SessionKey> previewedSession_;
    bool isLoadingPreview_ = false;
    std::optional<MachineID> previewAwaitingCopy_;
    TaskSlot previewTask_;
};

} // namespace corvane::ui
