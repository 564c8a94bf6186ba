/*
 * Picks the helper's mode from the first argument and holds the blocking reads and writes on plain
 * descriptors that the modes use. SIGPIPE is ignored before any mode starts, so a reader that has
 * gone away shows up as a failed write. Console mode is entered before the alarm is armed; the
 * other modes start with two seconds, after which the handler ends the process with status 0.
 */
#include "HookHelper.h"

#include "model/ThisComputer.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <unistd.h>

namespace corvane::hook {

namespace {

constexpr std::size_t readSize = 16384;
constexpr unsigned otherModesAlarmSeconds = 2;

extern "C" void exitQuietly(int) {
    ::_exit(0);
}

} // namespace

std::optional<std::string> readStandardInput(std::size_t limit) {
    std::string input;
    char piece[readSize];
    while (true) {
        const ssize_t count = ::read(0, piece, sizeof piece);
        if (count > 0) {
            input.append(piece, static_cast<std::size_t>(count));
            // Checked after appending, so exactly `limit` bytes still pass.
            if (input.size() > limit)
                return std::nullopt;
        } else if (count == 0) {
            return input;
        } else if (errno != EINTR) {
            return std::nullopt;
        }
    }
}

bool writeData(std::string_view bytes, int fd) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count > 0)
            written += static_cast<std::size_t>(count);
        else if (count < 0 && errno == EINTR)
            continue;
        else
            return false;
    }
    return true;
}

std::string computerName() {
    return thisComputersName();
}

int hookHelperMain(int argc, char **argv) {
    ::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> arguments(argv, argv + argc);
    if (arguments.size() < 2)
        return 0;
    if (arguments[1] == "console")
        runConsoleMode(arguments);

    ::signal(SIGALRM, exitQuietly);
    ::alarm(otherModesAlarmSeconds);
    // Any other first argument is itself the socket path that hook mode connects to.
    if (arguments[1] == "statusline")
        runStatusLineMode(arguments);
    else if (arguments[1] == "title")
        runTitleMode(arguments);
    else
        runHookMode(arguments);
    return 0;
}

} // namespace corvane::hook
