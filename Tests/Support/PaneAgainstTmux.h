#pragma once

#include "CorvaneCore/Execution/HostedViewer.h"
#include "CorvaneCore/Execution/LaunchEnvironment.h"
#include "CorvaneCore/System/OutputBuffer.h"
#include "CorvaneCore/System/PseudoTerminalIO.h"
#include "CorvaneCore/System/StoppableWorker.h"
#include "CorvaneCore/System/TerminalSlot.h"
#include "Support/ClientRecord.h"
#include "Support/PaneDifference.h"
#include "Support/PaneParts.h"
#include "Support/PaneSide.h"
#include "Support/PlayerSession.h"
#include "Support/TerminalReplay.h"
#include "Support/TmuxPaneCapture.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::testing {

// The application's pane of a session held in its tmux, held against what tmux holds for the
// session's pane. A real tmux server of the application's configuration runs a session whose
// program (the pane player) prints what the driver hands it and redraws when its size changes,
// as the agents do. The pane is the application's own path: a tmux client attached in a
// pseudo-terminal as a viewer, its output through the viewer's reading and the execution's
// output buffer to the view's side (PaneSide), where the bridge reads it into the terminal's
// emulation, the screen's answers go back as typed input, and a change of the view's room goes
// to the connection, which settles it and hands it on.
//
// After every step, once tmux is quiet (the player has printed everything and redrawn for the
// pane's size), every row of the pane's screen must equal tmux's capture of the pane: text,
// wide characters, attributes, colours, and the cursor (PaneDifference). Where they differ, the
// client's output (recorded on its way to the buffer) is replayed into another terminal
// (TerminalReplay): when that shows what the pane shows, tmux wrote other than it holds, which
// is tmux's own doing; the client is then drawn anew and the pane held against tmux again.
//
// Main thread, with a QCoreApplication: the view's side answers there, and the driver runs the
// main thread's events while it waits.
class PaneAgainstTmux {
public:
    using Redraw = PlayerSession::Redraw;

    static std::filesystem::path installedTmux() { return PlayerSession::installedTmux(); }

    // Starts the server, the session at the given size and its viewer, with the view's side
    // from `side` (the view's parts when none is given). Throws std::runtime_error when tmux or
    // the player cannot be started.
    PaneAgainstTmux(std::filesystem::path player, int columns, int rows,
                    const PaneSideMaker &side = {})
        : player_(std::move(player)), tmux_(player_, columns, rows, true), columns_(columns),
          rows_(rows) {
        record_->restart(columns, rows);
        auto io = startViewer(columns, rows);
        side_ = side ? side(std::move(io), columns, rows)
                     : std::make_unique<PaneParts>(std::move(io), columns, rows);
    }

    ~PaneAgainstTmux() {
        side_.reset();
        if (viewer_)
            viewer_->close();
        recording_.stopWithin(std::chrono::seconds(1));
    }

    PaneAgainstTmux(const PaneAgainstTmux &) = delete;
    PaneAgainstTmux &operator=(const PaneAgainstTmux &) = delete;

    // --- Steps ---

    // The program prints the bytes.
    void print(std::string_view bytes) { tmux_.print(bytes); }
    // The lines the program draws above its input box when it redraws.
    void setLines(std::string_view lines) { tmux_.setLines(lines); }
    void setRedraw(Redraw redraw) { tmux_.setRedraw(redraw); }

    // The view has room for a new grid, which it hands on once the size settles; `meanwhile` is
    // printed before that, which the client then draws for the size the program still has.
    void resizeView(int columns, int rows, std::string_view meanwhile = {}) {
        side_->roomFor(columns, rows);
        printMeanwhile(meanwhile);
        settleSize(columns, rows);
    }
    // The view's room changes twice before the size settles, with `meanwhile` printed between:
    // as when the view shrinks for a moment and grows back.
    void resizeViewTwice(int columns, int rows, std::string_view meanwhile, int thenColumns,
                         int thenRows) {
        side_->roomFor(columns, rows);
        printMeanwhile(meanwhile);
        side_->roomFor(thenColumns, thenRows);
        settleSize(thenColumns, thenRows);
    }

