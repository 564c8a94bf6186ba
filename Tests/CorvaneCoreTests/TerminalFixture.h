#pragma once

#include "CorvaneCore/System/PseudoTerminal.h"
#include "Support/Eventually.h"
#include "Support/TemporaryFolder.h"
#include "TestText.h"

#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corvane::core::testing {

using corvane::testing::bytesOf;

// Generous: these wait for real children, never for a timer.
inline constexpr auto patience = std::chrono::seconds(20);

inline const std::vector<std::string> &plainEnvironment() {
    static const std::vector<std::string> environment{"PATH=/usr/bin:/bin", "LC_ALL=C"};
    return environment;
}

// Everything a terminal reports, gathered for the test's thread.
class TerminalRecorder {
public:
    using Ending = PseudoTerminal::Ending;

    // Decides, for each piece, whether the terminal is asked to pause.
    std::function<bool()> pauses = [] { return false; };

    void start(PseudoTerminal &terminal) {
        terminal.start(
            [this](Bytes piece) {
                std::lock_guard guard(lock_);
                output_.append(piece.begin(), piece.end());
                largestPiece_ = std::max(largestPiece_, piece.size());
                changed_.notify_all();
                return pauses();
            },
            [this] {
                std::lock_guard guard(lock_);
                ++ends_;
                outputAtEnd_ = output_;
                changed_.notify_all();
            },
            [this](Ending ending) {
                std::lock_guard guard(lock_);
                endings_.push_back(ending);
                endedBeforeEnding_ = ends_ > 0;
                changed_.notify_all();
            });
    }

    bool waitFor(const std::function<bool()> &condition) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, patience, condition);
    }
    bool waitForOutput(const std::string &text) {
        return waitFor([&] { return output_.find(text) != std::string::npos; });
    }
    bool waitForEnd() {
        return waitFor([&] { return ends_ > 0; });
    }
    bool waitForEnding() {
        return waitFor([&] { return !endings_.empty(); });
    }

    std::string output() {
        std::lock_guard guard(lock_);
        return output_;
    }
    std::string outputAtEnd() {
        std::lock_guard guard(lock_);
        return outputAtEnd_;
    }
    int ends() {
        std::lock_guard guard(lock_);
        return ends_;
    }
    std::vector<Ending> endings() {
        std::lock_guard guard(lock_);
        return endings_;
    }
    std::optional<Ending> ending() {
        std::lock_guard guard(lock_);
        return endings_.empty() ? std::nullopt : std::optional(endings_.front());
    }
    bool endedBeforeEnding() {
        std::lock_guard guard(lock_);
        return endedBeforeEnding_;
    }
    std::size_t largestPiece() {
        std::lock_guard guard(lock_);
        return largestPiece_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::string output_;
    std::string outputAtEnd_;
    std::size_t largestPiece_ = 0;
    int ends_ = 0;
    std::vector<Ending> endings_;
    bool endedBeforeEnding_ = false;
};

// True when the process is no child of ours any more: collected, nothing left as a zombie.
inline bool isCollected(pid_t pid) {
    return ::waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// Waits for a real process to get somewhere, with a generous deadline.
inline bool eventuallyTrue(const std::function<bool()> &condition) {
    return corvane::testing::eventually(condition, patience, std::chrono::milliseconds(20));
}

// Whether the child has been collected, without collecting it here.
inline bool isGone(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == -1 &&
           errno == ECHILD;
}

// Whether the child still runs, without collecting it.
inline bool isRunning(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

// Waits until the child has ended, without collecting it.
inline void waitUntilEnded(pid_t pid) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
}

} // namespace corvane::core::testing
