#pragma once

#include "CorvaneUI/Views/Common/ElidedLabel.h"
#include "CorvaneUI/Views/Workspace/StatusBarPresentation.h"

#include <QWidget>

#include <array>

class QHBoxLayout;
class QLabel;

namespace corvane::ui {

class MachineGitSegmentView;

// The one-line strip under the session in front: folder and git on the left, the notes, run
// state and agent on the right. Empty without a session. It keeps one height whatever it shows:
// every item stands within one line of its text, so nothing under or above it moves when a note
// comes or goes.
class StatusBarView : public QWidget {
public:
    explicit StatusBarView(QWidget *parent = nullptr);

    // Shows the items of the session in front, none without one; the same items again leave the
    // bar as it stands.
    void present(const std::optional<StatusBarItems> &items);
    // The notes after the flexible space, in the order they stand.
    enum class Note { programCopy, remoteNote, outsideReload, unsavedFiles };
    // Places a note's item in its own place among the notes; the bar takes it over.
    void placeNote(Note note, QWidget *item);
    // An item that stands right after the git item (the artifacts).
    void addAfterGit(QWidget *item);
    QLabel *machineLabel() const { return machine_; }
    QLabel *folderLabel() const { return folder_; }
    QLabel *runStateLabel() const { return runState_; }
    QLabel *costLabel() const { return cost_; }
    // The git item after the folder; its binding fills it from the window model.
    MachineGitSegmentView *gitView() const { return git_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void renderRunState(const StatusBarItems &shown);
    // Holds the items to one line of the bar's font and the bar to that line and its padding.
    void holdHeight();

    QLabel *machine_;
    ElidedLabel *folder_;
    MachineGitSegmentView *git_;
    QLabel *missing_;
    QLabel *runStateMark_;
    QLabel *runState_;
    QLabel *cost_;
    QLabel *agentMark_;
    QLabel *agent_;
    QHBoxLayout *afterGit_;
    std::array<QHBoxLayout *, 4> notes_;
    // The items last presented, and whether the bar still shows them as presented.
    std::optional<StatusBarItems> shown_;
    bool presented_ = false;
};

} // namespace corvane::ui
