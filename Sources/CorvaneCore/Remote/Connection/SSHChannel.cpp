/*
 * Runs a script on a machine through an ssh child process and hands its output to a reader chunk
 * by chunk. start() makes the pipes, spawns ssh and starts a worker thread, whose poll loop feeds
 * the script to ssh's input, drops output up to the start mark, queues what follows and keeps the
 * tail of the error text. next() and close() meet that thread through a queue and flags under one
 * lock. A close travels the other way: the stop request wakes the poll through an eventfd, and the
 * thread signals the child. Once the loop has ended, finish() turns the exit status and error text
 * into the channel's result.
 */
#include "CorvaneCore/Remote/Connection/SSHChannel.h"

#include "CorvaneCore/Remote/Scripts/RemoteError.h"
#include "CorvaneCore/System/StoppableWorker.h"
#include "CorvaneCore/System/SystemError.h"
#include "CorvaneCore/System/UniqueFd.h"
#include "model/OutputPace.h"
#include "model/Unicode.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace corvane::core {

namespace {

using namespace std::chrono_literals;
using Instant = ContinuousClock::time_point;

constexpr std::size_t preambleLimit = 1024 * 1024;
constexpr std::size_t errorLimit = 16384;
constexpr std::size_t channelReadSize = 65536;
// The loop also tries to reap at this interval, so a child's exit is noticed even when no pidfd
// could be opened.
constexpr auto channelReapInterval = 500ms;
// A process that ssh left behind can hold the pipes open after ssh is gone, so end of file may not
// come. This bounds how long the loop still reads after the exit.
constexpr auto drainGrace = 500ms;
constexpr auto channelKillGrace = 2s;

struct ChannelPipe {
    UniqueFd read;
    UniqueFd write;
};

ChannelPipe makeChannelPipe() {
    int fds[2];
    // Close-on-exec is set as the pipe is made, so a child spawned by another thread at the same
    // moment does not inherit a write end and hold back the end of file.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw SystemError("pipe", std::nullopt, errno);
    return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// The transport's variables win over the application's own of the same name. Only the first equals
// sign splits, so A=b=c gives the name A and the value b=c; an entry without one is dropped.
std::vector<std::string> environmentFor(const SSHTransport &transport) {
    std::map<std::string, std::string> merged;
    for (char **entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto &[name, value] : transport.environment)
        merged[name] = value;
    std::vector<std::string> entries;
    for (const auto &[name, value] : merged)
        entries.push_back(name + "=" + value);
    return entries;
}

// The result points into the given strings and ends in the null that posix_spawn expects, so the
// strings must stay alive and unchanged while it is used.
std::vector<char *> pointers(std::vector<std::string> &texts) {
    std::vector<char *> result;
    for (auto &text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// ssh in a process group of its own, with every signal at its default, an empty mask and only
// the three standard descriptors.
pid_t spawnChild(const std::string &program, std::vector<std::string> arguments,
                 std::vector<std::string> environment, int input, int output, int error) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                              POSIX_SPAWN_SETSIGDEF);
    // Group 0 makes the child the leader of a new group whose id is its pid; signalChild() relies
    // on that when it signals the negative pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, error, STDERR_FILENO);
    // The actions run in the order they were added, so this must follow the three dup2 calls: it
    // closes the pipe descriptors they copy from.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    auto argv = pointers(arguments);
    auto envp = pointers(environment);
    pid_t child = 0;
    const int failure =
        ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number instead of setting errno.
    if (failure != 0)
        throw SystemError("spawn", program, failure, std::string(std::strerror(failure)));
    return child;
}

// Blanks, tabs and carriage returns are trimmed from each line before it is judged empty. For
// "denied\r\n\n" the first line trims to "denied" and the two empty ones after it leave that
// answer standing; text with nothing but blank lines gives no value.
std::optional<std::string> lastNonEmptyLine(const std::string &text) {
    std::optional<std::string> last;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + start, end - start);
        while (!line.empty() &&
               (line.front() == ' ' || line.front() == '\t' || line.front() == '\r'))
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.remove_suffix(1);
        if (!line.empty())
            last = std::string(line);
        start = end + 1;
    }
    return last;
}

} // namespace

class SSHChannel::Process {
public:
    Process(std::string startMark, OnUnreachable onUnreachable, OnEnd onEnd)
        : startMark_(std::move(startMark)), onUnreachable_(std::move(onUnreachable)),
          onEnd_(std::move(onEnd)) {
        // The newline is part of what is searched for, so the delivered output begins with the
        // line after the mark.
        startMark_ += '\n';
    }

    // Waits for the thread, unless the last handle goes on the thread itself.
    ~Process() { worker_.join(); }

