// The helper's short modes, each bounded by the entry's 2-second alarm: the status-line report
// and the user's own status-line command, a title for a session that has none, and the
// forwarding of a hook event.

#include "HookHelper.h"
#include "HookSocket.h"

#include "model/ConsoleEnvelope.h"
#include "model/HookEnvelope.h"
#include "model/Json.h"
#include "model/RemoteControlName.h"
#include "model/Unicode.h"
#include "model/Uuid.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

extern char **environ;

namespace corvane::hook {

namespace {

using namespace std::chrono_literals;

// Larger inputs do not go through a pipe: a full pipe would block the write.
constexpr std::size_t largestPipedInput = 16384;
constexpr auto hookSocketTimeout = 250ms;

const std::string &argumentOrEmpty(const std::vector<std::string> &arguments, std::size_t at) {
    static const std::string empty;
    return at < arguments.size() ? arguments[at] : empty;
}

// Puts the new file in the report's place. Over an earlier report the two names are exchanged
// and the earlier file, now under the temporary name, removed: a rename over an existing file
// makes ext4 start writing the new file's data to disk first (its guard for files replaced by
// rename), and the next report's rename then waits for that write, milliseconds on a busy disk.
// A report that is no regular file is renamed over as before, so a folder there stays put.
bool replaceReport(const std::string &temporary, const std::string &report) {
    struct stat earlier {};
    if (::lstat(report.c_str(), &earlier) == 0 && S_ISREG(earlier.st_mode) &&
        ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, report.c_str(), RENAME_EXCHANGE) == 0) {
        ::unlink(temporary.c_str());
        return true;
    }
    // No earlier report, another kind of entry, or a file system that cannot exchange.
    return ::rename(temporary.c_str(), report.c_str()) == 0;
}

// Puts the bytes in the report's place whole, so that a reader sees the previous report or the
// new one, never a mixture; several helpers may write the same report at once. Gives a
// descriptor open for reading on the new report, or -1.
int writeReportAtomically(const std::string &bytes, const std::string &report) {
    const std::string temporary = report + "." + std::to_string(::getpid()) + ".tmp";
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
        return -1;
    bool written = writeData(bytes, out);
    written = ::close(out) == 0 && written;
    int in = -1;
    if (written) {
        in = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
        if (in >= 0 && replaceReport(temporary, report))
            return in;
    }
    if (in >= 0)
        ::close(in);
    ::unlink(temporary.c_str());
    return -1;
}

// Descriptor 0 of the user's command: the report when there is one, else a pipe holding the
// input when it fits, else unchanged (already read to its end).
void giveCommandItsInput(int report, const std::string &input) {
    if (report >= 0) {
        ::dup2(report, 0);
        ::close(report);
        return;
    }
    if (input.size() > largestPipedInput)
        return;
    int ends[2];
    if (::pipe(ends) != 0)
        return;
    writeData(input, ends[1]);
    ::close(ends[1]);
    ::dup2(ends[0], 0);
    ::close(ends[0]);
}

std::optional<std::string> sessionTitle(const std::vector<std::string> &arguments,
                                        const std::string &input) {
    if (arguments.size() < 4)
        return std::nullopt;
    Json value;
    try {
        value = json::parse(input);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    if (!value.is_object())
        return std::nullopt;
    if (auto event = value.find("hook_event_name");
        event != value.end() && event->is_string() && *event != "UserPromptSubmit")
        return std::nullopt;
    if (auto title = value.find("session_title");
        title != value.end() && title->is_string() &&
        !unicode::trimmingWhitespace(title->get<std::string>()).empty())
        return std::nullopt;
    const std::string &kind = arguments[2];
    if (kind == "prompt") {
        auto prompt = value.find("prompt");
        if (prompt == value.end() || !prompt->is_string())
            return std::nullopt;
        return RemoteControlName::forFirstPrompt(prompt->get<std::string>(), arguments[3]);
    }
    if (kind == "name") {
        std::string name = unicode::trimmingWhitespace(arguments[3]);
        if (name.empty())
            return std::nullopt;
        return name;
    }
    return std::nullopt;
}

} // namespace

void runStatusLineMode(const std::vector<std::string> &arguments) {
    const std::string &report = argumentOrEmpty(arguments, 2);
    const std::string &command = argumentOrEmpty(arguments, 3);
    const std::string input = readStandardInput(standardInputLimit).value_or("");
    int reportForReading = -1;
    if (!report.empty() && !input.empty())
        reportForReading = writeReportAtomically(input, report);
    if (command.empty())
        return;
    giveCommandItsInput(reportForReading, input);

    ::alarm(0);
    ::signal(SIGALRM, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    const char *argv[] = {"sh", "-c", command.c_str(), nullptr};
    ::execve("/bin/sh", const_cast<char *const *>(argv), environ);
    ::_exit(0);
}

void runTitleMode(const std::vector<std::string> &arguments) {
    const std::string input = readStandardInput(standardInputLimit).value_or("");
    const auto title = sessionTitle(arguments, input);
    if (!title)
        return;
    try {
        Json output{{"hookSpecificOutput",
                     {{"hookEventName", "UserPromptSubmit"}, {"sessionTitle", *title}}}};
        writeData(output.dump() + "\n", 1);
    } catch (const std::exception &) {
        // A title that cannot be written as JSON is no title.
    }
}

void runHookMode(const std::vector<std::string> &arguments) {
    if (arguments.size() < 3)
        return;
    const auto provider = fromRawValue<ProviderID>(arguments[2]);
    if (!provider)
        return;
    const auto input = readStandardInput(standardInputLimit);
    if (!input || input->empty())
        return;
    std::optional<ExecutionID> execution;
    if (const char *text = std::getenv(std::string(ConsoleEnvelope::executionVariable).c_str()))
        if (auto uuid = Uuid::parse(text))
            execution = ExecutionID(*uuid);
    const Bytes frame = HookEnvelope(*provider, execution, std::chrono::system_clock::now(),
                                     Bytes(input->begin(), input->end()))
                            .encoded();

    const int fd = connectUnixSocket(arguments[1], false, hookSocketTimeout);
    if (fd < 0)
        return;
    const auto deadline = BootClock::now() + hookSocketTimeout;
    (void)writeAll(std::string_view(reinterpret_cast<const char *>(frame.data()), frame.size()), fd,
                   deadline);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

} // namespace corvane::hook
