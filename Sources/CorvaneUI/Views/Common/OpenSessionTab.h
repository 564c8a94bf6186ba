#pragma once

#include "CorvaneUI/Views/Common/LiveScope.h"

#include "model/SessionSummary.h"

#include <QPoint>
#include <QWidget>

#include <optional>

class QFont;
class QMimeData;

namespace corvane::ui {

class AppModel;

// A view that stands for one open session, as a tab of the strip or a row of the sidebar's open
// sessions: the pointer over it, a click that brings it to the front (Ctrl toggles and Shift
// extends the tab selection), and a drag onto another one to reorder. What it shows is its own.
class OpenSessionTab : public QWidget {
public:
    void setSession(SessionSummary session, int index);
    const SessionSummary &session() const { return session_; }
    // What a drop of this payload does; false when it is refused.
    bool takeDrop(const QMimeData *data);

protected:
    OpenSessionTab(AppModel &app, SessionSummary session, int index, QWidget *parent);

    // Draws the view anew from what it reads; called whenever any of that changes.
    virtual void render() = 0;
    // The font the dragged name is shown in.
    virtual QFont dragFont() const = 0;
    // Starts the live rendering; the subclass calls it once its parts exist.
    void startRendering();

    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

    AppModel &app_;
    SessionSummary session_;
    int index_;
    bool isHovering_ = false;
    bool isDropTarget_ = false;

private:
    std::optional<QPoint> pressedAt_;
    LiveScope live_;
};

} // namespace corvane::ui
