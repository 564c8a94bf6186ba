#include "CorvaneCore/System/SystemCommandRunner.h"

#include "CorvaneCore/System/SystemError.h"
#include "CorvaneCore/System/UniqueFd.h"

#include "CorvaneCore/System/StoppableWorker.h"
#include "model/QuietWrite.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <variant>
#include <vector>

extern char **environ;

namespace corvane::core {

namespace {

using namespace std::chrono_literals;
using Instant = ContinuousClock::time_point;
using Nanoseconds = std::chrono::nanoseconds;

constexpr std::size_t readSize = 65536;
constexpr Nanoseconds reapInterval = 100ms;
// From SIGTERM to SIGKILL.
constexpr Nanoseconds killGrace = 2s;
// From the deadline to answering "timed out" whatever became of the child.
constexpr Nanoseconds deadlineFollowUp = 3s;

Instant later(Instant from, Nanoseconds by) {
    if (by <= Nanoseconds::zero())
        return from;
    if (by >= Instant::max() - from)
        return Instant::max();
    return from + by;
}

double secondsBetween(Instant from, Instant to) {
    return std::chrono::duration<double>(to - from).count();
}

Nanoseconds fromSeconds(double seconds) {
    // Converting a double beyond the range of the result is undefined: test the range first.
    const double longest = std::chrono::duration<double>(Nanoseconds::max()).count() / 2;
    if (!(seconds < longest))
        return Nanoseconds::max();
    if (!(seconds > 0))
        return Nanoseconds::zero();
    return std::chrono::duration_cast<Nanoseconds>(std::chrono::duration<double>(seconds));
}

// The pace's rate in bytes per second when it is one to pace at: positive and finite. An
// infinite rate holds nothing back, and none of the arithmetic below is defined for it.
std::optional<double> pacingRate(const OutputPace &pace) {
    auto rate = pace.rate();
    if (rate && *rate > 0 && std::isfinite(*rate))
        return rate;
    return std::nullopt;
}

// A byte count worked out in floating point, at most a quarter of the 64-bit range so that sums
// of a few of them stay in range.
std::int64_t byteCount(double bytes) {
    constexpr double most = 0x1p61;
    if (!(bytes > 0))
        return 0;
    return bytes < most ? static_cast<std::int64_t>(bytes) : static_cast<std::int64_t>(most);
}

struct Pipe {
    UniqueFd readEnd;
    UniqueFd writeEnd;
};

// Close-on-exec from birth, so that no child started meanwhile by another thread inherits it.
std::optional<Pipe> makePipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return std::nullopt;
    return Pipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

int openPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    static_cast<void>(pid);
    return -1;
#endif
}

// One captured stream with its cap. Bytes past the cap are read and dropped, so that the child
// never blocks on a full pipe.
struct Captured {
    Bytes data;
    bool overflowed = false;

    void append(const std::uint8_t *bytes, std::size_t count, std::int64_t limit) {
        const std::int64_t room = limit - static_cast<std::int64_t>(data.size());
        if (room < static_cast<std::int64_t>(count)) {
            if (room >= 1)
                data.insert(data.end(), bytes, bytes + room);
            overflowed = true;
        } else {
            data.insert(data.end(), bytes, bytes + count);
        }
    }
};

// Feeds the command's standard input to the child without blocking, at the input pace's rate
// when it has one.
class InputWriter {
public:
    InputWriter(UniqueFd fd, const Bytes &data, std::shared_ptr<OutputPace> pace)
        : fd_(std::move(fd)), data_(data), pace_(std::move(pace)) {
        setNonBlocking(fd_.get());
        // Nothing to write: the child reads end of file at once.
        if (data_.empty())
            fd_.reset();
    }

    // The descriptor to wait on for room in the pipe; -1 when stopped or held.
    int pollableFd() const { return heldUntil_ ? -1 : fd_.get(); }
    const std::optional<Instant> &heldUntil() const { return heldUntil_; }

