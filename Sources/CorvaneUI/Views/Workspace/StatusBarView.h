#pragma once

#include "CorvaneUI/Views/Workspace/StatusBarPresentation.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace corvane::ui {

class MachineGitSegmentView;

// The one-line strip under the session in front: folder and git on the left, the notes, run
// state and agent on the right. Empty without a session.
class StatusBarView : public QWidget {
public:
    explicit StatusBarView(QWidget *parent = nullptr);

    void present(const std::optional<StatusBarItems> &items);
    QString text() const;
    // An item among the notes at the right (the remote-session note); the bar takes it over.
    void addNoteItem(QWidget *item);
    // An item that stands right after the git item (the artifacts).
    void addAfterGit(QWidget *item);
    QLabel *runStateLabel() const { return runState_; }
    QLabel *costLabel() const { return cost_; }
    // The git item after the folder; its binding fills it from the window model.
    MachineGitSegmentView *gitView() const { return git_; }

private:
    void renderRunState(const StatusBarItems &shown);

    QLabel *folder_;
    MachineGitSegmentView *git_;
    QLabel *missing_;
    QLabel *runStateMark_;
    QLabel *runState_;
    QLabel *cost_;
    QLabel *agentMark_;
    QLabel *agent_;
    QHBoxLayout *afterGit_;
    QHBoxLayout *notes_;
};

} // namespace corvane::ui
