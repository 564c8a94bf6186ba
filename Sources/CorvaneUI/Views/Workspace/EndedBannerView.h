#pragma once

#include "model/ExitStatus.h"
#include "model/SessionSummary.h"

#include "CorvaneUI/Views/Common/LiveScope.h"
#include "CorvaneUI/Views/Common/SessionTexts.h"

#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace corvane::ui {

class SessionResuming;
struct EndedBannerPresentation;

// The thin banner over a terminal whose process ended: how it ended, that the conversation is
// kept, and Resume; "Restarting…" while the window restarts the session.
class EndedBannerView : public QWidget {
    Q_OBJECT

public:
    // The banner words itself from `texts`; Resume goes to `resuming`.
    EndedBannerView(SessionTexts::Sources texts, SessionResuming &resuming,
                    QWidget *parent = nullptr);

    // Shows the banner for an ended session; none hides it.
    void setEnded(std::optional<SessionSummary> session, std::optional<ExitStatus> exit);

    QLabel *text() const { return text_; }
    QPushButton *resumeButton() const { return resume_; }

private:
    void render();
    void apply(const EndedBannerPresentation &shown);

    SessionTexts::Sources texts_;
    SessionResuming &resuming_;
    std::optional<SessionSummary> session_;
    std::optional<ExitStatus> exit_;
    LiveScope live_;
    QLabel *symbol_;
    QProgressBar *progress_;
    QLabel *text_;
    QPushButton *resume_;
};

} // namespace corvane::ui
