#pragma once

#include "CorvaneUI/Terminal/HostedScroll.h"
#include "CorvaneUI/Terminal/TerminalExecution.h"
#include "CorvaneUI/Terminal/TerminalTimers.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace corvane::ui {

// Joins a terminal view to its execution: typed bytes and size changes go to the execution in
// order (a burst of sizes settles into one, which the view's screen takes as the execution is
// given it), links go to the view's owner or the default opener, and programs' clipboard writes
// (OSC 52) reach the clipboard when allowed. Main thread.
class TerminalConnection : public std::enable_shared_from_this<TerminalConnection> {
public:
    static constexpr TerminalTimers::Duration settleDelay{60};

    // What the connection needs of the view it serves.
    struct ViewHooks {
        std::function<bool()> refusesInput;
        std::function<void()> noteLinkRequested;
        // The owner's link handler: true when it handled the link. Empty when none is set.
        std::function<bool(const std::string &)> openLink;
        // The view's screen takes the size the execution is about to be given.
        std::function<void(int columns, int rows)> applySize;
    };

    struct Settings {
        std::function<void(const std::string &)> writeClipboard;
        std::function<bool()> mayCopy;
        std::function<void(std::size_t characters)> onCopy;
        // The default opening of a link nobody else handled.
        std::function<void(const std::string &)> openLinkByDefault;
        std::function<void()> beep;
    };

    TerminalConnection(std::shared_ptr<TerminalExecution> execution,
                       std::shared_ptr<HostedScroll> hostedScroll,
                       std::shared_ptr<TerminalTimers> timers, Settings settings);

    void attach(ViewHooks hooks) { hooks_ = std::move(hooks); }
    // Ends the connection: queued events still run, nothing new is taken.
    void finish();

    // The view's callbacks.
    void typed(std::string bytes);
    void sizeChanged(int columns, int rows);
    void openLink(const std::string &link);
    void bell();
    void osc(int code, const std::string &payload);
    void clipboardRequest(const std::string &payload);

private:
    struct Input {
        std::string bytes;
    };
    struct Resize {
        int columns;
        int rows;
    };
    struct SettleResize {};
    using HostEvent = std::variant<Input, Resize, SettleResize>;

    void post(HostEvent event);
    void next();
    void run(HostEvent event);
    void sendInput(std::string bytes);
    // The pending size to the view's screen and then to the execution; `done` once it has it.
    void giveSize(std::function<void()> done);

    std::shared_ptr<TerminalExecution> execution_;
    std::shared_ptr<HostedScroll> hostedScroll_;
    std::shared_ptr<TerminalTimers> timers_;
    Settings settings_;
    ViewHooks hooks_;

    std::deque<HostEvent> events_;
    bool busy_ = false;
    bool finished_ = false;
    bool settled_ = true;
    int pendingColumns_ = 0;
    int pendingRows_ = 0;
    std::unique_ptr<TerminalTimers::Handle> settleTimer_;
};

} // namespace corvane::ui
