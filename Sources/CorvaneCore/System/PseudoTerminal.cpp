#include "CorvaneCore/System/PseudoTerminal.h"

#include "CorvaneCore/System/ProcessExitQueue.h"
#include "CorvaneCore/System/SystemError.h"
#include "CorvaneCore/System/UniqueFd.h"
#include "model/Log.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// This C library's header declares the process-handle calls without C linkage.
extern "C" {
#include <sys/pidfd.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <mutex>

namespace corvane::core {

namespace {

using SteadyClock = std::chrono::steady_clock;
using Ending = PseudoTerminal::Ending;

constexpr std::size_t readBufferSize = 65536;
// How long a child that closed its terminal is polled for before only its exit watch is left.
constexpr auto reapPollingSpan = std::chrono::seconds(30);

// Held from before the first pipe until the new master is close-on-exec, so that no other
// terminal's child is forked while one of this terminal's descriptors would still be inherited.
std::mutex &spawnLock() {
    static std::mutex lock;
    return lock;
}

winsize windowSize(int columns, int rows) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(std::clamp(rows, 0, 65535));
    size.ws_col = static_cast<unsigned short>(std::clamp(columns, 0, 65535));
    return size;
}

// A null-terminated array of C strings, prepared before the fork so that the child allocates
// nothing.
class CStringArray {
public:
    explicit CStringArray(const std::vector<std::string> &texts) : texts_(texts) {
        pointers_.reserve(texts_.size() + 1);
        for (std::string &text : texts_)
            pointers_.push_back(text.data());
        pointers_.push_back(nullptr);
    }
    CStringArray(const CStringArray &) = delete;
    CStringArray &operator=(const CStringArray &) = delete;

    char *const *data() const { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char *> pointers_;
};

// Input processing, echo and signal keys off, one byte at a time; output processing and the
// character size are left as they are. Safe between fork and exec.
void applyRawSettings(int fd) {
    termios settings;
    if (::tcgetattr(fd, &settings) != 0)
        return;
    settings.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &settings);
}

// Everything the child needs, made before the fork.
struct ChildPlan {
    const char *path;
    char *const *arguments;
    char *const *environment;
    const char *directory;
    int outputWrite;
    int errorWrite;
    bool startsRaw;
    bool ignoresHangUp;
    const struct sigaction *defaultAction;
    const struct sigaction *ignoreAction;
    const sigset_t *emptySet;
    long descriptorLimit;
};

// Runs in the forked child: only calls that are safe between fork and exec, on prepared data.
[[noreturn]] void runChild(const ChildPlan &plan) {
    if (plan.outputWrite >= 0) {
        ::dup2(plan.outputWrite, STDOUT_FILENO);
        ::dup2(plan.errorWrite, STDERR_FILENO);
    }
    if (plan.startsRaw)
        applyRawSettings(STDIN_FILENO);
    for (int number = 1; number < 32; ++number) {
        if (number != SIGKILL && number != SIGSTOP)
            ::sigaction(number, plan.defaultAction, nullptr);
    }
    // An ignored signal stays ignored across the exec.
    if (plan.ignoresHangUp)
        ::sigaction(SIGHUP, plan.ignoreAction, nullptr);
    ::sigprocmask(SIG_SETMASK, plan.emptySet, nullptr);
    if (::chdir(plan.directory) != 0)
        ::_exit(125);
    // The program sees only its terminal (or pipes) on 0, 1 and 2, whatever the rest of this
    // process left open without close-on-exec.
    if (::close_range(3, ~0U, 0) != 0) {
        for (long fd = 3; fd < plan.descriptorLimit; ++fd)
            ::close(static_cast<int>(fd));
    }
    ::execve(plan.path, plan.arguments, plan.environment);
    ::_exit(127);
}

// Collects the child behind `pidfd`: 0 with the ending when it had ended, 0 without one while it
// runs (only without `wait`), else the error number.
int collectChild(int pidfd, bool wait, std::optional<Ending> &ending) {
    siginfo_t info{};
    if (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info,
                 WEXITED | (wait ? 0 : WNOHANG)) != 0)
        return errno;
    if (info.si_pid == 0)
        return 0;
    ending = info.si_code == CLD_EXITED ? Ending::exited(info.si_status)
                                        : Ending::signalled(info.si_status);
    return 0;
}

// Collects, on one thread for the whole process, the children that outlived their terminals:
// each once it ends, so that none stays behind as a zombie and no caller waits for it.
class OrphanCollector {
public:
    static OrphanCollector &shared() {
        // Never destroyed: a child may end at any time, up to the process's own end.
        static auto *collector = new OrphanCollector;
        return *collector;
    }

    // `handle` is a process descriptor of the child, which only this collector collects now.
    void adopt(pid_t pid, UniqueFd handle) {
        auto descriptor = std::make_shared<UniqueFd>(std::move(handle));
        std::lock_guard guard(lock_);
        const std::uint64_t key = nextKey_++;
        try {
            watches_[key] = queue_.watch(pid, [this, descriptor, key] {
                std::optional<Ending> ending;
                while (collectChild(descriptor->get(), false, ending) == EINTR) {
                }
                std::shared_ptr<ProcessExitWatch> finished;
                {
                    std::lock_guard guard(lock_);
                    if (const auto found = watches_.find(key); found != watches_.end()) {
                        finished = std::move(found->second);
                        watches_.erase(found);
                    }
                }
            });
        } catch (const std::exception &error) {
            watches_.erase(key);
            Log::process().error("{} outlived its terminal and cannot be watched: {}",
                                 Log::pub(pid), Log::priv(error.what()));
        }
    }

private:
    OrphanCollector() : queue_("cv-pty-orphans") {}

    std::mutex lock_;
    ProcessExitQueue queue_;
    std::map<std::uint64_t, std::shared_ptr<ProcessExitWatch>> watches_;
    std::uint64_t nextKey_ = 0;
};

// The pipes of a child whose output and errors do not go through its terminal.
struct OutputPipes {
    UniqueFd outputRead, outputWrite, errorRead, errorWrite;

    static OutputPipes make() {
        OutputPipes made;
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            throw PseudoTerminal::Failure::spawnFailed("pipe failed: " + errorNumberText(errno));
        made.outputRead.reset(ends[0]);
        made.outputWrite.reset(ends[1]);
        if (::pipe2(ends, O_CLOEXEC) != 0)
            throw PseudoTerminal::Failure::spawnFailed("pipe failed: " + errorNumberText(errno));
        made.errorRead.reset(ends[0]);
        made.errorWrite.reset(ends[1]);
        return made;
    }
};

// The process handle of a child just forked; without one the child is killed and collected.
UniqueFd processHandle(pid_t pid) {
    UniqueFd pidfd(::pidfd_open(pid, 0));
    if (!pidfd) {
        int code = errno;
        // The child is ours and not collected yet, so its id cannot have been reused.
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        throw PseudoTerminal::Failure::spawnFailed("pidfd_open failed: " + errorNumberText(code));
    }
    return pidfd;
}

} // namespace

