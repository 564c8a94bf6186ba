#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QGridLayout;
class QWidget;

namespace corvane::ui {

// The place of one terminal view in a window: the view is the registry's and outlives any
// window, so a slot only borrows it. Another window may take the view while this slot still
// wants it (the session or its shell opened there); once that window lets it go (it closed, or
// shows something else), the view comes back here by itself.
class TerminalSlot : public QObject {
public:
    // The view stands in `area`'s first cell, under what else lies there.
    TerminalSlot(QGridLayout &area, QObject *parent);

    // Wants `terminal` here, in place of the one before, which is let go; none lets go. A new
    // view is taken from the window that shows it; the one wanted already is not.
    void hold(QWidget *terminal);
    QWidget *terminal() const { return wanted_.data(); }
    // Whether the wanted view stands here now, rather than in another window.
    bool holdsHere() const;
    // Whether the view shows while it stands here (something may stand in for it meanwhile).
    void setShown(bool shown);

    // The wanted view came into sight here.
    std::function<void()> onShown;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *host() const;
    void place();
    void letGo(QWidget &terminal);

    QGridLayout &area_;
    QPointer<QWidget> wanted_;
    bool shown_ = true;
};

} // namespace corvane::ui