    void resumeIfDue(Instant now) {
        if (heldUntil_ && now >= *heldUntil_)
            heldUntil_.reset();
    }

    void writeSome(Instant now) {
        if (!fd_)
            return;
        auto allowed = allowedNow(now);
        if (!allowed)
            return;
        const std::int64_t remaining = static_cast<std::int64_t>(data_.size()) - offset_;
        const std::int64_t count = std::min(remaining, *allowed);
        ssize_t written =
            writeWithoutSigpipe(fd_.get(), data_.data() + offset_, static_cast<std::size_t>(count));
        if (written == 0)
            return;
        if (written < 0) {
            if (errno == EAGAIN || errno == EINTR)
                return;
            // Typically EPIPE: the child does not read its input. The run goes on regardless.
            stop();
            return;
        }
        offset_ += written;
        if (offset_ >= static_cast<std::int64_t>(data_.size()))
            stop();
    }

    void stop() {
        heldUntil_.reset();
        fd_.reset();
    }

private:
    // How many bytes may be written now; none while the rate holds writing back.
    std::optional<std::int64_t> allowedNow(Instant now) {
        const std::int64_t remaining = static_cast<std::int64_t>(data_.size()) - offset_;
        if (!pace_)
            return remaining;
        if (offset_ < pace_->allowance())
            return std::min(pace_->allowance() - offset_, remaining);
        auto rate = pacingRate(*pace_);
        if (!rate) {
            pacedRate_.reset();
            return remaining;
        }
        if (!pacedRate_ || *pacedRate_ != *rate) {
            pacedRate_ = rate;
            pacedSince_ = now;
            pacedFrom_ = offset_;
        }
        const std::int64_t burst = std::max<std::int64_t>(byteCount(*rate / 50), 4096);
        double elapsed = secondsBetween(pacedSince_, now);
        std::int64_t sent = offset_ - pacedFrom_;
        // Time that passed without writing is not made up later in one rush.
        if (elapsed * *rate > static_cast<double>(sent + burst)) {
            pacedSince_ = now;
            pacedFrom_ = offset_;
            elapsed = 0;
            sent = 0;
        }
        const std::int64_t budget = burst + byteCount(elapsed * *rate) - sent;
        if (budget >= 1)
            return std::min({burst, budget, remaining});
        double wait =
            static_cast<double>(sent + std::min(remaining, burst) - burst) / *rate - elapsed;
        hold(std::max(wait, 0.001), now);
        return std::nullopt;
    }

    void hold(double seconds, Instant now) {
        if (heldUntil_ || !fd_)
            return;
        heldUntil_ = later(now, fromSeconds(seconds));
    }

    UniqueFd fd_;
    const Bytes &data_;
    std::int64_t offset_ = 0;
    std::shared_ptr<OutputPace> pace_;
    std::optional<double> pacedRate_;
    Instant pacedSince_{};
    std::int64_t pacedFrom_ = 0;
    std::optional<Instant> heldUntil_;
};

// The arguments and environment of one spawn as C strings; the strings live as long as this.
class SpawnStrings {
public:
    void add(std::string text) { texts_.push_back(std::move(text)); }
    char *const *pointers() {
        pointers_.clear();
        for (auto &text : texts_)
            pointers_.push_back(text.data());
        pointers_.push_back(nullptr);
        return pointers_.data();
    }

private:
    std::vector<std::string> texts_;
    std::vector<char *> pointers_;
};

SpawnStrings environmentFor(const Command &command) {
    SpawnStrings entries;
    if (command.inheritsEnvironment) {
        for (char **entry = environ; entry && *entry; ++entry) {
            std::string_view text(*entry);
            auto equals = text.find('=');
            std::string name(text.substr(0, equals));
            // An entry of the command replaces the inherited one of the same name.
            if (!command.environment.contains(name))
                entries.add(std::string(text));
        }
    }
    for (const auto &[name, value] : command.environment)
        entries.add(name + "=" + value);
    return entries;
}

} // namespace

