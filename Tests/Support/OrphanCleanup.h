#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>

extern char **environ;

namespace corvane::testing {

// Kills a tmux server and removes its folder once the process that started them ends, however
// it ends: libFuzzer stops a harness on a time-out or a finding with `_Exit`, past every
// destructor, and a test run may be killed outright; the server, the program in its pane and the
// folder stayed behind. A shell in a session of its own (no signal sent to this process's group
// reaches it) reads from a socket whose other end only this process holds, which reads as ended
// when the process goes. An orderly end says "done" first, and the shell leaves the server and
// the folder to their owner.
class OrphanCleanup {
public:
    // Throws std::runtime_error when the shell cannot be started.
    OrphanCleanup(const std::filesystem::path &tmux, const std::filesystem::path &socket,
                  const std::filesystem::path &folder) {
        int ends[2];
        // Close-on-exec: no program started from here keeps this end open past this process.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            throw std::runtime_error("no socket for the cleanup after the process");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                  POSIX_SPAWN_SETSIGDEF);
        const std::string tmuxPath = tmux.string(), socketPath = socket.string(),
                          folderPath = folder.string();
        const char *script = "read -r word; [ \"$word\" = done ] && exit 0; "
                             "\"$1\" -S \"$2\" kill-server; rm -rf -- \"$3\"";
        const char *arguments[] = {
            "sh",   "-c", script, "sh", tmuxPath.c_str(), socketPath.c_str(), folderPath.c_str(),
            nullptr};
        const int failed = posix_spawn(&pid_, "/bin/sh", &actions, &attributes,
                                       const_cast<char *const *>(arguments), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(ends[0]);
        if (failed != 0) {
            ::close(ends[1]);
            throw std::runtime_error("the cleanup after the process cannot be started");
        }
        end_ = ends[1];
    }

    ~OrphanCleanup() {
        // A socket, so that a shell gone already costs no SIGPIPE.
        (void)!::send(end_, "done\n", 5, MSG_NOSIGNAL);
        ::close(end_);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }

    OrphanCleanup(const OrphanCleanup &) = delete;
    OrphanCleanup &operator=(const OrphanCleanup &) = delete;

private:
    pid_t pid_ = -1;
    int end_ = -1;
};

} // namespace corvane::testing
