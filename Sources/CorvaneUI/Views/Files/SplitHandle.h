#pragma once

#include <QSplitterHandle>

#include <functional>

namespace corvane::ui {

// The handle between a split's two sides: the splitter's own line and drag, and a double-click
// that puts the split's default back.
class SplitHandle : public QSplitterHandle {
public:
    SplitHandle(Qt::Orientation orientation, QSplitter *parent, std::function<void()> reset);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    std::function<void()> reset_;
};

} // namespace corvane::ui