// What is left to do for children whose caller has been answered: the group's SIGKILL that is
// still due and the reaping of a child that has not exited yet. One thread, started the first
// time it is needed, serves every run of the runner's copies.
class ChildAftercare {
public:
    struct Child {
        pid_t pid = 0;
        // When the group is to get its SIGKILL; absent once sent, or when no stop was made.
        std::optional<Instant> killAt;
        // The child has exited and waits, as a zombie, for the group's SIGKILL before it is
        // reaped: while it is unreaped its pid, and so the group's id, cannot be reused.
        bool exited = false;
    };

    ~ChildAftercare() {
        if (thread_.joinable()) {
            thread_.request_stop();
            changed_.notify_all();
            thread_.join();
        }
    }

    void adopt(Child child) {
        {
            std::lock_guard guard(lock_);
            children_.push_back(child);
            if (!thread_.joinable())
                thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
        }
        changed_.notify_all();
    }

private:
    // Sends the SIGKILL that is due; answers whether the child is now reaped.
    static bool care(Child &child, Instant now, bool finalPass) {
        if (child.killAt && (finalPass || now >= *child.killAt)) {
            ::kill(-child.pid, SIGKILL);
            if (!child.exited)
                ::kill(child.pid, SIGKILL);
            child.killAt.reset();
        }
        if (child.killAt)
            return false;
        pid_t reaped = ::waitpid(child.pid, nullptr, WNOHANG);
        return reaped == child.pid || (reaped < 0 && errno == ECHILD);
    }

