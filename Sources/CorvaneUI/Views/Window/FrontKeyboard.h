#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace corvane::ui {

class WorkspaceView;

// Gives a window's keyboard to the terminal of its front session when nobody put it anywhere.
// While the window is active and shows a running session's terminal, a keyboard in no widget,
// in the window itself or in a widget out of sight goes to that terminal: when the window becomes
// active, and when the terminal comes into sight (the restored window's first frame of panes, a
// new front). Where the person put the keyboard (the list, the file panel, an editor, a shell)
// it stays. A window that becomes active with its keyboard nowhere would have the toolkit hand
// it to the first widget of its focus chain (the sidebar's fold button), where typed keys reach
// no program: while its session's terminal is not there yet (the session stands in for it, or
// its run ended), the window holds the keyboard itself. Without a session in front (the
// welcome, the empty state, the overview) the toolkit's choice stands.
class FrontKeyboard : public QObject {
public:
    // `running` tells whether the workspace's session content is a running session's terminal.
    FrontKeyboard(QWidget &window, WorkspaceView &workspace, std::function<bool()> running,
                  QObject *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The window became active; the toolkit puts its keyboard back after this.
    void windowActivated();
    // The front terminal came into sight.
    void terminalShown();
    // The terminal that takes a keyboard that is nowhere; none while it is out of sight or its
    // run ended.
    QWidget *takingTerminal() const;
    bool isNowhere(const QWidget *holder) const;

    QWidget &window_;
    WorkspaceView &workspace_;
    std::function<bool()> running_;
};

} // namespace corvane::ui
