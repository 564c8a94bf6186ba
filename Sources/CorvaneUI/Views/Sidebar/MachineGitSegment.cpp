/*
 * Chooses the git text for a session on another computer and draws it. make() tries its sources in
 * a fixed order, and the first that yields something wins: the kept reading, a live repository
 * status, a label for a refused or non-repository folder, then the transcript's branch. The view
 * copies the segment into its labels, and while a kept reading is shown with a callback, a timer
 * asks that callback for a fresh segment.
 */
#include "CorvaneUI/Views/Sidebar/MachineGitSegment.h"

#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Presentation/GitPresentation.h"
#include "CorvaneUI/Presentation/MachineWording.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

namespace corvane::ui {

namespace {

using Shape = MachineGitSegment::Shape;

// Leaves showsChecking off; only the live shape may turn it on afterwards.
MachineGitSegment branchLine(Shape shape, std::string title, std::string help) {
    MachineGitSegment segment;
    segment.shape = shape;
    segment.title = std::move(title);
    segment.showsBranch = true;
    segment.help = std::move(help);
    return segment;
}

} // namespace

MachineGitSegment MachineGitSegment::make(const SessionSummary &session,
                                          const std::string &computer,
                                          const std::optional<GitKeptReading> &kept,
                                          const std::optional<GitObservation> &observation,
                                          Date now) {
    // A kept reading wins even when an observation is there too.
    if (kept)
        return branchLine(Shape::kept, GitPresentation::line(kept->status, false),
                          MachineWording::gitKept(*kept, computer, now));
    using Kind = GitObservation::Kind;
    // A repository observed without a status yet falls through to the transcript's branch.
    if (observation && observation->kind() == Kind::repository && observation->status()) {
        const GitStatus &status = *observation->status();
        MachineGitSegment segment = branchLine(Shape::live, GitPresentation::line(status, true),
                                               MachineWording::gitDetail(status, computer));
        segment.showsChecking = status.changes.kind() == ChangeState::Kind::checking;
        return segment;
    }
    if (observation &&
        (observation->kind() == Kind::refused || observation->kind() == Kind::notARepository)) {
        const bool folderIsMissing = session.project() && session.project()->isMissing;
        // Without a label the folder falls through as well.
        if (const auto label = GitPresentation::label(*observation, folderIsMissing)) {
            MachineGitSegment segment;
            segment.shape = Shape::label;
            segment.title = label->text;
            segment.help = label->detail.value_or("");
            return segment;
        }
    }
    // A computer whose git cannot be run shows the recorded branch, not the failure.
    const auto line = GitPresentation::transcriptLine(session);
    // The default segment has the shape `nothing`, which makes the view hide itself.
    if (!line)
        return {};
    // Only an unavailable observation can give a reason. In the other cases, or when it has no
    // message, the help names the computer instead.
    const auto reason = observation && observation->kind() == Kind::unavailable
                            ? observation->message()
                            : std::nullopt;
    return branchLine(Shape::transcript, *line,
                      reason ? MachineWording::gitFromTranscriptBecause(*reason)
                             : MachineWording::gitFromTranscriptOn(computer));
}

MachineGitSegmentView::MachineGitSegmentView(QWidget *parent)
    : QWidget(parent), branch_(new QLabel(this)), title_(new QLabel(this)),
      checking_(new QLabel(QString::fromUtf8(MachineGitSegment::checking), this)),
      ageTimer_(new QTimer(this)) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    branch_->setPixmap(Icons::named("arrow.triangle.branch").pixmap(11, 11));
    title_->setTextFormat(Qt::PlainText);
    checking_->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(branch_);
    row->addWidget(title_);
    row->addWidget(checking_);
    ageTimer_->setInterval(MachineGitSegment::keptRefreshSeconds * 1000);
    // The callback is passed by value, so show() stores a copy and the next tick can ask again.
    connect(ageTimer_, &QTimer::timeout, this, [this] {
        if (present_)
            show(present_(), present_);
    });
    show({});
}

void MachineGitSegmentView::show(const MachineGitSegment &segment, Present present) {
    shown_ = segment;
    present_ = std::move(present);
    branch_->setVisible(segment.showsBranch);
    title_->setText(toQString(segment.title));
    checking_->setVisible(segment.showsChecking);
    setToolTip(toQString(segment.help));
    // Shown once filled: coming into view lays the bar out around what it holds now, where its
    // text set after would be drawn cut to the old width for a frame.
    setVisible(segment.shape != MachineGitSegment::Shape::nothing);
    // Starting a running timer would begin its interval anew, so frequent calls to show() could
    // put the refresh off for ever; an active timer is left alone. Other shapes stop it.
    if (segment.shape == MachineGitSegment::Shape::kept && present_) {
        if (!ageTimer_->isActive())
            ageTimer_->start();
    } else {
        ageTimer_->stop();
    }
}

} // namespace corvane::ui
