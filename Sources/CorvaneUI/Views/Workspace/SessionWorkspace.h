#pragma once

#include "CorvaneUI/Files/Workspace/WorkspacePlacement.h"

#include <QWidget>

#include <functional>

class QGridLayout;
class QVBoxLayout;

namespace corvane::ui {

class Divider;
class EditorSplit;
class TerminalSlot;

// The area of the session a window has open: its content (the terminal, under the banner of a
// process that ended with a divider below it and with what covers it while its computer is
// away, or the view that stands in for it) and, split from it below or beside, the pane of
// the shells opened beside the session.
class SessionWorkspace : public QWidget {
public:
    // The shells' minimum width beside the session, and the share a double-click on the split
    // gives back below it.
    static constexpr int shellMinimumWidth = 280;
    static constexpr double shellResetFraction = 0.4;

    explicit SessionWorkspace(QWidget *parent = nullptr);
    // Lets go of the terminal shown, which is not its own to delete.
    ~SessionWorkspace() override;

    // Shows `terminal` as the session's content in place of the one before; the caller keeps
    // owning it (a terminal view outlives the window that shows it) and may delete it while it
    // is shown. Another window may take it meanwhile: it comes back once let go there. Let go
    // of with the keyboard, it leaves the keyboard in the window.
    void showTerminal(QWidget *terminal);
    QWidget *terminal() const;
    // The terminal came into sight here.
    std::function<void()> onTerminalShown;

    // The banner over the terminal (a process that ended), with a divider under it while it
    // shows; the workspace takes it over.
    void setBanner(QWidget *banner);
    // What lies over the terminal (a remote computer away); the workspace takes it over.
    void setOverlay(QWidget *overlay);
    // What stands in for a session without a terminal (starting, away, or its preview), in the
    // terminal's place; the workspace takes it over. `showStandIn` shows it, or the terminal.
    void setStandIn(QWidget *standIn);
    void showStandIn(bool shown);
    bool showsStandIn() const { return standsIn_; }

    // The shells beside the session: the second side of the split, below or beside the content,
    // taking `fraction` of the split. The workspace takes the pane over.
    void setShellPane(QWidget *pane);
    void showShellPane(bool shown, WorkspacePlacement placement, double fraction);
    bool showsShellPane() const;
    EditorSplit *split() const { return split_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void releaseKeyboard();
    void showDivider();

    EditorSplit *split_;
    QWidget *content_;
    QVBoxLayout *contentLayout_;
    Divider *bannerDivider_;
    QWidget *banner_ = nullptr;
    QGridLayout *terminalArea_;
    TerminalSlot *terminal_;
    QWidget *standIn_ = nullptr;
    bool standsIn_ = false;
    QWidget *shellPane_ = nullptr;
};

} // namespace corvane::ui
