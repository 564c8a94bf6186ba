#pragma once

#include "CorvaneUI/Terminal/HostedScroll.h"
#include "CorvaneUI/Terminal/KeyEncoder.h"
#include "CorvaneUI/Views/Terminal/TerminalWidget.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

// Every terminal the application shows: the component plus what the application decides —
// refused input, dropped files typed as shell-escaped paths, Ctrl-click on file names handed to
// the owner, Alt as Meta by side, modified Return for programs in tmux, and the wheel of
// terminals whose history tmux holds. Made only by the terminal view registry.
class CorvaneTerminalView : public TerminalWidget {
    Q_OBJECT

public:
    explicit CorvaneTerminalView(QWidget *parent = nullptr);

    OptionAsMeta optionAsMeta = OptionAsMeta::left;
    bool isHosted = false;
    bool encodesModifiedReturn = true;
    std::shared_ptr<HostedScroll> hostedScroll;
    // The owner's link handler: true when it handled the link.
    std::function<bool(const std::string &)> openLink;
    std::function<void()> refuseDrop;
    // The computer the terminal's program runs on; none for this computer.
    std::optional<std::string> machine;
    bool linkWasRequested = false;
    bool draggedSincePress = false;
    // The system beep; tests listen to it.
    std::function<void()> beep;

    bool refusesInput() const { return refusesInput_; }
    void setRefusesInput(bool refuses);

    void paste(const std::string &text) override;
    // Held by tmux, the history shows in tmux's own copy of the screen.
    bool showsHistory() const override;

    // The file-name-like word under a point of the viewport, across soft-wrapped rows.
    std::optional<std::string> wordAt(QPointF point) const;
    // One string per cell of a visible row: its character, "" for the second half of a wide
    // one, a space where the text ran out.
    static std::vector<std::string> columnsOf(const std::string &text,
                                              const std::vector<int> &widths);
    static std::string shellEscaped(const std::string &text);
    // The text a drop of these paths types: each shell-escaped, joined and followed by a space;
    // none when a path holds a control character (such a name is refused, never typed).
    static std::optional<std::string> dropText(const std::vector<std::string> &paths);

    // The application's key handling in front of the component's; true when it took the key.
    bool interceptKey(QKeyEvent *event);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void ring();
    // Whether the wheel and the history keys go to tmux's history of the execution.
    bool tmuxScrolls() const;

    bool refusesInput_ = false;
    int clickCount_ = 1;
};

} // namespace corvane::ui
