#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace corvane::ui {

class MainWindow;
class RunController;
class SessionStandInView;
class WorkspaceView;

// Gives a window's keyboard to its front session when nobody put it anywhere. While the window
// is active and shows a running session's terminal, a keyboard in no widget, in the window
// itself or in a widget out of sight goes to that terminal: when the window becomes active, and
// when the terminal comes into sight (the restored window's first frame of panes, a new front).
// A front session without a running terminal gives it to its view instead (its preview), when
// that is in sight. Where the person put the keyboard (the list, the file panel, an editor, a
// shell) it stays. A window that becomes active with its keyboard nowhere would have the toolkit
// hand it to the first widget of its focus chain (the sidebar's fold button), where typed keys
// reach no program: while its session has neither in sight yet (it stands in for a terminal on
// its way, or its run ended), the window holds the keyboard itself. Without a session in front
// (the welcome, the empty state, the overview) the toolkit's choice stands.
class FrontKeyboard : public QObject {
public:
    // What the keyboard watch reads of the window's front.
    struct Front {
        // Whether the workspace's session content is a running session's terminal.
        std::function<bool()> running;
        // The view of a front session without a running terminal that takes the keyboard; none
        // while there is no such view.
        std::function<QWidget *()> sessionView;
    };
    FrontKeyboard(MainWindow &window, WorkspaceView &workspace, Front front, QObject *parent);
    // The watch of a window's workspace, whose front is the shown run's and, without a terminal,
    // the stand-in's preview.
    static FrontKeyboard *attach(MainWindow &window, const RunController &run,
                                 SessionStandInView &standIn, QObject *parent);

    // The front session's view came into sight.
    void sessionViewShown();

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
    QWidget *sessionView() const;
    bool isNowhere(const QWidget *holder) const;

    MainWindow &window_;
    WorkspaceView &workspace_;
    Front front_;
};

} // namespace corvane::ui
