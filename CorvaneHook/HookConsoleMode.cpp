// Console mode: relays a prompt written in the phone app to the application over the console
// socket and prints the answer as the prompt hook's added context. Every run prints exactly
// one answer: the application's, or one of the fallback texts.

#include "HookHelper.h"
#include "HookSocket.h"

#include "model/ConsoleEnvelope.h"
#include "model/ConsoleFallback.h"
#include "model/Json.h"
#include "model/Uuid.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <variant>

extern char **environ;

namespace corvane::hook {

namespace {

using namespace std::chrono_literals;

constexpr auto consoleDeadline = 28s;
constexpr unsigned fallbackAlarmSeconds = 29;
constexpr auto openerTimeout = 5s;
constexpr auto openerPollInterval = 20ms;
constexpr auto reconnectWindow = 15s;
constexpr useconds_t reconnectPause = 250000;
// A whole reply frame: the largest body, the longest header and its line feed.
constexpr std::size_t replyStopAt = 16384 + 1024 + 1;
constexpr std::string_view bundleIdentifier = "co.quenstrom.Corvane";

// The too-slow output, rendered before the alarm is armed so that the handler only writes.
char *fallbackBuffer = nullptr;
std::size_t fallbackLength = 0;
volatile std::sig_atomic_t fallbackReady = 0;

extern "C" void writeFallbackAndExit(int) {
    if (fallbackReady != 0)
        (void)::write(1, fallbackBuffer, fallbackLength);
    ::_exit(0);
}

std::string consoleHookOutput(const std::string &answer) {
    try {
        Json output{{"hookSpecificOutput",
                     {{"additionalContext", answer}, {"hookEventName", "UserPromptSubmit"}}}};
        return output.dump() + "\n";
    } catch (const std::exception &) {
        return "\n";
    }
}

void armConsoleFallbackAlarm() {
    const std::string output = consoleHookOutput(std::string(ConsoleFallback::tooSlow));
    fallbackBuffer = new char[output.size()];
    std::copy(output.begin(), output.end(), fallbackBuffer);
    fallbackLength = output.size();
    fallbackReady = 1;
    ::signal(SIGALRM, writeFallbackAndExit);
    ::alarm(fallbackAlarmSeconds);
}

struct Answered {
    std::string answer;
};
struct Unreadable {
    ConsoleWireError error;
};
struct NobodyListening {};
struct Refused {};
struct TimedOut {};
using ConsoleExchange = std::variant<Answered, Unreadable, NobodyListening, Refused, TimedOut>;

// Closes the descriptor with the scope.
struct Connection {
    int fd;
    ~Connection() {
        if (fd >= 0)
            ::close(fd);
    }
};

int connectConsoleSocket(const std::string &path) {
    return connectUnixSocket(path, true, std::nullopt);
}

ConsoleExchange decodedReply(const std::string &reply) {
    try {
        return Answered{ConsoleReply::decoded(reply).answer};
    } catch (const ConsoleWireError &error) {
        return Unreadable{error};
    }
}

ConsoleExchange exchangeConsoleFrames(const std::string &socketPath, const std::string &request,
                                      Deadline deadline) {
    Connection connection{connectConsoleSocket(socketPath)};
    if (connection.fd < 0)
        return NobodyListening{};
    if (!writeAll(request, connection.fd, deadline)) {
        if (BootClock::now() >= deadline)
            return TimedOut{};
        return Refused{};
    }
    ::shutdown(connection.fd, SHUT_WR);
    auto reply = readAll(connection.fd, deadline, replyStopAt);
    if (!reply)
        return TimedOut{};
    if (reply->empty())
        return Refused{};
    return decodedReply(*reply);
}

std::optional<std::string> promptFromHookInput(const std::string &input) {
    try {
        Json value = json::parse(input);
        if (!value.is_object())
            return std::nullopt;
        auto prompt = value.find("prompt");
        if (prompt == value.end() || !prompt->is_string())
            return std::nullopt;
        return prompt->get<std::string>();
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// The `corvane` program of the install layout the helper belongs to: <prefix>/bin/corvane
// beside <prefix>/libexec/corvane/corvane-hook, or Corvane/corvane beside CorvaneHook/ in a
// build folder.
std::optional<std::string> applicationProgram() {
    char resolved[PATH_MAX];
    if (::realpath("/proc/self/exe", resolved) == nullptr)
        return std::nullopt;
    const std::string self(resolved);
    const std::string folder = self.substr(0, self.rfind('/'));
    const std::string parent = folder.substr(0, folder.rfind('/'));
    const std::string grandparent = parent.substr(0, parent.rfind('/'));
    for (const std::string &candidate :
         {grandparent + "/bin/corvane", parent + "/Corvane/corvane"}) {
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

bool spawnAndWait(const std::string &executable, const std::vector<std::string> &arguments,
                  bool detached) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGALRM);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    short flags = POSIX_SPAWN_SETSIGDEF;
    // The application outlives the helper: a session of its own, so that the agent's terminal
    // and process group never reach it.
    if (detached)
        flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attributes, flags);

    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(executable.c_str()));
    for (const auto &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned =
        ::posix_spawn(&child, executable.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return false;

    const auto end = BootClock::now() + openerTimeout;
    while (BootClock::now() < end) {
        int status = 0;
        const pid_t result = ::waitpid(child, &status, WNOHANG);
        if (result == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (result < 0 && errno != EINTR)
            return false;
        ::usleep(static_cast<useconds_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(openerPollInterval).count()));
    }
    // Still running: an application that stays up has been opened.
    return true;
}

bool openApp() {
    const auto program = applicationProgram();
    const char *opener = std::getenv("CORVANE_CONSOLE_OPEN");
    if (opener != nullptr && *opener != '\0') {
        std::vector<std::string> arguments{"-g"};
        if (program)
            arguments.push_back(*program);
        else
            arguments.insert(arguments.end(), {"-b", std::string(bundleIdentifier)});
        return spawnAndWait(opener, arguments, false);
    }
    if (!program)
        return false;
    return spawnAndWait(*program, {}, true);
}

std::string reconnectedAnswer(const std::string &socketPath, const std::string &request,
                              Deadline deadline) {
    const auto window = std::min(BootClock::now() + reconnectWindow, deadline);
    while (BootClock::now() < window) {
        ::usleep(reconnectPause);
        Connection connection{connectConsoleSocket(socketPath)};
        if (connection.fd < 0)
            continue;
        if (!writeAll(request, connection.fd, deadline)) {
            if (BootClock::now() >= deadline)
                return std::string(ConsoleFallback::tooSlow);
            continue;
        }
        ::shutdown(connection.fd, SHUT_WR);
        auto reply = readAll(connection.fd, deadline, replyStopAt);
        if (!reply)
            return std::string(ConsoleFallback::tooSlow);
        if (reply->empty())
            continue;
        auto exchange = decodedReply(*reply);
        if (auto *answered = std::get_if<Answered>(&exchange))
            return answered->answer;
        return ConsoleFallback::couldNotAnswer(
            ConsoleFallback::Reason::unreadableAnswer(std::get<Unreadable>(exchange).error));
    }
    return ConsoleFallback::starting(computerName());
}

std::string consoleAnswer(const std::vector<std::string> &arguments, Deadline deadline) {
    using namespace ConsoleFallback;
    if (arguments.size() < 3 || arguments[2].empty())
        return couldNotAnswer(Reason::notCorvanes);
    const std::string &socketPath = arguments[2];
    const char *executionText =
        std::getenv(std::string(ConsoleEnvelope::executionVariable).c_str());
    const char *token = std::getenv(std::string(ConsoleEnvelope::tokenVariable).c_str());
    const auto execution = executionText ? Uuid::parse(executionText) : std::nullopt;
    if (!execution || token == nullptr || *token == '\0')
        return couldNotAnswer(Reason::notCorvanes);

    const auto input = readStandardInput(standardInputLimit);
    if (!input || input->empty())
        return couldNotAnswer(Reason::unreadablePrompt);
    auto prompt = promptFromHookInput(*input);
    if (!prompt)
        return couldNotAnswer(Reason::unreadablePrompt);
    std::string request;
    try {
        request = ConsoleRequest(ExecutionID(*execution), token, std::move(*prompt)).encoded();
    } catch (const ConsoleWireError &) {
        return couldNotAnswer(Reason::tooLong);
    }

    const auto firstDeadline = std::min(BootClock::now() + ConsoleEnvelope::helperWait, deadline);
    auto exchange = exchangeConsoleFrames(socketPath, request, firstDeadline);
    if (auto *answered = std::get_if<Answered>(&exchange))
        return answered->answer;
    if (auto *unreadable = std::get_if<Unreadable>(&exchange))
        return couldNotAnswer(Reason::unreadableAnswer(unreadable->error));
    if (std::holds_alternative<Refused>(exchange))
        return couldNotAnswer(Reason::notAccepted);
    if (std::holds_alternative<TimedOut>(exchange))
        return std::string(tooSlow);

    if (!openApp())
        return couldNotOpen(computerName());
    return reconnectedAnswer(socketPath, request, deadline);
}

} // namespace

void runConsoleMode(const std::vector<std::string> &arguments) {
    const auto deadline = BootClock::now() + consoleDeadline;
    armConsoleFallbackAlarm();
    const std::string answer = consoleAnswer(arguments, deadline);
    ::alarm(0);
    writeData(consoleHookOutput(answer), 1);
    ::_exit(0);
}

} // namespace corvane::hook
