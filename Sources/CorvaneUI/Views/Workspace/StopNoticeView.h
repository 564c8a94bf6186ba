#pragma once

#include "CorvaneUI/Platform/Announcer.h"

#include <QWidget>

#include <cstdint>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace corvane::ui {

class TabClosing;

// The capsule at the top of the workspace after a stop: what was stopped and where its
// conversation is listed, with Resume when it can be resumed. It lies over its parent, the view
// that the workspace shows (the session, the overview or the empty state); its timing is the
// stop notices model's, which hears the pointer resting on it. Each notice comes down from the
// top edge of what it lies over as it fades in, and goes back up as it fades out; a new one comes
// afresh while a picture of the one before leaves.
class StopNoticeView : public QWidget {
public:
    static constexpr int maxWidth = 560;
    // How long a notice takes to come or go.
    static constexpr int motionMilliseconds = 200;

    // A new notice is announced through `announce`, else through the window's announcer.
    StopNoticeView(Announcer announce, TabClosing &tabClosing, QWidget *parent = nullptr);

    QLabel *text() const { return text_; }
    QPushButton *resumeButton() const { return resume_; }
    QWidget *capsule() const { return capsule_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void place();
    // Places the notice again; one on its way down goes on to its new place.
    void follow();
    void enter();
    void leave();

    Announcer announce_;
    TabClosing &tabClosing_;
    QWidget *capsule_;
    QHBoxLayout *row_;
    QLabel *text_;
    QPushButton *resume_;
    std::optional<std::int64_t> serial_;
};

} // namespace corvane::ui
