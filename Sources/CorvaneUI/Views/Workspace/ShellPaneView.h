#pragma once

#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QGridLayout;
class QStackedLayout;

namespace corvane::ui {

class AppModel;
class CorvaneTerminalView;
class RemoteOverlayView;
class ShellTabBarView;

// The shells beside a session: the tab bar, and under it the terminal of the front shell (with
// what covers it while its computer is away), or a spinner on the shell's colour until that
// terminal is connected.
class ShellPaneView : public QWidget {
public:
    explicit ShellPaneView(AppModel &app, QWidget *parent = nullptr);

    // The pane stands beside `session`; its shells are filed under `owner`.
    void showShells(const SessionKey &owner, const SessionSummary &session);

    ShellTabBarView *tabBar() const { return bar_; }
    // The front shell's terminal while one is shown.
    QWidget *terminal() const { return terminal_.data(); }
    bool showsPlaceholder() const;
    QWidget *placeholder() const { return placeholder_; }
    RemoteOverlayView *overlay() const { return overlay_; }
    // Whether the keyboard is in this pane's terminal.
    bool hasKeyboard() const;

private:
    void render();
    void place(QWidget *terminal);

    AppModel &app_;
    std::optional<SessionKey> owner_;
    std::optional<SessionSummary> session_;
    ShellTabBarView *bar_;
    QStackedLayout *content_;
    QWidget *placeholder_;
    QWidget *terminalPage_;
    QGridLayout *terminalArea_;
    QPointer<QWidget> terminal_;
    RemoteOverlayView *overlay_;
    QObject *live_ = nullptr;
};

} // namespace corvane::ui
