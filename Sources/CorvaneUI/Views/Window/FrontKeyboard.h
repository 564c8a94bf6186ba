#pragma once

#include "model/SessionKey.h"

#include <QObject>

#include <functional>
#include <optional>

class QWidget;

namespace corvane::ui {

class MainWindow;
class RunController;
class SessionStandInView;
class WindowTabs;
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
//
// What was typed while the window showed its progress page (`MainWindow::heldKeys`) goes to the
// front session's terminal when that takes the keyboard, the session in front when the panes
// came; it is dropped once no terminal is coming for it (the overview, a preview, another
// session in front) or the keyboard went elsewhere.
class FrontKeyboard : public QObject {
public:
    // What the keyboard watch reads of the window's front.
    struct Front {
        // Whether the workspace's session content is a running session's terminal.
        std::function<bool()> running;
        // The view of a front session without a running terminal that takes the keyboard; none
        // while there is no such view.
        std::function<QWidget *()> sessionView;
        // Whether a terminal is on its way to the front session's place: it resumes, or its
        // computer has not answered yet.
        std::function<bool()> terminalComing;
        // The session in front, if any.
        std::function<std::optional<SessionKey>()> key;
    };
    FrontKeyboard(MainWindow &window, WorkspaceView &workspace, Front front, QObject *parent);
    // The watch of a window's workspace, whose front is the shown run's, the tabs' open session
    // and, without a terminal, the stand-in's preview.
    static FrontKeyboard *attach(MainWindow &window, const RunController &run,
                                 const WindowTabs &tabs, SessionStandInView &standIn,
                                 QObject *parent);

    // The front session's view came into sight.
    void sessionViewShown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The window became active; the toolkit puts its keyboard back after this.
    void windowActivated();
    // The front terminal came into sight.
    void terminalShown();
    // The panes came into view: what was typed before has a session to go to, or none.
    void panesShown();
    void keyboardMoved(QWidget *now);
    // The terminal that takes a keyboard that is nowhere; none while it is out of sight or its
    // run ended.
    QWidget *takingTerminal() const;
    QWidget *sessionView() const;
    bool isNowhere(const QWidget *holder) const;
    // Whether there are held keys to give or drop now, for the session they were typed for
    // (those typed for another are dropped).
    bool decidesHeldKeys();
    void giveHeldKeys(QWidget &terminal);
    void dropHeldKeys();

    MainWindow &window_;
    WorkspaceView &workspace_;
    Front front_;
    // The session in front when the panes came, for which the held keys were typed.
    std::optional<SessionKey> heldFor_;
};

} // namespace corvane::ui