    // The thread starts last, when the members it uses are set. If something throws before that,
    // finish() never runs and neither callback is called.
    void start(const SSHTransport &transport, const RemoteScript &script) {
        ChannelPipe input = makeChannelPipe();
        ChannelPipe output = makeChannelPipe();
        ChannelPipe error = makeChannelPipe();
        wake_ = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (!wake_)
            throw SystemError("pipe", std::nullopt, errno);
        const std::string program = transport.executable.string();
        std::vector<std::string> arguments{program};
        for (auto &argument :
             transport.channelArguments(std::string(RemoteScript::entryCommand), false))
            arguments.push_back(std::move(argument));
        pid_ = spawnChild(program, std::move(arguments), environmentFor(transport),
                          input.read.get(), output.write.get(), error.write.get());
        // pidfd_open tells of this very child's exit; it cannot see another process's.
        pidFd_ = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
        // Only the parent's ends are kept. The child's ends close here when the local pipes go out
        // of scope; if the parent still held a write end, the output would never reach end of
        // file.
        input_ = std::move(input.write);
        output_ = std::move(output.read);
        errors_ = std::move(error.read);
        // Non-blocking mode belongs to each end of a pipe separately, so ssh still sees ordinary
        // blocking descriptors.
        setNonBlocking(input_.get());
        setNonBlocking(output_.get());
        setNonBlocking(errors_.get());
        pending_ = script.data();
        worker_ = StoppableWorker::start([this](std::stop_token stop) { serve(stop); });
    }

    // Set once before the thread starts, so no lock is needed. The number stays the same after the
    // child is reaped, when the system may give it to another process.
    pid_t pid() const { return pid_; }

    std::optional<Bytes> next(std::stop_token stop) {
        std::unique_lock guard(lock_);
        changed_.wait(guard, stop, [this] { return !chunks_.empty() || finished_; });
        // Queued chunks go out before the end is reported, and even when a stop was requested. The
        // error is kept, so each later call throws it again.
        if (!chunks_.empty()) {
            Bytes chunk = std::move(chunks_.front());
            chunks_.pop_front();
            return chunk;
        }
        if (finished_ && error_)
            std::rethrow_exception(error_);
        return std::nullopt;
    }

    // Blocks until finish() has published the end: a child that ignores SIGTERM gets SIGKILL after
    // 2 s, and the pipes may then drain for another 500 ms. It must not be called from onEnd_,
    // which runs on the worker before ended_ is set and would wait for itself. On a channel that
    // has already ended it returns at once.
    void close() {
        worker_.requestStop();
        std::unique_lock guard(lock_);
        changed_.wait(guard, [this] { return ended_; });
    }

private:
    // Until the child is reaped and both pipes are closed; a stop asked on `stop` is a close.
    void serve(std::stop_token stop) {
        // A reader that went away must not end the application with SIGPIPE.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        // The mask covers this thread only. A write to a closed pipe then fails with EPIPE, which
        // writeSome() treats as the end of the input.
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        // Runs on the thread that asks for the stop, or right here if it was asked already, so it
        // does no more than wake the poll; the signalling stays on the worker.
        std::stop_callback wakeOnClose(stop, [this] {
            const std::uint64_t one = 1;
            [[maybe_unused]] ssize_t written = ::write(wake_.get(), &one, sizeof one);
        });

        std::vector<std::uint8_t> buffer(channelReadSize);
        Instant nextReap = ContinuousClock::now() + channelReapInterval;
        while (true) {
            const Instant now = ContinuousClock::now();
            if (!waitStatus_ && now >= nextReap) {
                reap(now);
                nextReap = now + channelReapInterval;
            }
            if (drainDeadline_ && now >= *drainDeadline_) {
                output_.reset();
                errors_.reset();
            }
            if (killDeadline_ && now >= *killDeadline_ && !waitStatus_) {
                signalChild(SIGKILL);
                killDeadline_.reset();
            }
            // Both conditions are needed: output can still sit in the pipes after the exit, and a
            // child can close its pipes before it exits.
            if (waitStatus_ && !output_ && !errors_)
                break;

            std::vector<pollfd> watched;
            const bool writing = input_ && pending_.size() > written_;
            if (writing)
                watched.push_back({input_.get(), POLLOUT, 0});
            if (output_)
                watched.push_back({output_.get(), POLLIN, 0});
            if (errors_)
                watched.push_back({errors_.get(), POLLIN, 0});
            if (pidFd_ && !waitStatus_)
                watched.push_back({pidFd_.get(), POLLIN, 0});
            watched.push_back({wake_.get(), POLLIN, 0});
            Instant until = waitStatus_ ? Instant::max() : nextReap;
            if (drainDeadline_)
                until = std::min(until, *drainDeadline_);
            if (killDeadline_)
                until = std::min(until, *killDeadline_);
            // The cast drops the fraction of a millisecond, so one is added: 499.6 ms becomes 499
            // and then 500. Without it the poll could wake just before the deadline and spin with
            // a zero time-out. A deadline already past gives 0.
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
            const int timeout = until == Instant::max()
                                    ? -1
                                    : static_cast<int>(std::max<long long>(wait.count() + 1, 0));
            if (::poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR)
                break;
            for (const auto &entry : watched) {
                // Hang-ups and errors are reported in revents without being asked for. They go to
                // the same handlers, where the read or write finds the end.
                if (entry.revents == 0)
                    continue;
                if (entry.fd == input_.get())
                    writeSome();
                else if (entry.fd == output_.get())
                    readFrom(output_, buffer, true);
                else if (entry.fd == errors_.get())
                    readFrom(errors_, buffer, false);
                else if (entry.fd == pidFd_.get())
                    reap(ContinuousClock::now());
                else if (entry.fd == wake_.get())
                    takeCloseRequest(stop);
            }
        }
        finish(stop);
    }

