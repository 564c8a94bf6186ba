#pragma once

#include "CorvaneUI/Files/Workspace/WorkspacePlacement.h"

#include <QSplitter>

#include <functional>

namespace corvane::ui {

// Two sides, the second below or beside the first with a handle between: the terminal and the
// editor, or a session and its shells. The second side takes its share of the split's own
// length, raised to its minimum, then lowered so that the first keeps its own; it takes nothing
// while it is not shown. A drag of the handle, or a double-click on it, hands a new share to
// `onFraction`; the owner keeps it and places the split again.
class EditorSplit : public QSplitter {
public:
    // The first side's minimum beside and below, and the second's below; beside, the second's
    // minimum is the split's own.
    static constexpr int primaryMinimumWidth = 320;
    static constexpr int primaryMinimumHeight = 120;
    static constexpr int editorMinimumHeight = 110;

    // `secondaryMinimumWidth` is the second side's minimum beside; `resetFraction` what a
    // double-click gives back while it stands below (beside, half).
    EditorSplit(int secondaryMinimumWidth, double resetFraction, QWidget *parent = nullptr);

    // The second side's length along a split of `total` points.
    static int secondaryLength(int total, WorkspacePlacement placement, double fraction,
                               int secondaryMinimumWidth);
    // The share a drag of the handle to `position` (the first side's length) asks for.
    static double fractionOf(int position, int total);
    static double resetFraction(WorkspacePlacement placement, double belowFraction);

    // The first side; the split takes it over.
    void setPrimary(QWidget *primary);
    // The second side, in place of the one before, which goes; the split takes it over. It is
    // hidden while it is not shown.
    void setSecondary(QWidget *secondary);
    void place(bool shown, WorkspacePlacement placement, double fraction);

    std::function<void(double fraction)> onFraction;

protected:
    QSplitterHandle *createHandle() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int length() const;
    void applySizes();

    int secondaryMinimumWidth_;
    double resetFraction_;
    QWidget *primary_ = nullptr;
    QWidget *secondary_ = nullptr;
    bool shown_ = false;
    WorkspacePlacement placement_ = WorkspacePlacement::below;
    double fraction_ = 0.5;
};

} // namespace corvane::ui
