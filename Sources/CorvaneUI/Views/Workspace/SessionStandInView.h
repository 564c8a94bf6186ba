#pragma once

#include "model/SessionSummary.h"

#include "CorvaneUI/Views/Common/LiveScope.h"
#include "CorvaneUI/Views/Common/SessionTexts.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QTimer;
class QVBoxLayout;

namespace corvane::ui {

class BusySpinner;
class QueuedPromptsView;
class RemoteOverlayView;
class ResumeBarView;
class RunController;
class RunningTabs;
class SegmentDivider;
class WindowMachines;
class WindowOverview;
class WindowPreview;

// What the workspace shows for a front session without a terminal: the starting view while
// it resumes or restarts, else its transcript preview with the prompts waiting and the resume
// bar.
class SessionStandInView : public QWidget {
public:
    // The window's parts the stand-in and its resume bar read and hand gestures to.
    struct Facets {
        SessionTexts::Sources texts;
        // The shown run: its appearance, its resume under way and the resume itself.
        RunController &run;
        const WindowPreview &preview;
        // Words the wait for a computer's copy of the transcript.
        const WindowOverview &overview;
        WindowMachines &machines;
        RunningTabs &runningTabs;
    };
    explicit SessionStandInView(const Facets &facets, QWidget *parent = nullptr);

    void setSession(std::optional<SessionSummary> session);

    bool showsStarting() const;
    QLabel *startingText() const { return startingText_; }
    // The notice over the transcript: a copy awaited, or nothing to show.
    QLabel *overlay() const { return overlay_; }
    ResumeBarView *resumeBar() const { return resumeBar_; }
    RemoteOverlayView *remoteOverlay() const { return remote_; }
    bool showsRemoteOverlay() const;
    // The texts of the transcript's turns as shown, oldest first.
    std::vector<QLabel *> turnLabels() const;
    // The lines between the conversation's sessions, oldest first.
    std::vector<SegmentDivider *> dividers() const;
    QueuedPromptsView *queuedPrompts() const { return queued_; }

    // The view that takes the window's keyboard while the preview is in sight: the transcript,
    // so that the arrow and page keys scroll it, or the preview itself while a notice stands in
    // the transcript's place. None while another page shows.
    QWidget *keyboardView() const;
    // The preview came into sight: shown here, or with the stand-in around it.
    std::function<void()> onPreviewShown;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void renderStarting(const SessionSummary &session, bool isRestarting);
    void renderPreview(const SessionSummary &session);
    void renderNotice(bool hasTurns);

    Facets facets_;
    std::optional<SessionSummary> session_;
    QStackedLayout *pages_;
    QWidget *starting_;
    QLabel *startingMark_;
    BusySpinner *startingSpinner_;
    QLabel *startingText_;
    QWidget *preview_;
    QScrollArea *transcript_;
    QWidget *turns_;
    QVBoxLayout *turnsLayout_;
    QWidget *notice_;
    BusySpinner *noticeSpinner_;
    QLabel *overlay_;
    QueuedPromptsView *queued_;
    ResumeBarView *resumeBar_;
    RemoteOverlayView *remote_;
    QTimer *tick_;
    std::optional<SessionKey> shownTranscript_;
    LiveScope live_;
};

} // namespace corvane::ui
