#pragma once

#include "CorvaneCore/System/OutputBuffer.h"
#include "CorvaneCore/System/PseudoTerminal.h"
#include "model/Bytes.h"
#include "model/ExecutionID.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace corvane::core {

// A viewer of a held session: a tmux client (or an ssh connection running one) in a
// pseudo-terminal of our own, whose output is the session's screen and goes to the execution's
// output buffer. Nothing here reads the session's pane directly.
class HostedViewer {
public:
    // The program a viewer runs and how its terminal is set up.
    struct Program {
        std::filesystem::path executable;
        // The program's own name first.
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
        // A viewer over ssh: its output comes through pipes and its terminal starts raw.
        bool remote = false;

        bool operator==(const Program &) const = default;
    };

    // Called for each piece of output before it is buffered, on the terminal's thread; must not
    // block. Reports activity.
    using OnOutput = std::function<void()>;
    // Called once when the viewer's process has ended, on the terminal's thread; must not block
    // and must not enter the process manager: it only hands the news to a task of its own.
    using OnEnded = std::function<void(std::weak_ptr<PseudoTerminal>)>;

    // Cancels an escape sequence left half written (CAN), then resets the terminal in full
    // (ESC "c"): what the view sees before a new remote viewer redraws the screen.
    static const Bytes &viewReset();

    // The grouped view session a viewer of a person's tmux opens: "corvane-view-", the first 8
    // characters of the execution's identity in lower case, "-" and the viewer's generation.
    static std::string viewSessionName(const ExecutionID &execution, std::int64_t generation);

    // "NAME=value" for every pair, with CORVANE_EXECUTION_ID set to the execution's identity in
    // lower case.
    static std::vector<std::string> environmentList(std::map<std::string, std::string> environment,
                                                    const ExecutionID &execution);

    // How long to wait before attaching again after the `failedAttaches`-th ending in a row.
    static std::chrono::milliseconds reattachDelay(int failedAttaches);

    // Spawns the viewer in `directory` on a terminal of the given size. Throws
    // `PseudoTerminal::Failure`.
    static std::shared_ptr<PseudoTerminal> spawn(const Program &program,
                                                 const std::vector<std::string> &environment,
                                                 const std::filesystem::path &directory,
                                                 int columns, int rows);

    // Starts reading the viewer. Of every piece, what goes on the screen (HostedViewerOutput:
    // a viewer that `redraws` stays off the last screen until it draws, and what a client
    // writes as it goes stays off it) is told to `onOutput` (when given) and put into the
    // buffer, whose answer pauses the reading; the reset before a redraw bypasses the buffer's
    // high water mark. The viewer's ending goes to `onEnded`. Once `screenFinal` (when given) is
    // set, pieces are read and dropped. The handlers hold the terminal weakly, so that a viewer
    // nobody keeps is released.
    static void start(const std::shared_ptr<PseudoTerminal> &viewer,
                      std::shared_ptr<OutputBuffer> buffer, OnOutput onOutput, OnEnded onEnded,
                      std::shared_ptr<const std::atomic<bool>> screenFinal = nullptr,
                      bool redraws = false);
};

} // namespace corvane::core
