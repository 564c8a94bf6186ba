#pragma once

#include "CorvaneUI/Views/Common/SessionTexts.h"

#include "model/ExecutionID.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QGridLayout;
class QStackedLayout;

namespace corvane::ui {

class CorvaneTerminalView;
class RemoteOverlayView;
class RunController;
class ShellActions;
class ShellTabBarView;
class TerminalSlot;
class TerminalLinks;
class WindowLayout;

// The shells beside a session: the tab bar, and under it the terminal of the front shell (with
// what covers it while its computer is away), or a spinner on the shell's colour until that
// terminal is connected.
class ShellPaneView : public QWidget {
public:
    // The window's parts the pane reads and hands gestures to.
    struct Facets {
        SessionTexts::Sources texts;
        ShellActions &actions;
        const WindowLayout &layout;
        TerminalLinks &links;
        // The shown run, whose terminal's colours the cover over a shell takes.
        const RunController &run;
    };
    explicit ShellPaneView(const Facets &facets, QWidget *parent = nullptr);
    // Lets go of the shell terminal shown, which is the registry's.
    ~ShellPaneView() override;

    // The pane stands beside `session`; its shells are filed under `owner`.
    void showShells(const SessionKey &owner, const SessionSummary &session);

    ShellTabBarView *tabBar() const { return bar_; }
    bool showsPlaceholder() const;
    QWidget *placeholder() const { return placeholder_; }
    // Whether this window's keyboard is in this pane's terminal.
    bool hasKeyboard() const;
    // Whether it is, or was in the terminal of a shell that went and has gone nowhere since: Qt
    // leaves a window's keyboard with nothing when the terminal that had it is deleted, which
    // happens before the pane draws again.
    bool hadKeyboard() const;

private:
    void render();
    void place(QWidget *terminal, std::optional<ExecutionID> shell);
    bool holds(const QWidget *widget) const;
    void noteKeyboard(QWidget *now);
    void keepKeyboard();

    Facets facets_;
    std::optional<SessionKey> owner_;
    // The owner whose shell terminal was placed last.
    std::optional<SessionKey> placedFor_;
    // The shell whose terminal is placed.
    std::optional<ExecutionID> placedShell_;
    // The shell whose terminal the window's keyboard was last seen in, while it has not moved
    // to another widget of the window.
    std::optional<ExecutionID> keyboardShell_;
    std::optional<SessionSummary> session_;
    ShellTabBarView *bar_;
    QStackedLayout *content_;
    QWidget *placeholder_;
    QWidget *terminalPage_;
    QGridLayout *terminalArea_;
    // The front shell's terminal, back here once another window lets it go.
    TerminalSlot *terminal_;
    RemoteOverlayView *overlay_;
    QObject *live_ = nullptr;
};

} // namespace corvane::ui