    // Waits until tmux is quiet, then compares: absent when the pane's screen shows what tmux
    // holds for the pane, else the first difference, or the size since the last settle that
    // never reached tmux.
    std::optional<std::string> settle() {
        if (auto failure = std::exchange(sizeFailure_, std::nullopt))
            return failure;
        if (auto failure = tmux_.waitForMark())
            return failure;
        // Most often the pane shows it at once; where it does not for a moment, either its output
        // is still on its way or tmux wrote other than it holds, which the replay tells. The
        // replay is asked after a short while, as the output has mostly arrived by then; where
        // it was not yet, the pane is given its time and the replay asked again before a
        // difference counts.
        auto difference = agreement(std::chrono::milliseconds(250));
        if (!difference)
            return difference;
        if (!tmuxWroteOtherThanItHolds()) {
            difference = agreement(std::chrono::seconds(5));
            if (!difference || !tmuxWroteOtherThanItHolds())
                return difference;
        }
        ++tmuxsOwn_;
        redrawClient();
        return agreement(std::chrono::seconds(5));
    }

    // How many times tmux wrote its client other than what it held, and the client was drawn
    // anew.
    int tmuxsOwnDifferences() const { return tmuxsOwn_; }

    // --- What the pane and tmux show ---

    std::string display(const std::string &format) const { return tmux_.display(format); }
    TmuxPaneCapture capture() const { return tmux_.capture(); }

    // The pane's screen and tmux's capture side by side, row by row, for a failure's message.
    std::string sideBySide() {
        const TmuxPaneCapture captured = capture();
        auto screen = side_->screen();
        std::string out =
            "pane " + std::to_string(screen->columns()) + "x" + std::to_string(screen->rows()) +
            ", cursor " + std::to_string(screen->cursor().column) + "," +
            std::to_string(screen->cursor().row) + "; tmux " + std::to_string(captured.columns) +
            "x" + std::to_string(captured.rows) + ", cursor " +
            std::to_string(captured.cursorColumn) + "," + std::to_string(captured.cursorRow) + "\n";
        const int rows = std::max(screen->rows(), captured.rows);
        for (int r = 0; r < rows; ++r) {
            const std::string shown = r < screen->rows() ? screen->screenRow(r).text() : "";
            std::string held;
            if (r < captured.rows)
                for (const auto &cell : captured.cells[static_cast<std::size_t>(r)])
                    if (cell.width != 0)
                        held += cell.characters.empty() ? std::string(" ")
                                                        : ui::utf8::encode(cell.characters);
            while (!held.empty() && held.back() == ' ')
                held.pop_back();
            out += (shown == held ? "  " : "! ") + std::to_string(r) + " pane |" + shown + "|\n";
            if (shown != held)
                out += "  " + std::to_string(r) + " tmux |" + held + "|\n";
        }
        return out;
    }

private:
    // The viewer as the process manager holds one: its output through the viewer's reading into
    // an output buffer, its terminal in a slot; the execution's terminal over both. On its way
    // to the buffer the output is recorded, as it came.
    std::shared_ptr<core::ExecutionIO> startViewer(int columns, int rows) {
        auto buffer = std::make_shared<core::OutputBuffer>(4 * 1024 * 1024, 1024 * 1024);
        auto read = std::make_shared<core::OutputBuffer>(4 * 1024 * 1024, 1024 * 1024);
        auto slot = std::make_shared<core::TerminalSlot>(nullptr, columns, rows);
        read->setResumeReading([weak = std::weak_ptr<core::TerminalSlot>(slot)] {
            if (const auto held = weak.lock())
                if (const auto terminal = held->current())
                    terminal->resumeReading();
        });
        const ExecutionID id(Uuid::random());
        const core::LaunchVariables captured{
            {"HOME", tmux_.folder().string()}, {"PATH", "/usr/bin:/bin"}, {"LANG", "C.UTF-8"}};
        const auto &server = tmux_.server();
        const core::HostedViewer::Program program{
            server.executable(), server.attachArguments(std::string(PlayerSession::session)),
            captured, false};
        viewer_ = core::HostedViewer::spawn(
            program, core::HostedViewer::environmentList(core::launchEnvironment(captured, {}), id),
            tmux_.folder(), columns, rows);
        slot->fill(viewer_);
        core::HostedViewer::start(viewer_, read, nullptr, nullptr);
        recording_ =
            core::StoppableWorker::start([read, buffer, record = record_](std::stop_token stop) {
                core::OutputStream stream(read);
                while (auto block = stream.next(stop)) {
                    record->wrote(std::string_view(reinterpret_cast<const char *>(block->data()),
                                                   block->size()));
                    (void)buffer->append(std::move(*block));
                }
            });
        return std::make_shared<core::PseudoTerminalIO>(slot, buffer, std::nullopt);
    }