    void serve(std::stop_token stop) {
        std::unique_lock guard(lock_);
        while (!stop.stop_requested()) {
            const Instant now = ContinuousClock::now();
            std::erase_if(children_, [&](Child &child) { return care(child, now, false); });
            std::optional<Instant> wake;
            for (const auto &child : children_) {
                Instant next = child.killAt ? *child.killAt : later(now, reapInterval);
                wake = wake ? std::min(*wake, next) : next;
            }
            const std::size_t known = children_.size();
            auto changed = [&] { return children_.size() != known; };
            if (wake) {
                // The condition variable waits on the system clock's terms; convert the span.
                changed_.wait_for(guard, stop, *wake - now, changed);
            } else {
                changed_.wait(guard, stop, changed);
            }
        }
        // Going away: what was due later is sent now, and children that have died are reaped.
        const Instant deadline = later(ContinuousClock::now(), 1s);
        while (!children_.empty()) {
            const Instant now = ContinuousClock::now();
            std::erase_if(children_, [&](Child &child) { return care(child, now, true); });
            if (children_.empty() || now >= deadline)
                break;
            guard.unlock();
            // Not stoppable: the stop has been asked already; this is the bounded last reaping.
            // Polled: only waitpid tells of a child's end, and it cannot wait with a deadline.
            std::this_thread::sleep_for(10ms);
            guard.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable_any changed_;
    std::vector<Child> children_;
    std::jthread thread_;
};

namespace {

// One run of one command, served by the calling thread from start to answer.
class ProcessExecution {
public:
    ProcessExecution(const Command &command, Nanoseconds drainGrace, std::stop_token stop)
        : command_(command), drainGrace_(drainGrace), stop_(std::move(stop)),
          readBuffer_(readSize) {}

    CommandResult run(ChildAftercare &aftercare) {
        std::optional<std::stop_callback<std::function<void()>>> wakeOnStop;
        if (stop_.stop_possible()) {
            wake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
            if (wake_) {
                wakeOnStop.emplace(stop_, std::function<void()>([fd = wake_.get()] {
                                       std::uint64_t one = 1;
                                       static_cast<void>(::write(fd, &one, sizeof one));
                                   }));
            }
        }
        start();
        while (!answer_)
            step();
        wakeOnStop.reset();

        const bool unreaped = pid_ >= 1 && !released_;
        if (unreaped || killAt_)
            aftercare.adopt({pid_, killAt_, waitStatus_.has_value() && !released_});

        if (auto *error = std::get_if<SystemError>(&*answer_))
            throw *error;
        return std::get<CommandResult>(std::move(*answer_));
    }

private:
    int openPipes() const { return (output_.fd ? 1 : 0) + (errors_.fd ? 1 : 0); }

    SystemError failure(std::string operation, int code,
                        std::optional<std::string> message = std::nullopt) const {
        return SystemError(std::move(operation), command_.executable, code, std::move(message));
    }

    void start() {
        // The caller gave up before anything was started: start nothing.
        if (stop_.stop_requested()) {
            finish(failure("run", 0, "cancelled"));
            return;
        }
        auto output = makePipe();
        if (!output) {
            finish(failure("spawn", errno));
            return;
        }
        auto errors = makePipe();
        if (!errors) {
            finish(failure("spawn", errno));
            return;
        }
        std::optional<Pipe> input;
        if (command_.standardInput) {
            input = makePipe();
            if (!input) {
                finish(failure("spawn", errno));
                return;
            }
        }

        int spawnError = spawn(input ? input->readEnd.get() : -1, output->writeEnd.get(),
                               errors->writeEnd.get());
        // The child's ends are the child's alone: holding them would keep our reads from ever
        // seeing end of file.
        output->writeEnd.reset();
        errors->writeEnd.reset();
        if (input)
            input->readEnd.reset();
        if (spawnError != 0) {
            finish(failure("spawn", spawnError));
            return;
        }

        setNonBlocking(output->readEnd.get());
        setNonBlocking(errors->readEnd.get());
        output_.fd = std::move(output->readEnd);
        errors_.fd = std::move(errors->readEnd);
        if (input) {
            input_.emplace(std::move(input->writeEnd), *command_.standardInput, command_.inputPace);
        }
        // The pidfd tells of the exit at once; the timer is the backstop for a missed one.
        exitFd_.reset(openPidFd(pid_));
        const Instant now = ContinuousClock::now();
        reapAt_ = later(now, reapInterval);
        reap(now);
        deadlineAt_ = later(now, command_.timeout);
    }

    // Answers 0 or the error number of the failed spawn.
    int spawn(int inputFd, int outputFd, int errorFd) {
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        if (int error = posix_spawn_file_actions_init(&actions))
            return error;
        if (int error = posix_spawnattr_init(&attributes)) {
            posix_spawn_file_actions_destroy(&actions);
            return error;
        }

        int error = 0;
        auto check = [&](int result) {
            if (error == 0)
                error = result;
        };
        // A group of its own, so that a stop reaches every process the command started; no
        // blocked signal and no ignored one carried over from us.
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        check(posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                        POSIX_SPAWN_SETSIGDEF));
        check(posix_spawnattr_setpgroup(&attributes, 0));
        check(posix_spawnattr_setsigmask(&attributes, &none));
        check(posix_spawnattr_setsigdefault(&attributes, &all));

        if (command_.workingDirectory)
            check(
                posix_spawn_file_actions_addchdir_np(&actions, command_.workingDirectory->c_str()));
        if (inputFd >= 0)
            check(posix_spawn_file_actions_adddup2(&actions, inputFd, STDIN_FILENO));
        else
            check(
                posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0));
        check(posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO));
        check(posix_spawn_file_actions_adddup2(&actions, errorFd, STDERR_FILENO));
        // Whatever some library opened without close-on-exec stays with us too.
        check(posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1));

        if (error == 0) {
            SpawnStrings arguments;
            arguments.add(command_.executable.string());
            for (const auto &argument : command_.arguments)
                arguments.add(argument);
            SpawnStrings environment = environmentFor(command_);
            pid_t child = 0;
            error = posix_spawn(&child, command_.executable.c_str(), &actions, &attributes,
                                arguments.pointers(), environment.pointers());
            if (error == 0)
                pid_ = child;
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        return error;
    }

