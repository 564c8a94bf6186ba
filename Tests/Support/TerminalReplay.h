#pragma once

#include "Support/ClientRecord.h"
#include "Support/PlayerSession.h"
#include "Support/TmuxPaneCapture.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace corvane::testing {

// What another terminal shows for what a tmux client wrote: the record replayed, byte for byte
// and at its sizes, into a pane of a tmux of its own (tmux's own emulator, apart from the code
// that wrote the output), read back as its capture. Absent when the replay did not get through.
//
// It tells a pane that shows what tmux wrote from tmux writing other than what it holds.
class TerminalReplay {
public:
    static std::optional<TmuxPaneCapture> of(const std::filesystem::path &player,
                                             const std::vector<ClientRecord::Entry> &record) {
        if (record.empty() || !record.front().bytes.empty())
            return std::nullopt;
        PlayerSession terminal(player, record.front().columns, record.front().rows, false);
        terminal.replay();
        if (terminal.waitForMark())
            return std::nullopt;
        for (std::size_t index = 1; index < record.size(); ++index) {
            const ClientRecord::Entry &entry = record[index];
            if (!entry.bytes.empty()) {
                terminal.print(entry.bytes);
                continue;
            }
            // What came before the new size is drawn before it.
            if (terminal.waitForMark())
                return std::nullopt;
            terminal.resizeWindow(entry.columns, entry.rows);
            const std::string size =
                std::to_string(entry.columns) + "x" + std::to_string(entry.rows);
            if (!PlayerSession::waitFor(
                    [&] { return terminal.display("#{pane_width}x#{pane_height}") == size; },
                    std::chrono::seconds(10)))
                return std::nullopt;
        }
        if (terminal.waitForMark())
            return std::nullopt;
        return terminal.capture();
    }
};

} // namespace corvane::testing
