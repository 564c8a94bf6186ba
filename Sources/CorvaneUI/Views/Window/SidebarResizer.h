#pragma once

#include <QWidget>

#include <functional>
#include <optional>

namespace corvane::ui {

// The invisible handle over the line between the sidebar and the workspace: dragging it sets
// the sidebar's width, a double click puts the default back. It stores nothing; the window
// model clamps and keeps the width.
class SidebarResizer : public QWidget {
public:
    static constexpr int hitWidth = 10;

    explicit SidebarResizer(QWidget *parent = nullptr);

    // The width the sidebar shows now, taken when a drag begins.
    std::function<double()> shownWidth;
    // A width asked for by a drag.
    std::function<void(double width)> resize;
    // The double click.
    std::function<void()> reset;

    bool isDragging() const { return startedAt_.has_value(); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    // Where the press was, in global coordinates: the handle moves under the pointer.
    std::optional<double> pressedAt_;
    std::optional<double> startedAt_;
};

} // namespace corvane::ui