// The state of one terminal, owned by its I/O thread: every field below the queue is read and
// written on that thread only.
class PseudoTerminal::Loop {
public:
    Loop(pid_t pid, UniqueFd pidfd, UniqueFd master, std::vector<UniqueFd> pipes, UniqueFd wake,
         std::unique_ptr<std::uint8_t[]> buffer)
        : pid_(pid), pidfd_(std::move(pidfd)), wake_(std::move(wake)), master_(std::move(master)),
          pipes_(std::move(pipes)), buffer_(std::move(buffer)) {}

    int pidfd() const { return pidfd_.get(); }

    void enqueue(std::function<void()> block) {
        {
            std::lock_guard guard(lock_);
            queue_.push_back(std::move(block));
        }
        wakeUp();
    }

    // The terminal is gone: run what was queued, then end.
    void requestStop() {
        {
            std::lock_guard guard(lock_);
            stopRequested_ = true;
        }
        wakeUp();
    }

    void run();

    void start(OnOutput onOutput, OnEnd onEnd, OnEnding onEnding);
    void write(Bytes bytes);
    void resize(int columns, int rows);
    void signal(int number);
    void resumeReading();
    void close();
    void drop();

private:
    struct Reader {
        int fd;
        bool endsOutput;
        bool isLive;
        bool isSuspended;
    };

