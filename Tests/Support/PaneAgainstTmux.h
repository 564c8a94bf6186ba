#pragma once

#include "CorvaneCore/Execution/HostedViewer.h"
#include "CorvaneCore/Execution/LaunchEnvironment.h"
#include "CorvaneCore/System/OutputBuffer.h"
#include "CorvaneCore/System/PseudoTerminalIO.h"
#include "CorvaneCore/System/SystemCommandRunner.h"
#include "CorvaneCore/System/TerminalSlot.h"
#include "CorvaneCore/System/TmuxServer.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "Support/Eventually.h"
#include "Support/PaneDifference.h"
#include "Support/PaneParts.h"
#include "Support/PaneSide.h"
#include "Support/TemporaryFolder.h"
#include "Support/TmuxPaneCapture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::testing {

// The application's pane of a session held in its tmux, held against what tmux holds for the
// session's pane. A real tmux server of the application's configuration runs a session whose
// program (`pane-player`) prints what the driver hands it and redraws when its size changes, as
// the agents do. The pane is the application's own path: a tmux client attached in a
// pseudo-terminal as a viewer, its output through the viewer's reading and the execution's
// output buffer to the view's side (PaneSide), where the bridge reads it into the terminal's
// emulation, the screen's answers go back as typed input, and a change of the view's room goes
// to the connection, which settles it and hands it on.
//
// After every step, once tmux is quiet (the program has printed everything and redrawn for the
// pane's size), every row of the pane's screen must equal tmux's capture of the pane: text,
// wide characters, attributes, colours, and the cursor (PaneDifference).
//
// Main thread, with a QCoreApplication: the view's side answers there, and the driver runs the
// main thread's events while it waits.
class PaneAgainstTmux {
public:
    // How the program in the pane redraws when its size changes (see pane-player).
    enum class Redraw : std::uint8_t { none = 0, whole = 1, frame = 2 };

    static constexpr std::string_view session = "pane";

    static std::filesystem::path installedTmux() {
        for (const char *candidate : {"/usr/bin/tmux", "/usr/local/bin/tmux", "/bin/tmux"})
            if (::access(candidate, X_OK) == 0)
                return candidate;
        return {};
    }

    // Starts the server, the session at the given size running the player, and its viewer, with
    // the view's side from `side` (the view's parts when none is given). Throws
    // std::runtime_error when tmux or the player cannot be started.
    PaneAgainstTmux(const std::filesystem::path &player, int columns, int rows,
                    const PaneSideMaker &side = {})
        : folder_(std::filesystem::path("/tmp")),
          server_(installedTmux(), folder_ / "tmux.sock", folder_ / "tmux.conf",
                  std::make_shared<core::SystemCommandRunner>(std::chrono::milliseconds(200))) {
        if (server_.executable().empty())
            throw std::runtime_error("tmux is not installed");
        server_.writeConfiguration();
        const auto commands = folder_ / "commands";
        if (mkfifo(commands.c_str(), 0600) != 0)
            throw std::runtime_error("no FIFO for the program's commands");
        // Read and write: opening never waits for the program, which opens it in turn.
        commands_ = ::open(commands.c_str(), O_RDWR | O_CLOEXEC);
        if (commands_ < 0)
            throw std::runtime_error("the program's commands cannot be opened");
        server_.createSession(std::string(session), folder_.path(),
                              {player.string(), commands.string()}, {}, columns, rows);
        serverPid_ = std::stol("0" + display("#{pid}"));
        auto io = startViewer(columns, rows);
        side_ = side ? side(std::move(io), columns, rows)
                     : std::make_unique<PaneParts>(std::move(io), columns, rows);
    }

    ~PaneAgainstTmux() {
        side_.reset();
        if (viewer_)
            viewer_->close();
        try {
            server_.run({"kill-server"});
        } catch (...) {
        }
        // A server whose socket went no longer answers: it is ended by its process id, once
        // the process is seen to be this very server.
        if (serverRuns() &&
            !corvane::testing::eventually([&] { return !serverRuns(); }, std::chrono::seconds(5)))
            ::kill(static_cast<pid_t>(serverPid_), SIGKILL);
        ::close(commands_);
    }

    PaneAgainstTmux(const PaneAgainstTmux &) = delete;
    PaneAgainstTmux &operator=(const PaneAgainstTmux &) = delete;

    // --- Steps ---

    // The program prints the bytes.
    void print(std::string_view bytes) { command('p', bytes); }
    // The lines the program draws above its input box when it redraws.
    void setLines(std::string_view lines) { command('f', lines); }
    void setRedraw(Redraw redraw) {
        const char mode = static_cast<char>(redraw);
        command('d', std::string_view(&mode, 1));
    }

    // The view has room for a new grid, which it hands on once the size settles; `meanwhile` is
    // printed before that, which the client then draws for the size the program still has.
    void resizeView(int columns, int rows, std::string_view meanwhile = {}) {
        side_->roomFor(columns, rows);
        printMeanwhile(meanwhile);
        side_->settleSize();
    }
    // The view's room changes twice before the size settles, with `meanwhile` printed between:
    // as when the view shrinks for a moment and grows back.
    void resizeViewTwice(int columns, int rows, std::string_view meanwhile, int thenColumns,
                         int thenRows) {
        side_->roomFor(columns, rows);
        printMeanwhile(meanwhile);
        side_->roomFor(thenColumns, thenRows);
        side_->settleSize();
    }

