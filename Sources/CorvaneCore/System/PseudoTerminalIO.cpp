/*
 * Passes input and size changes on to the terminal slot, and history requests to the optional
 * history control; without that control, or with its callback unset, a request is passed over.
 */
#include "CorvaneCore/System/PseudoTerminalIO.h"

namespace corvane::core {

// output_ is declared before buffer_, so it is built from buffer before the move empties it.
PseudoTerminalIO::PseudoTerminalIO(std::shared_ptr<TerminalSlot> slot,
                                   std::shared_ptr<OutputBuffer> buffer,
                                   std::optional<HistoryControl> history)
    : output_(buffer), slot_(std::move(slot)), buffer_(std::move(buffer)),
      history_(std::move(history)) {}

void PseudoTerminalIO::send(Bytes bytes) {
    slot_->write(std::move(bytes));
}

void PseudoTerminalIO::resize(int columns, int rows) {
    slot_->resize(columns, rows);
}

void PseudoTerminalIO::scrollHistory(int lines) {
    if (history_ && history_->scroll)
        history_->scroll(lines);
}

void PseudoTerminalIO::leaveHistory() {
    if (history_ && history_->leave)
        history_->leave();
}

std::optional<bool> PseudoTerminalIO::programTracksMouse() {
    if (history_ && history_->tracksMouse)
        return history_->tracksMouse();
    return std::nullopt;
}

} // namespace corvane::core
