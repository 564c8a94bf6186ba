#pragma once

#include "CorvaneUI/Presentation/GitKeptReading.h"

#include "model/Date.h"
#include "model/GitStatus.h"
#include "model/SessionSummary.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QTimer;

namespace corvane::ui {

// The status bar's git part for a session on another computer: the kept reading, the live
// state, a label for a folder without a repository, or the branch the transcript recorded.
struct MachineGitSegment {
    enum class Shape { nothing, kept, live, label, transcript };

    Shape shape = Shape::nothing;
    std::string title;
    // Drawn with the branch symbol before the title.
    bool showsBranch = false;
    // "Checking…" after the title, while the changes are being counted.
    bool showsChecking = false;
    std::string help;

    bool operator==(const MachineGitSegment &) const = default;

    static constexpr const char *checking = "Checking…";
    // How often the kept reading's age is worked out again.
    static constexpr int keptRefreshSeconds = 30;

    // `computer` is the name on the badge of the session's computer.
    static MachineGitSegment make(const SessionSummary &session, const std::string &computer,
                                  const std::optional<GitKeptReading> &kept,
                                  const std::optional<GitObservation> &observation, Date now);
};

// Draws a segment, asking for it again every 30 seconds while it shows a kept reading.
class MachineGitSegmentView : public QWidget {
public:
    using Present = std::function<MachineGitSegment()>;

    explicit MachineGitSegmentView(QWidget *parent = nullptr);

    // Draws the segment now, and through `present` whenever the kept reading's age moves on.
    void show(const MachineGitSegment &segment, Present present = {});
    const MachineGitSegment &segment() const { return shown_; }
    QLabel *checkingLabel() const { return checking_; }

private:
    MachineGitSegment shown_;
    Present present_;
    QLabel *branch_;
    QLabel *title_;
    QLabel *checking_;
    QTimer *ageTimer_;
};

} // namespace corvane::ui
