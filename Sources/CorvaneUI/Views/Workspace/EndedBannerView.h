#pragma once

#include "model/ExitStatus.h"
#include "model/SessionSummary.h"

#include "CorvaneUI/Views/Common/LiveScope.h"
#include "CorvaneUI/Views/Common/SessionTexts.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace corvane::ui {

class BusySpinner;
class RunController;
struct EndedBannerPresentation;

// The thin banner over a terminal whose process ended: how it ended, that the conversation is
// kept, and Resume, or Start Again where no conversation began; "Restarting…" while the window
// restarts the session.
class EndedBannerView : public QWidget {
    Q_OBJECT

public:
    // The banner words itself from `texts` and the shown run's `run`, which Resume goes to.
    EndedBannerView(SessionTexts::Sources texts, RunController &run, QWidget *parent = nullptr);

    // Shows the banner for the shown run's ended session; none hides it.
    void setEnded(std::optional<SessionSummary> session, std::optional<ExitStatus> exit);

    QLabel *text() const { return text_; }
    QPushButton *resumeButton() const { return resume_; }

private:
    void render();
    void apply(const EndedBannerPresentation &shown);

    SessionTexts::Sources texts_;
    RunController &run_;
    std::optional<SessionSummary> session_;
    std::optional<ExitStatus> exit_;
    LiveScope live_;
    QLabel *symbol_;
    BusySpinner *progress_;
    QLabel *text_;
    QPushButton *resume_;
    // The button starts a new session instead of resuming.
    bool startsAgain_ = false;
};

} // namespace corvane::ui