    struct ReapTimer {
        SteadyClock::time_point next;
        SteadyClock::time_point stop;
    };

    enum class Source { wake, reader, input, exit };

    void wakeUp() {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(wake_.get(), &one, sizeof one);
    }

    bool runQueued();
    void finish();
    void readAvailable(int fd);
    void pauseReading();
    void flushInput();
    void watchExit(bool evenIfClosed);
    void reap();
    void startReapPolling(bool evenIfClosed);
    void fireReapTimer();
    void releaseDescriptors();
    void send(int number);

    const pid_t pid_;
    const UniqueFd pidfd_;
    const UniqueFd wake_;

    std::mutex lock_;
    std::deque<std::function<void()>> queue_;
    bool stopRequested_ = false;

    UniqueFd master_;
    std::vector<UniqueFd> pipes_;
    std::vector<Reader> readers_;
    bool started_ = false;
    bool writeSourceRunning_ = false;
    bool exitWatched_ = false;
    std::optional<ReapTimer> reapTimer_;
    bool readingPaused_ = false;
    Bytes pendingInput_;
    bool closed_ = false;
    bool exitReported_ = false;
    OnOutput onOutput_;
    OnEnd onEnd_;
    OnEnding onEnding_;
    int outputsOpen_ = 0;
    bool outputEnded_ = false;
    std::unique_ptr<std::uint8_t[]> buffer_;
};

void PseudoTerminal::Loop::run() {
    std::vector<pollfd> watched;
    std::vector<Source> sources;
    while (runQueued()) {
        watched.clear();
        sources.clear();
        watched.push_back({wake_.get(), POLLIN, 0});
        sources.push_back(Source::wake);
        for (const Reader &reader : readers_) {
            if (reader.isLive && !reader.isSuspended) {
                watched.push_back({reader.fd, POLLIN, 0});
                sources.push_back(Source::reader);
            }
        }
        if (writeSourceRunning_ && master_) {
            watched.push_back({master_.get(), POLLOUT, 0});
            sources.push_back(Source::input);
        }
        if (exitWatched_) {
            watched.push_back({pidfd_.get(), POLLIN, 0});
            sources.push_back(Source::exit);
        }
        int timeout = -1;
        if (reapTimer_) {
            auto wait =
                std::chrono::ceil<std::chrono::milliseconds>(reapTimer_->next - SteadyClock::now());
            timeout = static_cast<int>(std::max<std::int64_t>(0, wait.count()));
        }

        if (::poll(watched.data(), watched.size(), timeout) > 0) {
            for (std::size_t index = 0; index < watched.size(); ++index) {
                if (watched[index].revents == 0)
                    continue;
                // An earlier handler of this round may have paused, ended or released a source;
                // only sources that still watch get their event.
                switch (sources[index]) {
                case Source::wake: {
                    std::uint64_t count;
                    [[maybe_unused]] ssize_t read = ::read(wake_.get(), &count, sizeof count);
                    break;
                }
                case Source::reader: {
                    int fd = watched[index].fd;
                    auto reader = std::find_if(readers_.begin(), readers_.end(),
                                               [fd](const Reader &r) { return r.fd == fd; });
                    if (reader != readers_.end() && reader->isLive && !reader->isSuspended)
                        readAvailable(fd);
                    break;
                }
                case Source::input:
                    if (writeSourceRunning_)
                        flushInput();
                    break;
                case Source::exit:
                    // The exit is signalled once, like any process-exit notice: a child that
                    // someone else collected first must not keep the handle ready and this
                    // thread spinning.
                    if (exitWatched_) {
                        exitWatched_ = false;
                        reap();
                    }
                    break;
                }
            }
        }
        if (reapTimer_ && SteadyClock::now() >= reapTimer_->next)
            fireReapTimer();
    }
    finish();
}

// Runs every queued block, including those queued meanwhile; false once the terminal is gone
// and nothing is left to run.
bool PseudoTerminal::Loop::runQueued() {
    for (;;) {
        std::deque<std::function<void()>> blocks;
        {
            std::lock_guard guard(lock_);
            if (queue_.empty())
                return !stopRequested_;
            blocks.swap(queue_);
        }
        for (auto &block : blocks)
            block();
    }
}