    Instant nextWake() const {
        Instant wake = Instant::max();
        auto consider = [&](const std::optional<Instant> &at) {
            if (at)
                wake = std::min(wake, *at);
        };
        consider(reapAt_);
        consider(deadlineAt_);
        consider(graceAt_);
        consider(followUpAt_);
        consider(killAt_);
        consider(outputHeldUntil_);
        if (input_)
            consider(input_->heldUntil());
        return wake;
    }

    void step() {
        std::array<pollfd, 5> fds{};
        std::size_t count = 0;
        auto watch = [&](int fd, short events) -> pollfd * {
            if (fd < 0)
                return nullptr;
            fds[count] = pollfd{fd, events, 0};
            return &fds[count++];
        };
        pollfd *wake = watch(wake_.get(), POLLIN);
        pollfd *output = watch(outputHeldUntil_ ? -1 : output_.fd.get(), POLLIN);
        pollfd *errors = watch(errors_.fd.get(), POLLIN);
        pollfd *input = watch(input_ ? input_->pollableFd() : -1, POLLOUT);
        pollfd *exited = watch(exitFd_.get(), POLLIN);

        Instant now = ContinuousClock::now();
        const Instant wakeAt = nextWake();
        timespec timeout{};
        timespec *timeoutPointer = nullptr;
        if (wakeAt != Instant::max()) {
            const auto span = std::max(wakeAt - now, Nanoseconds::zero());
            timeout.tv_sec = static_cast<time_t>(span.count() / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(span.count() % 1'000'000'000);
            timeoutPointer = &timeout;
        }
        if (::ppoll(fds.data(), count, timeoutPointer, nullptr) < 0 && errno != EINTR)
            pollFailed_ = true;
        now = ContinuousClock::now();

        if (wake && wake->revents) {
            std::uint64_t value = 0;
            static_cast<void>(::read(wake_.get(), &value, sizeof value));
            if (stop_.stop_requested())
                killGroup("cancelled", now);
        }
        if (output && output->revents && output_.fd)
            readFrom(output_, true, now);
        if (errors && errors->revents && errors_.fd)
            readFrom(errors_, false, now);
        if (input && input->revents && input_)
            input_->writeSome(now);
        if (exited && exited->revents)
            reap(now);
        if (answer_)
            return;
        runDueTimers(now);
        // A poll that keeps failing must not spin: the timers alone then pace the loop.
        if (pollFailed_ && !answer_) {
            pollFailed_ = false;
            waitFor(stop_, 1ms);
        }
    }

    void runDueTimers(Instant now) {
        auto due = [&](const std::optional<Instant> &at) { return at && now >= *at; };
        if (due(outputHeldUntil_))
            outputHeldUntil_.reset();
        if (input_)
            input_->resumeIfDue(now);
        if (due(killAt_))
            sendDelayedKill();
        if (due(reapAt_)) {
            reapAt_ = later(now, reapInterval);
            reap(now);
        }
        if (!answer_ && due(deadlineAt_)) {
            deadlineAt_.reset();
            deadlinePassed(now);
        }
        if (!answer_ && due(graceAt_)) {
            graceAt_.reset();
            if (openPipes() > 0)
                closeReaders(now);
        }
        if (!answer_ && due(followUpAt_)) {
            followUpAt_.reset();
            closeReaders(now);
            finish(failure("run", 0, stopReason_.value_or("timed out")));
        }
    }

    struct Reader {
        UniqueFd fd;
        Captured captured;
    };

    void readFrom(Reader &reader, bool isOutput, Instant now) {
        ssize_t count = ::read(reader.fd.get(), readBuffer_.data(), readBuffer_.size());
        if (count < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (count <= 0) {
            closeReader(reader, now);
            return;
        }
        reader.captured.append(readBuffer_.data(), static_cast<std::size_t>(count),
                               command_.outputLimit);
        if (isOutput) {
            if (!firstOutputAt_)
                firstOutputAt_ = now;
            lastOutputAt_ = now;
            if (command_.outputPace)
                pace(*command_.outputPace, count, now);
        }
    }

    void closeReader(Reader &reader, Instant now) {
        if (!reader.fd)
            return;
        if (&reader == &output_)
            outputHeldUntil_.reset();
        reader.fd.reset();
        if (openPipes() == 0)
            reap(now);
        finishIfDone();
    }

    void closeReaders(Instant now) {
        outputHeldUntil_.reset();
        closeReader(output_, now);
        closeReader(errors_, now);
    }

    void pace(OutputPace &pace, std::int64_t count, Instant now) {
        outputRead_ += count;
        auto rate = pacingRate(pace);
        if (!waitStatus_ && rate && outputRead_ > pace.allowance()) {
            if (!pacedRate_ || *pacedRate_ != *rate) {
                pacedRate_ = rate;
                pacedSince_ = now;
                pacedBytes_ = 0;
            }
            pacedBytes_ += count;
            double delay =
                static_cast<double>(pacedBytes_) / *rate - secondsBetween(pacedSince_, now);
            if (delay > 0.001 && !outputHeldUntil_)
                outputHeldUntil_ = later(now, fromSeconds(delay));
        } else {
            pacedRate_.reset();
            pace.noteUnpaced(count, now);
        }
    }

    void reap(Instant now) {
        if (waitStatus_ || pid_ < 1)
            return;
        if (stopReason_ && killAt_) {
            // The group still has its SIGKILL to come: look at the exit but leave the child
            // unreaped, so that its pid, which is the group's id, cannot be handed to another
            // process before then. The answer is an error, so its processor time is not needed.
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
                if (errno == ECHILD)
                    lostChild(now);
                return;
            }
            if (info.si_pid != pid_)
                return;
            waitStatus_ =
                info.si_code == CLD_EXITED ? (info.si_status & 0xff) << 8 : (info.si_status & 0x7f);
        } else {
            int status = 0;
            rusage usage{};
            pid_t reaped = ::wait4(pid_, &status, WNOHANG, &usage);
            if (reaped == 0)
                return;
            if (reaped < 0) {
                if (errno == ECHILD)
                    lostChild(now);
                return;
            }
            waitStatus_ = status;
            released_ = true;
            cpuTime_ = std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
        }
        childGone(now);
    }

    // Someone else reaped the child (SIGCHLD ignored, or a wait for any child elsewhere): there
    // is no status to give, and its group can no longer be told apart from a stranger's.
    void lostChild(Instant now) {
        const int error = errno;
        waitStatus_ = 0;
        released_ = true;
        killAt_.reset();
        exitFd_.reset();
        reapAt_.reset();
        closeReaders(now);
        finish(failure("wait4", error));
    }

    void childGone(Instant now) {
        exitFd_.reset();
        reapAt_.reset();
        // From here on the rest of the output is read at full speed.
        outputHeldUntil_.reset();
        finishIfDone();
        if (!answer_ && openPipes() > 0 && !graceStarted_) {
            graceStarted_ = true;
            graceAt_ = later(now, drainGrace_);
        }
    }

    void deadlinePassed(Instant now) {
        if (waitStatus_) {
            // The child has exited and some other process holds its pipes: answer with what
            // the child did.
            if (openPipes() > 0)
                closeReaders(now);
            return;
        }
        killGroup("timed out", now);
        followUpAt_ = later(now, deadlineFollowUp);
    }

    void killGroup(const std::string &reason, Instant now) {
        if (pid_ < 1 || waitStatus_ || stopReason_)
            return;
        stopReason_ = reason;
        // The child is unreaped here, so its pid and its group's id are still its own.
        ::kill(-pid_, SIGTERM);
        ::kill(pid_, SIGTERM);
        killAt_ = later(now, killGrace);
    }

    void sendDelayedKill() {
        killAt_.reset();
        ::kill(-pid_, SIGKILL);
        if (!waitStatus_) {
            ::kill(pid_, SIGKILL);
        } else if (!released_) {
            // The zombie kept back for the group's sake may go now.
            pid_t reaped = ::waitpid(pid_, nullptr, WNOHANG);
            if (reaped == pid_ || (reaped < 0 && errno == ECHILD))
                released_ = true;
        }
    }

    void finishIfDone() {
        if (!waitStatus_ || openPipes() > 0 || answer_)
            return;
        if (stopReason_) {
            finish(failure("run", 0, *stopReason_));
            return;
        }
        CommandResult result;
        const int status = *waitStatus_;
        result.exitCode = (status & 0x7f) == 0 ? (status >> 8) & 0xff : 128 + (status & 0x7f);
        result.standardOutput = std::move(output_.captured.data);
        result.standardError = std::move(errors_.captured.data);
        result.isTruncated = output_.captured.overflowed || errors_.captured.overflowed;
        result.cpuTime = cpuTime_;
        if (firstOutputAt_ && lastOutputAt_)
            result.outputSpan = *lastOutputAt_ - *firstOutputAt_;
        finish(std::move(result));
    }

    void finish(std::variant<CommandResult, SystemError> answer) {
        if (answer_)
            return;
        answer_ = std::move(answer);
        deadlineAt_.reset();
        graceAt_.reset();
        followUpAt_.reset();
        if (input_) {
            input_->stop();
            input_.reset();
        }
        outputHeldUntil_.reset();
        output_.fd.reset();
        errors_.fd.reset();
        exitFd_.reset();
        // killAt_ stays: the group's SIGKILL is sent even after the answer.
    }

    const Command &command_;
    const Nanoseconds drainGrace_;
    std::stop_token stop_;
    UniqueFd wake_;
    pid_t pid_ = 0;
    std::optional<int> waitStatus_;
    bool released_ = false;
    std::optional<Nanoseconds> cpuTime_;
    Reader output_;
    Reader errors_;
    std::optional<InputWriter> input_;
    UniqueFd exitFd_;
    std::vector<std::uint8_t> readBuffer_;
    std::optional<Instant> reapAt_;
    std::optional<Instant> deadlineAt_;
    std::optional<Instant> graceAt_;
    std::optional<Instant> followUpAt_;
    std::optional<Instant> killAt_;
    bool graceStarted_ = false;
    std::optional<Instant> outputHeldUntil_;
    std::int64_t pacedBytes_ = 0;
    std::optional<double> pacedRate_;
    Instant pacedSince_{};
    std::int64_t outputRead_ = 0;
    std::optional<Instant> firstOutputAt_;
    std::optional<Instant> lastOutputAt_;
    std::optional<std::string> stopReason_;
    bool pollFailed_ = false;
    std::optional<std::variant<CommandResult, SystemError>> answer_;
};

} // namespace

SystemCommandRunner::SystemCommandRunner(std::chrono::nanoseconds drainGrace,
                                         std::stop_token ending)
    : drainGrace_(drainGrace), ending_(std::move(ending)),
      aftercare_(std::make_shared<ChildAftercare>()) {}

CommandResult SystemCommandRunner::run(const Command &command) {
    return run(command, std::stop_token());
}

CommandResult SystemCommandRunner::run(const Command &command, std::stop_token stop) {
    if (!ending_.stop_possible()) {
        ProcessExecution execution(command, drainGrace_, std::move(stop));
        return execution.run(*aftercare_);
    }
    // Either stop ends the run.
    std::stop_source either;
    const auto forward = [&either] { either.request_stop(); };
    const std::stop_callback<decltype(forward)> byCaller(stop, forward);
    const std::stop_callback<decltype(forward)> byEnding(ending_, forward);
    ProcessExecution execution(command, drainGrace_, either.get_token());
    return execution.run(*aftercare_);
}

} // namespace corvane::core
