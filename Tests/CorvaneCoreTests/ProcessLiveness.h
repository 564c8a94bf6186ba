#pragma once

#include <fstream>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

namespace corvane::testing {

// Whether the process exists and has not ended: a zombie, state "Z" in /proc, has ended.
inline bool isRunning(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// A child of the test that has ended and that the test has not collected: a zombie, as is a
// process whose parent missed its end. With `leadsAGroup`, it made a process group of its own
// and left a member in it that runs on. Everything is ended and collected when the object goes.
class Zombie {
public:
    explicit Zombie(bool leadsAGroup = false) {
        int pipe[2];
        if (::pipe(pipe) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::close(pipe[0]);
            pid_t member = 0;
            if (leadsAGroup) {
                ::setpgid(0, 0);
                member = ::fork();
                if (member == 0) {
                    ::close(pipe[1]);
                    ::pause();
                    ::_exit(0);
                }
            }
            (void)!::write(pipe[1], &member, sizeof member);
            ::_exit(0);
        }
        ::close(pipe[1]);
        (void)!::read(pipe[0], &member_, sizeof member_);
        ::close(pipe[0]);
        // Waits for its end without collecting it.
        siginfo_t info{};
        ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
    }
    ~Zombie() {
        if (member_ > 0)
            ::kill(member_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    Zombie(const Zombie &) = delete;
    Zombie &operator=(const Zombie &) = delete;

    pid_t pid() const { return pid_; }
    // The member of its group that runs, or 0.
    pid_t member() const { return member_; }
    // Ends the member: the group then holds only the zombie.
    void endMember() {
        if (member_ <= 0)
            return;
        ::kill(member_, SIGKILL);
        while (isRunning(member_))
            ::usleep(1000);
        member_ = 0;
    }

private:
    pid_t pid_ = -1;
    pid_t member_ = 0;
};

} // namespace corvane::testing