    // Waits until tmux is quiet, then compares: absent when the pane's screen shows what tmux
    // holds for the pane, else the first difference.
    std::optional<std::string> settle() {
        if (auto failure = waitForMark())
            return failure;
        std::optional<std::string> difference;
        const bool same = waitFor(
            [&] {
                difference = compare();
                return !difference;
            },
            std::chrono::seconds(5));
        return same ? std::nullopt : difference;
    }

    // --- What the pane and tmux show ---

    // The value of a tmux format for the session's pane.
    std::string display(const std::string &format) const {
        std::string text =
            server_.run({"display-message", "-p", "-t", "=" + std::string(session) + ":", format})
                .outputText();
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    // What tmux holds for the pane now.
    TmuxPaneCapture capture() const {
        TmuxPaneCapture captured;
        if (!captured.readState(display(TmuxPaneCapture::stateFormat)))
            return captured;
        captured.readRows(
            server_.run({"capture-pane", "-p", "-e", "-N", "-t", "=" + std::string(session) + ":"})
                .outputText());
        return captured;
    }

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
    // an output buffer, its terminal in a slot; the execution's terminal over both.
    std::shared_ptr<core::ExecutionIO> startViewer(int columns, int rows) {
        auto buffer = std::make_shared<core::OutputBuffer>(4 * 1024 * 1024, 1024 * 1024);
        auto slot = std::make_shared<core::TerminalSlot>(nullptr, columns, rows);
        buffer->setResumeReading([weak = std::weak_ptr<core::TerminalSlot>(slot)] {
            if (const auto held = weak.lock())
                if (const auto terminal = held->current())
                    terminal->resumeReading();
        });
        const ExecutionID id(Uuid::random());
        const core::LaunchVariables captured{
            {"HOME", folder_.path().string()}, {"PATH", "/usr/bin:/bin"}, {"LANG", "C.UTF-8"}};
        const core::HostedViewer::Program program{
            server_.executable(), server_.attachArguments(std::string(session)), captured, false};
        viewer_ = core::HostedViewer::spawn(
            program, core::HostedViewer::environmentList(core::launchEnvironment(captured, {}), id),
            folder_.path(), columns, rows);
        slot->fill(viewer_);
        core::HostedViewer::start(viewer_, buffer, nullptr, nullptr);
        return std::make_shared<core::PseudoTerminalIO>(slot, buffer, std::nullopt);
    }

    // Whether the server's process still runs (a zombie has ended) with this server's socket.
    bool serverRuns() const {
        if (serverPid_ <= 0)
            return false;
        const auto process = std::filesystem::path("/proc") / std::to_string(serverPid_);
        std::ifstream stat(process / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z')
            return false;
        std::ifstream cmdline(process / "cmdline", std::ios::binary);
        const std::string words{std::istreambuf_iterator<char>(cmdline),
                                std::istreambuf_iterator<char>()};
        return words.find(server_.socket().string()) != std::string::npos;
    }

    void command(char kind, std::string_view payload) {
        std::string record(1, kind);
        const auto length = static_cast<std::uint32_t>(payload.size());
        for (int i = 0; i < 4; ++i)
            record += static_cast<char>((length >> (8 * i)) & 0xff);
        record.append(payload);
        std::string_view rest = record;
        while (!rest.empty()) {
            const ssize_t wrote = ::write(commands_, rest.data(), rest.size());
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                throw std::runtime_error("the program's commands cannot be written");
            rest.remove_prefix(static_cast<std::size_t>(wrote));
        }
    }

    void printMeanwhile(std::string_view bytes) {
        if (bytes.empty())
            return;
        print(bytes);
        (void)waitForMark();
    }

    // Marks the program's output and waits until tmux has read it and the program has redrawn
    // for the pane's size; the reason when that does not come.
    std::optional<std::string> waitForMark() {
        const std::string number = std::to_string(++marks_);
        command('m', number);
        std::string seen;
        const bool marked = waitFor(
            [&] {
                seen = display("#{pane_title} #{pane_width}x#{pane_height}");
                const auto space = seen.find(' ');
                return space != std::string::npos &&
                       seen.substr(0, space) == "mark-" + number + "-" + seen.substr(space + 1);
            },
            std::chrono::seconds(20));
        if (marked)
            return std::nullopt;
        return "the program in the pane did not get to mark " + number + " (tmux shows \"" + seen +
               "\")";
    }

    std::optional<std::string> compare() {
        const TmuxPaneCapture captured = capture();
        auto screen = side_->screen();
        return PaneDifference::between(*screen, captured);
    }

    // Waits for the condition, running the main thread's events meanwhile.
    static bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds limit) {
        return corvane::testing::eventually(
            [&] {
                ui::EventLoop::drain();
                return condition();
            },
            limit, std::chrono::milliseconds(2));
    }

    TemporaryFolder folder_;
    core::TmuxServer server_;
    int commands_ = -1;
    long serverPid_ = 0;
    int marks_ = 0;
    std::shared_ptr<core::PseudoTerminal> viewer_;
    std::unique_ptr<PaneSide> side_;
};

} // namespace corvane::testing
