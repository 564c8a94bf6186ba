#pragma once

#include "model/SessionSummary.h"

#include "CorvaneUI/Views/Common/LiveScope.h"
#include "CorvaneUI/Views/Common/SessionTexts.h"

#include <QToolButton>

#include <optional>

namespace corvane::ui {

class TabClosing;

// The round button at the end of a session's tab: it stops a running agent and closes the tab
// of an ended one. The window model decides what a click does; the button shows the state,
// words its help from the model on every change, and forwards the click.
class CloseOrStopButton : public QToolButton {
public:
    // The help is worded from `texts`; a click goes to `tabClosing`.
    CloseOrStopButton(SessionTexts::Sources texts, TabClosing &tabClosing,
                      QWidget *parent = nullptr);

    void setSession(const SessionSummary &session, bool isRunning);
    bool isRunning() const { return isRunning_; }
    bool isHovering() const { return isHovering_; }
    // The symbol drawn now, for tests and the pictures.
    const char *symbol() const;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void render();

    SessionTexts::Sources texts_;
    TabClosing &tabClosing_;
    std::optional<SessionSummary> session_;
    bool isRunning_ = false;
    bool isHovering_ = false;
    LiveScope live_;
};

} // namespace corvane::ui
