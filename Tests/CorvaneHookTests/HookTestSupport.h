#pragma once

#include "Support/TemporaryFolder.h"
#include <fcntl.h>

#include "model/Json.h"
#include "model/Log.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace corvane::hook::testing {

// A private folder whose path is short enough to hold a socket path.
class TemporaryFolder : public corvane::testing::TemporaryFolder {
public:
    TemporaryFolder() : corvane::testing::TemporaryFolder(shortBase()) {}
};

struct HelperRun {
    std::string output;
    int status = -1;
    // The helper's standard error, which must stay empty.
    std::string errors;
};

// Runs the built helper as an agent does: the arguments, the environment given (over PATH and
// HOME of this process), the input on standard input.
inline HelperRun runHelper(const std::vector<std::string> &arguments,
                           const std::map<std::string, std::string> &environment,
                           const std::string &input) {
    // A helper that ends without reading all its input must not end the test with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    // Close-on-exec, so that a helper started by another thread at the same moment does not hold
    // this helper's input open (it would never see the end of its input).
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return {};
    std::vector<std::string> words{CORVANE_HOOK_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<std::string> variables;
    for (const char *name : {"PATH", "HOME"})
        if (const char *value = std::getenv(name))
            variables.push_back(std::string(name) + "=" + value);
    for (const auto &[name, value] : environment)
        variables.push_back(name + "=" + value);
    std::vector<char *> argv, envp;
    for (auto &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    for (auto &variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            ::close(fd);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    std::thread feeder([&] {
        std::size_t written = 0;
        while (written < input.size()) {
            const ssize_t count = ::write(in[1], input.data() + written, input.size() - written);
            if (count <= 0)
                break;
            written += static_cast<std::size_t>(count);
        }
        ::close(in[1]);
    });
    HelperRun run;
    std::thread errorReader([&] {
        char buffer[4096];
        for (ssize_t count; (count = ::read(err[0], buffer, sizeof buffer)) > 0;)
            run.errors.append(buffer, static_cast<std::size_t>(count));
    });
    char buffer[4096];
    for (ssize_t count; (count = ::read(out[0], buffer, sizeof buffer)) > 0;)
        run.output.append(buffer, static_cast<std::size_t>(count));
    feeder.join();
    errorReader.join();
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The hook input of a prompt.
inline std::string promptInput(const std::string &prompt) {
    return json::dump(Json{{"prompt", prompt}});
}

// The added context of console mode's output line.
inline std::string additionalContext(const std::string &output) {
    return json::parse(output).at("hookSpecificOutput").at("additionalContext").get<std::string>();
}

// Collects log lines so that tests can read what the listener wrote.
class CapturingSink : public LogSink {
public:
    void write(const LogRecord &record) noexcept override {
        std::lock_guard guard(lock_);
        lines_.emplace_back(record.message);
    }
    std::vector<std::string> lines() const {
        std::lock_guard guard(lock_);
        return lines_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};

} // namespace corvane::hook::testing
