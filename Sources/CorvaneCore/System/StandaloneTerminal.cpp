/*
 * Starts a program on a pseudo-terminal and funnels its ending into one shared record that the
 * queries and waits read. Output goes from the terminal into a buffer with high and low water
 * marks, which asks the terminal to resume reading. The ending comes from the terminal's callback
 * or, after `end` has closed the terminal, from a background thread that polls for it. The
 * record's lock guards the ending; a separate lock guards the background thread's handle.
 */
#include "CorvaneCore/System/StandaloneTerminal.h"

#include "CorvaneCore/System/SystemError.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>

namespace corvane::core {

namespace {

constexpr std::chrono::milliseconds firstReapDelay{50};
constexpr std::chrono::milliseconds longestReapDelay{5000};

// The program sees its bare file name as argument zero: /usr/bin/vim with {"-R"} gives {"vim",
// "-R"}.
std::vector<std::string> argumentVector(const std::filesystem::path &executable,
                                        const std::vector<std::string> &arguments) {
    std::vector<std::string> vector{executable.filename().string()};
    vector.insert(vector.end(), arguments.begin(), arguments.end());
    return vector;
}

std::vector<std::string> environmentTexts(const std::map<std::string, std::string> &environment) {
    std::vector<std::string> texts;
    texts.reserve(environment.size());
    for (const auto &[name, value] : environment)
        texts.push_back(name + "=" + value);
    return texts;
}

} // namespace

void StandaloneTerminal::Record::ended(Ending ending) {
    {
        std::lock_guard guard(lock);
        // The first ending stays: the terminal's callback and the background collection can both
        // report, and a later report changes nothing.
        if (this->ending)
            return;
        this->ending = ending;
    }
    changed.notify_all();
}

StandaloneTerminal::StandaloneTerminal(const std::filesystem::path &executable,
                                       const std::vector<std::string> &arguments,
                                       const std::map<std::string, std::string> &environment,
                                       const std::filesystem::path &directory, int columns,
                                       int rows, std::chrono::nanoseconds endGrace,
                                       bool ignoresHangUp)
    : endGrace_(endGrace), endSignal_(ignoresHangUp ? SIGTERM : SIGHUP),
      terminal_(std::make_shared<PseudoTerminal>(executable, argumentVector(executable, arguments),
                                                 environmentTexts(environment), directory, columns,
                                                 rows, false, false, ignoresHangUp)),
      pid_(terminal_->pid()) {
    auto buffer = std::make_shared<OutputBuffer>(highWaterMark, lowWaterMark);
    // Weak, because the callbacks given to the terminal below hold the buffer; a strong pointer
    // back could keep both alive for good.
    std::weak_ptr<PseudoTerminal> weakTerminal = terminal_;
    buffer->setResumeReading([weakTerminal] {
        if (auto terminal = weakTerminal.lock())
            terminal->resumeReading();
    });
    auto slot = std::make_shared<TerminalSlot>(terminal_, columns, rows);
    io_ = std::make_unique<PseudoTerminalIO>(slot, buffer, std::nullopt);
    std::weak_ptr<Record> weakRecord = record_;
    // Started last, once the buffer can resume reading and the input side exists. An ending
    // reported after this object is gone finds no record and is dropped.
    terminal_->start([buffer](Bytes piece) { return buffer->append(std::move(piece)); },
                     [buffer] { buffer->finish(); },
                     [weakRecord](Ending ending) {
                         if (auto record = weakRecord.lock())
                             record->ended(ending);
                     });
}

StandaloneTerminal::~StandaloneTerminal() {
    std::lock_guard guard(reaperLock_);
    // Assigning an empty thread asks the old one to stop and joins it, while the terminal and
    // record it uses still exist. It never takes `reaperLock_`, so joining under that lock cannot
    // deadlock.
    reaper_ = std::jthread();
}

bool StandaloneTerminal::hasEnded() const {
    std::lock_guard guard(record_->lock);
    return record_->ending.has_value();
}

std::optional<StandaloneTerminal::Ending> StandaloneTerminal::ending() const {
    std::lock_guard guard(record_->lock);
    return record_->ending;
}

void StandaloneTerminal::waitForEnd() {
    std::unique_lock guard(record_->lock);
    record_->changed.wait(guard, [this] { return record_->ending.has_value(); });
}

bool StandaloneTerminal::endsWithin(std::chrono::nanoseconds span) {
    std::unique_lock guard(record_->lock);
    // Answers whether an ending is recorded, even one that arrives just as the span runs out.
    return record_->changed.wait_for(guard, span, [this] { return record_->ending.has_value(); });
}

// Blocks for up to about twice `endGrace_` in the two waits, one after each signal.
void StandaloneTerminal::end() {
    if (!hasEnded()) {
        terminal_->signal(endSignal_);
        if (!endsWithin(endGrace_)) {
            terminal_->signal(SIGKILL);
            endsWithin(endGrace_);
        }
    }
    // From here on the terminal no longer collects the child; once settled, only the background
    // collection below may.
    terminal_->close();
    terminal_->settle();
    // Looked at again after settling, since the ending may have been recorded since the last wait.
    if (hasEnded())
        return;
    std::lock_guard guard(reaperLock_);
    // A thread that has returned stays joinable until joined, so repeated calls start at most one
    // collection.
    if (!reaper_.joinable())
        reaper_ = std::jthread([this](std::stop_token stop) { keepReaping(stop); });
}

void StandaloneTerminal::keepReaping(std::stop_token stop) {
    std::chrono::milliseconds delay = firstReapDelay;
    while (!stop.stop_requested()) {
        try {
            if (auto ending = terminal_->collectEnding()) {
                record_->ended(*ending);
                return;
            }
        } catch (const SystemError &error) {
            // An interrupted call is tried again after the delay. Any other error records a kill
            // as a substitute ending, so that waiters are released.
            if (error.code() != EINTR) {
                // The child is no longer there to collect.
                record_->ended(Ending::signalled(SIGKILL));
                return;
            }
        }
        std::unique_lock guard(record_->lock);
        // The predicate is never true, so only a stop cuts the pause short. Pauses run 50, 100,
        // 200 ms and on to 3200, then stay at 5000.
        record_->changed.wait_for(guard, stop, delay, [] { return false; });
        delay = std::min(delay * 2, longestReapDelay);
    }
}

} // namespace corvane::core
