#include "CorvaneCore/System/TerminalSlot.h"

namespace corvane::core {

TerminalSlot::TerminalSlot(std::shared_ptr<PseudoTerminal> terminal, int columns, int rows)
    : terminal_(std::move(terminal)), columns_(columns), rows_(rows) {}

void TerminalSlot::write(Bytes bytes) {
    std::shared_ptr<PseudoTerminal> terminal;
    {
        std::lock_guard guard(lock_);
        if (!terminal_) {
            if (pending_.size() + bytes.size() <= pendingLimit)
                pending_.insert(pending_.end(), bytes.begin(), bytes.end());
            return;
        }
        terminal = terminal_;
    }
    terminal->write(std::move(bytes));
}

void TerminalSlot::resize(int columns, int rows) {
    std::shared_ptr<PseudoTerminal> terminal;
    {
        std::lock_guard guard(lock_);
        columns_ = columns;
        rows_ = rows;
        terminal = terminal_;
    }
    if (terminal)
        terminal->resize(columns, rows);
}

void TerminalSlot::fill(std::shared_ptr<PseudoTerminal> terminal) {
    std::shared_ptr<PseudoTerminal> previous;
    {
        std::lock_guard guard(lock_);
        previous = std::exchange(terminal_, std::move(terminal));
        if (terminal_) {
            Bytes pending = std::exchange(pending_, Bytes());
            // Both only queue work on the terminal's own thread, so the lock is held briefly and
            // the size always comes before the kept input.
            terminal_->resize(columns_, rows_);
            if (!pending.empty())
                terminal_->write(std::move(pending));
        }
    }
    // Letting go of a terminal may wait for its thread; never under the lock.
    previous.reset();
}

std::shared_ptr<PseudoTerminal> TerminalSlot::current() const {
    std::lock_guard guard(lock_);
    return terminal_;
}

std::pair<int, int> TerminalSlot::size() const {
    std::lock_guard guard(lock_);
    return {columns_, rows_};
}

void TerminalSlot::vacate(const std::shared_ptr<PseudoTerminal> &terminal) {
    std::shared_ptr<PseudoTerminal> previous;
    {
        std::lock_guard guard(lock_);
        if (terminal_ == terminal)
            previous = std::move(terminal_);
    }
}

} // namespace corvane::core
