#pragma once

#include "model/ExitStatus.h"
#include "model/SessionSummary.h"

#include "CorvaneUI/Views/Common/LiveScope.h"

#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace corvane::ui {

class AppModel;
struct EndedBannerPresentation;

// The thin banner over a terminal whose process ended: how it ended, that the conversation is
// kept, and Resume; "Restarting…" while the window restarts the session.
class EndedBannerView : public QWidget {
public:
    explicit EndedBannerView(AppModel &app, QWidget *parent = nullptr);

    // Shows the banner for an ended session; none hides it.
    void setEnded(std::optional<SessionSummary> session, std::optional<ExitStatus> exit);

    QLabel *text() const { return text_; }
    QPushButton *resumeButton() const { return resume_; }
    bool showsProgress() const;

private:
    void render();
    void apply(const EndedBannerPresentation &shown);

    AppModel &app_;
    std::optional<SessionSummary> session_;
    std::optional<ExitStatus> exit_;
    LiveScope live_;
    QLabel *symbol_;
    QProgressBar *progress_;
    QLabel *text_;
    QPushButton *resume_;
};

} // namespace corvane::ui
