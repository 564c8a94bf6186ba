/*
 * Runs typed bytes and sizes through one queue, one event at a time: post adds an event, next
 * takes events while nothing is under way, and run starts one. A call to the execution sets busy_,
 * and its answer clears it and calls next again, so the queue stands still until that answer
 * comes. Links, bells and clipboard writes bypass the queue and act at once. The object has to be
 * owned by a shared_ptr, since the callbacks reach it through weak_from_this.
 */
#include "CorvaneUI/Terminal/TerminalConnection.h"

#include "CorvaneUI/Terminal/ClipboardRequest.h"

namespace corvane::ui {

TerminalConnection::TerminalConnection(std::shared_ptr<TerminalExecution> execution,
                                       std::shared_ptr<HostedScroll> hostedScroll,
                                       std::shared_ptr<TerminalTimers> timers, Settings settings)
    : execution_(std::move(execution)), hostedScroll_(std::move(hostedScroll)),
      timers_(std::move(timers)), settings_(std::move(settings)) {}

void TerminalConnection::finish() {
    finished_ = true;
    if (settleTimer_)
        settleTimer_->cancel();
    settleTimer_.reset();
}

void TerminalConnection::typed(std::string bytes) {
    if (hooks_.refusesInput && hooks_.refusesInput())
        return;
    post(Input{std::move(bytes)});
}

void TerminalConnection::sizeChanged(int columns, int rows) {
    post(Resize{columns, rows});
}

void TerminalConnection::post(HostEvent event) {
    if (finished_)
        return;
    events_.push_back(std::move(event));
    if (!busy_)
        next();
}

void TerminalConnection::next() {
    while (!events_.empty() && !busy_) {
        HostEvent event = std::move(events_.front());
        events_.pop_front();
        run(std::move(event));
    }
}

void TerminalConnection::run(HostEvent event) {
    std::weak_ptr<TerminalConnection> weak = weak_from_this();
    auto resume = [weak] {
        if (auto self = weak.lock()) {
            self->busy_ = false;
            self->next();
        }
    };
    // A resize only records the newest size and restarts the timer, so 80x24 and then 90x30 within
    // settleDelay gives the execution 90x30 alone. It leaves busy_ unset, so next goes straight
    // on.
    if (const auto *resize = std::get_if<Resize>(&event)) {
        if (settleTimer_)
            settleTimer_->cancel();
        settleTimer_ = timers_->after(settleDelay, [weak] {
            if (auto self = weak.lock())
                self->post(SettleResize{});
        });
        pendingColumns_ = resize->columns;
        pendingRows_ = resize->rows;
        settled_ = false;
        return;
    }
    if (std::holds_alternative<SettleResize>(event)) {
        // Input that ran before the timer has already given the size; giving it again would pass
        // on the zeroed pending values.
        if (settled_)
            return;
        settled_ = true;
        busy_ = true;
        giveSize(resume);
        return;
    }
    // Typed input: leave the history tmux shows, apply the size the user sees, then send.
    auto &input = std::get<Input>(event);
    busy_ = true;
    // The steps that apply run each from the answer to the one before: leaveHistory, giveSize,
    // then send, whose answer is resume. The bytes are moved along, so each callback may run only
    // once.
    auto send = [weak, bytes = std::move(input.bytes), resume]() mutable {
        auto self = weak.lock();
        if (!self)
            return;
        auto deliver = [weak, bytes = std::move(bytes), resume]() mutable {
            if (auto self = weak.lock())
                self->execution_->send(std::move(bytes), resume);
        };
        if (!self->settled_) {
            self->settled_ = true;
            self->giveSize(std::move(deliver));
        } else {
            deliver();
        }
    };
    if (hostedScroll_ && hostedScroll_->takeHistoryMayBeShown())
        execution_->leaveHistory(std::move(send));
    else
        send();
}

void TerminalConnection::giveSize(std::function<void()> done) {
    const int columns = pendingColumns_, rows = pendingRows_;
    pendingColumns_ = pendingRows_ = 0;
    // The screen takes the size first, so it is already set when the execution is told to resize.
    if (hooks_.applySize)
        hooks_.applySize(columns, rows);
    execution_->resize(columns, rows, std::move(done));
}

void TerminalConnection::openLink(const std::string &link) {
    // The request is noted before any handler runs, whoever ends up opening the link.
    if (hooks_.noteLinkRequested)
        hooks_.noteLinkRequested();
    if (hooks_.openLink && hooks_.openLink(link))
        return;
    if (settings_.openLinkByDefault)
        settings_.openLinkByDefault(link);
}

void TerminalConnection::bell() {
    if (settings_.beep)
        settings_.beep();
}

void TerminalConnection::osc(int code, const std::string &payload) {
    if (code == 52)
        clipboardRequest(payload);
}

void TerminalConnection::clipboardRequest(const std::string &payload) {
    const ClipboardRequest::Value request = ClipboardRequest::parse(payload);
    const auto *write = std::get_if<ClipboardRequest::Write>(&request);
    // Queries are never answered: no program reads the clipboard through a terminal.
    if (!write)
        return;
    // An unset mayCopy counts as a refusal.
    if (!settings_.mayCopy || !settings_.mayCopy())
        return;
    if (settings_.writeClipboard)
        settings_.writeClipboard(write->text);
    if (settings_.onCopy)
        settings_.onCopy(characterCount(write->text));
}

} // namespace corvane::ui
