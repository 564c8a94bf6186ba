#pragma once

#include "CorvaneCore/System/PseudoTerminal.h"
#include "model/Bytes.h"

#include <memory>
#include <mutex>
#include <utility>

namespace corvane::core {

// Holds the terminal that currently serves an execution's view. It may be empty for a while,
// for instance while a new viewer is being attached; it then keeps the input (up to 64 KiB) and
// the window size given meanwhile, and hands both to the next terminal it holds.
class TerminalSlot {
public:
    static constexpr std::size_t pendingLimit = 65536;

    TerminalSlot(std::shared_ptr<PseudoTerminal> terminal, int columns, int rows);

    TerminalSlot(const TerminalSlot &) = delete;
    TerminalSlot &operator=(const TerminalSlot &) = delete;

    // To the held terminal; while empty, kept only when everything kept stays within the limit,
    // else the new bytes are dropped whole.
    void write(Bytes bytes);
    // Remembers the size and gives it to the held terminal.
    void resize(int columns, int rows);
    // Holds `terminal` (the previous one is let go) and gives it the remembered size, then the
    // input kept meanwhile. An absent terminal empties the slot.
    void fill(std::shared_ptr<PseudoTerminal> terminal);
    std::shared_ptr<PseudoTerminal> current() const;
    // The remembered size, columns first.
    std::pair<int, int> size() const;
    // Empties the slot only when it still holds exactly `terminal`.
    void vacate(const std::shared_ptr<PseudoTerminal> &terminal);

private:
    mutable std::mutex lock_;
    std::shared_ptr<PseudoTerminal> terminal_;
    Bytes pending_;
    int columns_;
    int rows_;
};

} // namespace corvane::core