// The last handle went away: the terminal hangs up as a close does and keeps no descriptor.
// The child is never killed here (that is a stop's to decide); one that is still running is
// collected in the background once it ends.
void PseudoTerminal::Loop::finish() {
    close();
    exitWatched_ = false;
    reapTimer_.reset();
    if (!exitReported_) {
        exitReported_ = true;
        std::optional<Ending> ending;
        int code = 0;
        while ((code = collectChild(pidfd_.get(), false, ending)) == EINTR) {
        }
        // ECHILD: someone else collected it already.
        if (code == 0 && !ending) {
            UniqueFd handle(::fcntl(pidfd_.get(), F_DUPFD_CLOEXEC, 0));
            if (handle)
                OrphanCollector::shared().adopt(pid_, std::move(handle));
        }
    }
    onOutput_ = nullptr;
    onEnd_ = nullptr;
    onEnding_ = nullptr;
}

void PseudoTerminal::Loop::start(OnOutput onOutput, OnEnd onEnd, OnEnding onEnding) {
    onEnding_ = std::move(onEnding);
    if (closed_) {
        if (!exitReported_)
            watchExit(true);
        return;
    }
    onOutput_ = std::move(onOutput);
    onEnd_ = std::move(onEnd);
    // With pipes, the end of the terminal's own descriptor does not end the output.
    readers_.push_back({master_.get(), pipes_.empty(), true, false});
    for (const UniqueFd &pipe : pipes_)
        readers_.push_back({pipe.get(), true, true, false});
    for (const Reader &reader : readers_)
        outputsOpen_ += reader.endsOutput ? 1 : 0;
    started_ = true;
    writeSourceRunning_ = false;
    if (!pendingInput_.empty())
        flushInput();
    watchExit(false);
}

