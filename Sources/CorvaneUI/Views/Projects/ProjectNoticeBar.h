#pragma once

#include "CorvaneUI/Projects/ProjectNotice.h"

#include <QFrame>

#include <functional>
#include <optional>

class QPushButton;

namespace corvane::ui {

class CutLabel;

// The strip under the session list that tells what a project change did, with Show when the
// change has somewhere to lead and Undo. It draws the notice it is given and holds nothing.
class ProjectNoticeBar : public QFrame {
public:
    explicit ProjectNoticeBar(QWidget *parent = nullptr);

    void present(const ProjectNotice &notice);

    std::function<void(const ProjectNotice &)> onShow;
    std::function<void(const ProjectNotice &)> onUndo;

    QPushButton *showButton() const { return show_; }
    QPushButton *undoButton() const { return undo_; }

    // At most this many lines of the notice show.
    static constexpr int maxLines = 3;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<ProjectNotice> notice_;
    CutLabel *text_;
    QPushButton *show_;
    QPushButton *undo_;
};

} // namespace corvane::ui
