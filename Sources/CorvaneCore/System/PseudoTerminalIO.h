#pragma once

#include "CorvaneCore/System/ExecutionIO.h"
#include "CorvaneCore/System/OutputBuffer.h"
#include "CorvaneCore/System/TerminalSlot.h"

#include <memory>
#include <optional>

namespace corvane::core {

// An execution's terminal side made of the output buffer its terminal fills, the slot holding
// that terminal, and, when a tmux server keeps the history, the control of that history.
class PseudoTerminalIO : public ExecutionIO {
public:
    PseudoTerminalIO(std::shared_ptr<TerminalSlot> slot, std::shared_ptr<OutputBuffer> buffer,
                     std::optional<HistoryControl> history);

    OutputStream &output() override { return output_; }
    void send(Bytes bytes) override;
    void resize(int columns, int rows) override;
    std::optional<std::pair<int, int>> size() const override { return slot_->size(); }
    bool historyIsHosted() const override { return history_.has_value(); }
    void scrollHistory(int lines) override;
    void leaveHistory() override;
    std::optional<bool> programTracksMouse() override;

private:
    OutputStream output_;
    std::shared_ptr<TerminalSlot> slot_;
    std::shared_ptr<OutputBuffer> buffer_;
    std::optional<HistoryControl> history_;
};

} // namespace corvane::core
