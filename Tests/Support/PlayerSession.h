#pragma once

#include "CorvaneCore/System/SystemCommandRunner.h"
#include "CorvaneCore/System/TmuxServer.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "Support/Eventually.h"
#include "Support/OrphanCleanup.h"
#include "Support/TemporaryFolder.h"
#include "Support/TmuxPaneCapture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace corvane::testing {

// A tmux server of its own with one session, "pane", whose program is the pane player
// (pane-player), driven through the player's commands; the server ends with the object, or with
// the process when that ends first, however it ends (OrphanCleanup).
// `applicationConfiguration`: the server runs with the application's configuration, as the
// sessions it holds do; otherwise with tmux's own settings less the status line, as a terminal.
//
// Main thread: waiting runs the main thread's events.
class PlayerSession {
public:
    // How the player redraws when its size changes.
    enum class Redraw : std::uint8_t { none = 0, whole = 1, frame = 2 };

    static constexpr std::string_view session = "pane";

    static std::filesystem::path installedTmux() {
        for (const char *candidate : {"/usr/bin/tmux", "/usr/local/bin/tmux", "/bin/tmux"})
            if (::access(candidate, X_OK) == 0)
                return candidate;
        return {};
    }

    // Throws std::runtime_error when tmux or the player cannot be started.
    PlayerSession(const std::filesystem::path &player, int columns, int rows,
                  bool applicationConfiguration)
        : folder_(std::filesystem::path("/tmp")),
          server_(installedTmux(), folder_ / "tmux.sock", folder_ / "tmux.conf",
                  std::make_shared<core::SystemCommandRunner>(std::chrono::milliseconds(200))),
          cleanup_(server_.executable(), server_.socket(), folder_.path()) {
        if (server_.executable().empty())
            throw std::runtime_error("tmux is not installed");
        if (applicationConfiguration)
            server_.writeConfiguration();
        else
            std::ofstream(server_.configuration()) << "set -g status off\n";
        const auto commands = folder_ / "commands";
        if (mkfifo(commands.c_str(), 0600) != 0)
            throw std::runtime_error("no FIFO for the player's commands");
        // Read and write: opening never waits for the player, which opens it in turn.
        commands_ = ::open(commands.c_str(), O_RDWR | O_CLOEXEC);
        if (commands_ < 0)
            throw std::runtime_error("the player's commands cannot be opened");
        server_.createSession(std::string(session), folder_.path(),
                              {player.string(), commands.string()}, {}, columns, rows);
        serverPid_ = std::stol("0" + display("#{pid}"));
    }

    ~PlayerSession() {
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

    PlayerSession(const PlayerSession &) = delete;
    PlayerSession &operator=(const PlayerSession &) = delete;

    const core::TmuxServer &server() const { return server_; }
    const std::filesystem::path &folder() const { return folder_.path(); }

    // --- The player's commands ---

    void print(std::string_view bytes) { command('p', bytes); }
    // The lines the player draws above its input box when it redraws.
    void setLines(std::string_view lines) { command('f', lines); }
    void setRedraw(Redraw redraw) {
        const char mode = static_cast<char>(redraw);
        command('d', std::string_view(&mode, 1));
    }
    // What the player prints from now on reaches its terminal byte for byte.
    void replay() { command('r', {}); }

    // Marks the player's output and waits until tmux has read it and the player has redrawn for
    // the pane's size; the reason when that does not come.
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

    // The window (and so the pane, alone in it) takes a size of its own, whatever its clients'.
    void resizeWindow(int columns, int rows) {
        server_.run({"resize-window", "-t", target(), "-x", std::to_string(columns), "-y",
                     std::to_string(rows)});
    }

    // --- What tmux holds ---

    // The value of a tmux format for the pane.
    std::string display(const std::string &format) const {
        std::string text =
            server_.run({"display-message", "-p", "-t", target(), format}).outputText();
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    TmuxPaneCapture capture() const {
        TmuxPaneCapture captured;
        if (!captured.readState(display(TmuxPaneCapture::stateFormat)))
            return captured;
        captured.readRows(
            server_.run({"capture-pane", "-p", "-e", "-N", "-t", target()}).outputText());
        return captured;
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

private:
    static std::string target() { return "=" + std::string(session) + ":"; }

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
                throw std::runtime_error("the player's commands cannot be written");
            rest.remove_prefix(static_cast<std::size_t>(wrote));
        }
    }

    TemporaryFolder folder_;
    core::TmuxServer server_;
    OrphanCleanup cleanup_;
    int commands_ = -1;
    long serverPid_ = 0;
    int marks_ = 0;
};

} // namespace corvane::testing