    void writeSome() {
        while (written_ < pending_.size()) {
            const ssize_t count =
                ::write(input_.get(), pending_.data() + written_, pending_.size() - written_);
            if (count > 0) {
                written_ += static_cast<std::size_t>(count);
                continue;
            }
            if (count < 0 && errno == EINTR)
                continue;
            // The pipe is full; what is left goes out when poll next reports room.
            if (count < 0 && errno == EAGAIN)
                return;
            break;
        }
        // The whole script, or a failed write: the remote shell sees the end of its input.
        input_.reset();
    }

    // Reads once per wake-up, so a busy output cannot keep the loop from the error text, the
    // child's exit or a close request.
    void readFrom(UniqueFd &fd, std::vector<std::uint8_t> &buffer, bool isOutput) {
        const ssize_t count = ::read(fd.get(), buffer.data(), buffer.size());
        if (count > 0) {
            if (isOutput)
                deliver(buffer.data(), static_cast<std::size_t>(count));
            else
                keepError(buffer.data(), static_cast<std::size_t>(count));
            return;
        }
        if (count < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        fd.reset();
        // With both pipes closed the child has probably exited, so its status is tried for now; if
        // it is still running, the pidfd or the next interval finds it.
        if (!output_ && !errors_)
            reap(ContinuousClock::now());
    }

    void deliver(const std::uint8_t *data, std::size_t count) {
        if (hasStarted_) {
            yield(Bytes(data, data + count));
            return;
        }
        preamble_.insert(preamble_.end(), data, data + count);
        // The whole preamble is searched again after each read, because the mark may arrive split
        // over two of them.
        const auto found =
            std::search(preamble_.begin(), preamble_.end(), startMark_.begin(), startMark_.end());
        if (found != preamble_.end()) {
            hasStarted_ = true;
            Bytes rest(found + static_cast<std::ptrdiff_t>(startMark_.size()), preamble_.end());
            preamble_.clear();
            if (!rest.empty())
                yield(std::move(rest));
            return;
        }
        // Without a mark in the first 1 MiB only the last bytes, as many as the mark is long, are
        // kept. That is enough to complete a mark whose beginning has already arrived.
        if (preamble_.size() > preambleLimit)
            preamble_.erase(preamble_.begin(),
                            preamble_.end() - static_cast<std::ptrdiff_t>(startMark_.size()));
    }

    // Keeps the newest text, where ssh's last words are: 16000 bytes held plus 1000 new make
    // 17000, and the oldest 616 go. The cut may split a UTF-8 character, so finish() repairs the
    // text before using it.
    void keepError(const std::uint8_t *data, std::size_t count) {
        errorText_.append(reinterpret_cast<const char *>(data), count);
        if (errorText_.size() > errorLimit)
            errorText_.erase(0, errorText_.size() - errorLimit);
    }

    void yield(Bytes chunk) {
        {
            std::lock_guard guard(lock_);
            chunks_.push_back(std::move(chunk));
        }
        changed_.notify_all();
    }

    // Takes the exit status at most once, without blocking. Several paths call it, sometimes in
    // the same pass of the loop, so a status already taken makes it return.
    void reap(Instant now) {
        if (waitStatus_)
            return;
        int status = 0;
        pid_t ended;
        do {
            ended = ::waitpid(pid_, &status, WNOHANG);
        } while (ended < 0 && errno == EINTR);
        if (ended == 0)
            return;
        // An error here means the child cannot be waited for any more; count it as gone.
        waitStatus_ = ended == pid_ ? status : 0;
        pidFd_.reset();
        // Nothing is left to read the script, so any unsent rest is given up.
        input_.reset();
        if (output_ || errors_)
            drainDeadline_ = now + drainGrace;
    }

    void takeCloseRequest(const std::stop_token &stop) {
        std::uint64_t count = 0;
        // Reading resets the eventfd's counter; otherwise every later poll would return at once.
        [[maybe_unused]] ssize_t got = ::read(wake_.get(), &count, sizeof count);
        if (!stop.stop_requested() || closing_)
            return;
        closing_ = true;
        if (waitStatus_)
            return;
        signalChild(SIGTERM);
        killDeadline_ = ContinuousClock::now() + channelKillGrace;
    }

    // Only while the child is not reaped: until then its pid and group cannot be anyone
    // else's.
    void signalChild(int signal) {
        if (waitStatus_)
            return;
        ::kill(-pid_, signal);
        ::kill(pid_, signal);
    }

    // Runs on the worker after the loop. onEnd_ comes before the end is published, so it has
    // already returned when close() returns or next() reports the end.
    void finish(const std::stop_token &stop) {
        const std::string errors = unicode::repairUtf8(errorText_);
        const auto lastLine = lastNonEmptyLine(errors);
        const int status = waitStatus_.value_or(0);
        // A death by signal is reported the shell's way, so SIGTERM, signal 15, gives 143.
        const int exitStatus = WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                               : WIFEXITED(status) ? WEXITSTATUS(status)
                                                   : 0;
        // ssh uses 255 for its own failures, so only that status without a start mark can mean a
        // refused session; the error text has to confirm it.
        const bool refused =
            !hasStarted_ && exitStatus == 255 && SSHTransport::isRefusedSession(errors);
        if (onEnd_)
            onEnd_(refused);
        // The loop can end before it has handled a stop request, so the token is asked as well.
        const bool closing = closing_ || stop.stop_requested();
        std::optional<std::string> lostReason;
        std::exception_ptr error;
        if (closing) {
        } else if (refused) {
            // This case must come before the two below, since a refusal also exits with 255 and
            // would otherwise be reported as an unreachable machine.
            error = std::make_exception_ptr(RemoteError::refused(
                "the computer refused another channel: every one it allows is in use"));
        } else if (!hasStarted_ && exitStatus != 255) {
            // ssh got through but the script did not begin: exit 127 with a last line "sh: not
            // found" reads "the start mark never came (exit 127): sh: not found".
            std::string text =
                "the start mark never came (exit " + std::to_string(exitStatus) + ")";
            if (lastLine)
                text += ": " + *lastLine;
            error = std::make_exception_ptr(RemoteError::unreadable(text));
        } else {
            // Covers 255 and any end after the start mark, even exit status 0: a long-lived script
            // is not expected to end by itself.
            lostReason = lastLine.value_or("the channel ended");
            error = std::make_exception_ptr(RemoteError::unreachable(*lostReason));
        }
        {
            std::lock_guard guard(lock_);
            error_ = error;
            finished_ = true;
            ended_ = true;
        }
        changed_.notify_all();
        // Called after the lock is released and the end is published, so close() called from
        // inside it returns instead of waiting for itself.
        if (lostReason && onUnreachable_)
            onUnreachable_(*lostReason);
    }

    std::string startMark_;
    OnUnreachable onUnreachable_;
    OnEnd onEnd_;
    pid_t pid_ = -1;
    UniqueFd pidFd_;
    UniqueFd input_;
    UniqueFd output_;
    UniqueFd errors_;
    UniqueFd wake_;
    // From here to closing_, start() or the constructor sets things up and afterwards only the
    // worker touches them, so they need no lock.
    Bytes pending_;
    std::size_t written_ = 0;
    Bytes preamble_;
    std::string errorText_;
    bool hasStarted_ = false;
    std::optional<int> waitStatus_;
    std::optional<Instant> drainDeadline_;
    std::optional<Instant> killDeadline_;
    // Set on the thread only.
    bool closing_ = false;
    // The thread uses the members declared below, which are destroyed before this one, so the join
    // has to happen in the destructor's body.
    StoppableWorker worker_;

    // Guards the queue, the error and the two end flags, the state that the worker shares with
    // callers.
    std::mutex lock_;
    std::condition_variable_any changed_;
    std::deque<Bytes> chunks_;
    std::exception_ptr error_;
    bool finished_ = false;
    bool ended_ = false;
};

SSHChannel::SSHChannel(const SSHTransport &transport, const RemoteScript &script,
                       OnUnreachable onUnreachable, OnEnd onEnd)
    : process_(
          std::make_shared<Process>(script.startMark, std::move(onUnreachable), std::move(onEnd))) {
    process_->start(transport, script);
}

// Closing first means that dropping a channel also ends its ssh process, and may block as long as
// close() does.
SSHChannel::~SSHChannel() {
    if (process_)
        process_->close();
}

std::optional<Bytes> SSHChannel::next(std::stop_token stop) {
    return process_->next(stop);
}

void SSHChannel::close() {
    process_->close();
}

pid_t SSHChannel::pid() const {
    return process_->pid();
}

} // namespace corvane::core