    void printMeanwhile(std::string_view bytes) {
        if (bytes.empty())
            return;
        print(bytes);
        (void)tmux_.waitForMark();
    }

    void settleSize(int columns, int rows) {
        if (columns != columns_ || rows != rows_)
            record_->resized(columns, rows);
        columns_ = columns;
        rows_ = rows;
        side_->settleSize();
        // The size reaches tmux through the client's terminal, a signal and the server: what
        // comes next waits until tmux has it, however busy the machine is. The time goes on
        // passing meanwhile, as it does for the application: a change of room that waited
        // behind the connection's typed answers settles only a quiet period after those.
        const std::string size = std::to_string(columns) + "x" + std::to_string(rows);
        std::string shown;
        if (!PlayerSession::waitFor(
                [&] {
                    shown = tmux_.display("#{pane_width}x#{pane_height}");
                    if (shown == size)
                        return true;
                    side_->settleSize();
                    return false;
                },
                std::chrono::seconds(30)))
            sizeFailure_ =
                "the pane's size " + size + " did not reach tmux (it shows " + shown + ")";
    }

    // The pane agrees with tmux within a while (its output may still be on its way through the
    // client and the bridge): absent, else the last difference seen.
    std::optional<std::string> agreement(std::chrono::milliseconds limit) {
        std::optional<std::string> difference;
        const bool same = PlayerSession::waitFor(
            [&] {
                difference = compare();
                return !difference;
            },
            limit);
        return same ? std::nullopt : difference;
    }

    std::optional<std::string> compare() {
        const TmuxPaneCapture captured = capture();
        auto screen = side_->screen();
        return PaneDifference::between(*screen, captured);
    }

    // Whether another terminal, given what the client wrote, shows what the pane shows.
    bool tmuxWroteOtherThanItHolds() {
        const auto replayed = TerminalReplay::of(player_, record_->entries());
        if (!replayed)
            return false;
        auto screen = side_->screen();
        return !PaneDifference::between(*screen, *replayed);
    }

    // tmux draws the whole client again; the record starts over from there.
    void redrawClient() {
        record_->restart(columns_, rows_);
        std::string client =
            tmux_.server().run({"list-clients", "-F", "#{client_name}"}).outputText();
        client = client.substr(0, client.find('\n'));
        tmux_.server().run({"refresh-client", "-t", client});
    }

    std::filesystem::path player_;
    PlayerSession tmux_;
    int columns_;
    int rows_;
    int tmuxsOwn_ = 0;
    // A size that did not reach tmux, for the next `settle` to tell.
    std::optional<std::string> sizeFailure_;
    std::shared_ptr<ClientRecord> record_ = std::make_shared<ClientRecord>();
    std::shared_ptr<core::PseudoTerminal> viewer_;
    core::StoppableWorker recording_;
    std::unique_ptr<PaneSide> side_;
};

} // namespace corvane::testing