void PseudoTerminal::Loop::readAvailable(int fd) {
    ssize_t count = ::read(fd, buffer_.get(), readBufferSize);
    if (count > 0) {
        bool pause = onOutput_ ? onOutput_(Bytes(buffer_.get(), buffer_.get() + count)) : false;
        if (pause)
            pauseReading();
        return;
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    // End of file, or the error a master gives once the child's side is closed.
    auto reader = std::find_if(readers_.begin(), readers_.end(),
                               [fd](const Reader &r) { return r.fd == fd; });
    if (reader == readers_.end() || !reader->isLive)
        return;
    reader->isLive = false;
    if (!reader->endsOutput || --outputsOpen_ > 0)
        return;
    outputEnded_ = true;
    if (onEnd_)
        onEnd_();
    reap();
    startReapPolling(false);
    if (exitReported_ && !closed_)
        enqueue([this] { close(); });
}

void PseudoTerminal::Loop::pauseReading() {
    if (closed_ || readingPaused_)
        return;
    readingPaused_ = true;
    for (Reader &reader : readers_) {
        if (reader.isLive && !reader.isSuspended)
            reader.isSuspended = true;
    }
}

void PseudoTerminal::Loop::resumeReading() {
    if (closed_ || !readingPaused_)
        return;
    readingPaused_ = false;
    for (Reader &reader : readers_)
        reader.isSuspended = false;
}

void PseudoTerminal::Loop::write(Bytes bytes) {
    if (closed_)
        return;
    pendingInput_.insert(pendingInput_.end(), bytes.begin(), bytes.end());
    flushInput();
}

void PseudoTerminal::Loop::flushInput() {
    while (!pendingInput_.empty()) {
        ssize_t written = ::write(master_.get(), pendingInput_.data(), pendingInput_.size());
        if (written > 0) {
            pendingInput_.erase(pendingInput_.begin(), pendingInput_.begin() + written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno == EAGAIN) {
            // The write readiness wakes the flush again once the terminal takes more.
            if (started_ && !writeSourceRunning_)
                writeSourceRunning_ = true;
            return;
        }
        pendingInput_.clear();
    }
    writeSourceRunning_ = false;
}

void PseudoTerminal::Loop::resize(int columns, int rows) {
    if (closed_)
        return;
    winsize size = windowSize(columns, rows);
    ::ioctl(master_.get(), TIOCSWINSZ, &size);
}

void PseudoTerminal::Loop::signal(int number) {
    if (!exitReported_)
        send(number);
}

void PseudoTerminal::Loop::send(int number) {
    ::pidfd_send_signal(pidfd_.get(), number, nullptr, 0);
}

void PseudoTerminal::Loop::watchExit(bool evenIfClosed) {
    exitWatched_ = true;
    // A child that ended before the watch began is collected here.
    reap();
    if (evenIfClosed)
        startReapPolling(true);
}

void PseudoTerminal::Loop::reap() {
    if (exitReported_)
        return;
    std::optional<Ending> ending;
    if (collectChild(pidfd_.get(), false, ending) != 0 || !ending)
        return;
    exitReported_ = true;
    exitWatched_ = false;
    reapTimer_.reset();
    OnEnding onEnding = std::exchange(onEnding_, nullptr);
    if (onEnding)
        onEnding(*ending);
    if (outputEnded_ && !closed_)
        enqueue([this] { close(); });
}

void PseudoTerminal::Loop::startReapPolling(bool evenIfClosed) {
    if (exitReported_ || reapTimer_ || (closed_ && !evenIfClosed))
        return;
    auto now = SteadyClock::now();
    reapTimer_ = ReapTimer{now + reapPollInterval, now + reapPollingSpan};
}

void PseudoTerminal::Loop::fireReapTimer() {
    reap();
    if (!reapTimer_)
        return;
    auto now = SteadyClock::now();
    if (now >= reapTimer_->stop) {
        Log::process().notice("{} closed its terminal and is still running; its exit is the "
                              "process source's to report now",
                              Log::pub(pid_));
        reapTimer_.reset();
        return;
    }
    reapTimer_->next = std::max(reapTimer_->next + reapPollInterval, now);
}

void PseudoTerminal::Loop::close() {
    if (closed_)
        return;
    closed_ = true;
    if (!exitReported_)
        send(SIGHUP);
    exitWatched_ = false;
    reapTimer_.reset();
    onEnding_ = nullptr;
    releaseDescriptors();
}

void PseudoTerminal::Loop::drop() {
    if (closed_)
        return;
    if (!exitReported_) {
        send(SIGKILL);
        if (onEnding_)
            startReapPolling(false);
    }
    closed_ = true;
    releaseDescriptors();
}

// Nothing watches a descriptor once it is out of the watch list, and the watch list is made
// anew on this thread before every wait, so closing here never pulls one from under a watch.
void PseudoTerminal::Loop::releaseDescriptors() {
    pendingInput_.clear();
    writeSourceRunning_ = false;
    readers_.clear();
    master_.reset();
    pipes_.clear();
    onOutput_ = nullptr;
    onEnd_ = nullptr;
}

PseudoTerminal::PseudoTerminal(const std::filesystem::path &executable,
                               const std::vector<std::string> &arguments,
                               const std::vector<std::string> &environment,
                               const std::filesystem::path &directory, int columns, int rows,
                               bool outputThroughPipes, bool startsRaw, bool ignoresHangUp) {
    const winsize size = windowSize(columns, rows);
    const CStringArray argumentArray(arguments);
    const CStringArray environmentArray(environment);
    const std::string path = executable.string();
    const std::string folder = directory.string();
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    struct sigaction ignoreAction {};
    ignoreAction.sa_handler = SIG_IGN;
    sigemptyset(&ignoreAction.sa_mask);
    sigset_t emptySet;
    sigemptyset(&emptySet);
    auto buffer = std::make_unique<std::uint8_t[]>(readBufferSize);

    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake)
        throw Failure::spawnFailed("eventfd failed: " + errorNumberText(errno));

    std::unique_lock guard(spawnLock());
    OutputPipes ends = outputThroughPipes ? OutputPipes::make() : OutputPipes{};

    const ChildPlan plan{path.c_str(),
                         argumentArray.data(),
                         environmentArray.data(),
                         folder.c_str(),
                         ends.outputWrite.get(),
                         ends.errorWrite.get(),
                         startsRaw,
                         ignoresHangUp,
                         &defaultAction,
                         &ignoreAction,
                         &emptySet,
                         ::sysconf(_SC_OPEN_MAX)};
    int masterFd = -1;
    pid_t pid = ::forkpty(&masterFd, nullptr, nullptr, &size);
    if (pid == 0)
        runChild(plan);
    if (pid < 0)
        throw Failure::spawnFailed("forkpty failed: " + errorNumberText(errno));
    UniqueFd master(masterFd);
    ::fcntl(master.get(), F_SETFD, FD_CLOEXEC);
    guard.unlock();

    ends.outputWrite.reset();
    ends.errorWrite.reset();
    setNonBlocking(master.get());
    if (startsRaw)
        applyRawSettings(master.get());
    std::vector<UniqueFd> pipes;
    if (outputThroughPipes) {
        setNonBlocking(ends.outputRead.get());
        setNonBlocking(ends.errorRead.get());
        pipes.push_back(std::move(ends.outputRead));
        pipes.push_back(std::move(ends.errorRead));
    }

    UniqueFd pidfd = processHandle(pid);

    pid_ = pid;
    loop_ = std::make_shared<Loop>(pid, std::move(pidfd), std::move(master), std::move(pipes),
                                   std::move(wake), std::move(buffer));
    try {
        // Thread names hold 15 characters; the pid is what tells terminals apart.
        worker_ = StoppableWorker::start(
            [loop = loop_, name = "pty." + std::to_string(pid)](std::stop_token stop) {
                ::pthread_setname_np(::pthread_self(), name.c_str());
                std::stop_callback stopping(stop, [&loop] { loop->requestStop(); });
                loop->run();
            });
    } catch (...) {
        ::pidfd_send_signal(loop_->pidfd(), SIGKILL, nullptr, 0);
        std::optional<Ending> ending;
        while (collectChild(loop_->pidfd(), true, ending) == EINTR) {
        }
        throw;
    }
}

PseudoTerminal::~PseudoTerminal() {
    // The last handle may go inside one of the terminal's own callbacks; the worker then lets
    // the thread end by itself, holding the state it still needs.
    worker_.requestStop();
    worker_.join();
}

void PseudoTerminal::start(OnOutput onOutput, OnEnd onEnd, OnEnding onEnding) {
    loop_->enqueue([loop = loop_.get(), onOutput = std::move(onOutput), onEnd = std::move(onEnd),
                    onEnding = std::move(onEnding)]() mutable {
        loop->start(std::move(onOutput), std::move(onEnd), std::move(onEnding));
    });
}

void PseudoTerminal::write(Bytes bytes) {
    loop_->enqueue([loop = loop_.get(), bytes = std::move(bytes)]() mutable {
        loop->write(std::move(bytes));
    });
}

void PseudoTerminal::resize(int columns, int rows) {
    loop_->enqueue([loop = loop_.get(), columns, rows] { loop->resize(columns, rows); });
}

void PseudoTerminal::signal(int number) {
    loop_->enqueue([loop = loop_.get(), number] { loop->signal(number); });
}

void PseudoTerminal::resumeReading() {
    loop_->enqueue([loop = loop_.get()] { loop->resumeReading(); });
}

void PseudoTerminal::close() {
    loop_->enqueue([loop = loop_.get()] { loop->close(); });
}

void PseudoTerminal::drop() {
    loop_->enqueue([loop = loop_.get()] { loop->drop(); });
}

void PseudoTerminal::settle() {
    if (worker_.runsHere())
        return;
    std::promise<void> done;
    std::future<void> settled = done.get_future();
    loop_->enqueue([&done] { done.set_value(); });
    settled.wait();
}

bool PseudoTerminal::hasEnded() const {
    pollfd exit{loop_->pidfd(), POLLIN, 0};
    return ::poll(&exit, 1, 0) > 0;
}

std::optional<PseudoTerminal::Ending> PseudoTerminal::collectEnding() const {
    std::optional<Ending> ending;
    if (int code = collectChild(loop_->pidfd(), false, ending); code != 0)
        throw SystemError("waitid", std::nullopt, code);
    return ending;
}

} // namespace corvane::core
