/*
 * Counts the holders of each folder and file path, and brings the resulting lists to a remote
 * machine from a background thread. A change to a list marks it dirty and starts a writer loop
 * unless one is at work; the loop waits for more changes, takes a snapshot under the lock, runs
 * the script without it and records the result. Each snapshot of a list gets a rising generation
 * number, which the channel echoes, showing which version it read. The session number tells
 * results of an old connection from the present one, and the writer identity lets a replaced loop
 * notice that it must end.
 */
#include "CorvaneCore/Remote/Watch/RemoteWatchLists.h"

#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "CorvaneCore/System/SystemClock.h"
#include "model/Log.h"
#include "model/StringWarnings.h"
#include "model/Unicode.h"

#include <algorithm>
#include <cmath>

namespace corvane::core {

namespace {

// The list files hold one path per line and the channel's records are split at tabs, so a path
// with either character would be read as something else.
bool isCarried(const std::string &path) {
    return path.starts_with("/") && path.find_first_of("\t\n\r") == std::string::npos;
}

// Starting from the clock puts a new object's generations above those an earlier one left behind,
// as long as the clock has not gone back. 1.2345 seconds gives 1234; a time before the first
// millisecond gives 1.
std::uint64_t generationOfNow(const Clock &clock) {
    const double milliseconds = std::floor(date::secondsSince1970(clock.now()) * 1000);
    return milliseconds < 1 ? 1 : static_cast<std::uint64_t>(milliseconds);
}

} // namespace

// The clock member is initialised before the generation that reads it, so the order of the members
// in the class matters.
RemoteWatchLists::RemoteWatchLists(Tuning tuning, std::shared_ptr<Clock> clock,
                                   std::optional<std::uint64_t> firstGeneration)
    : tuning_(std::move(tuning)),
      clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()),
      firstGeneration_(firstGeneration ? std::max<std::uint64_t>(*firstGeneration, 1)
                                       : generationOfNow(*clock_)),
      nextGeneration_(firstGeneration_) {}

RemoteWatchLists::~RemoteWatchLists() {
    std::vector<Loop> loops;
    {
        std::lock_guard guard(lock_);
        loops.swap(loops_);
        // With no writer set, a loop that is still running gets no job and has its result refused.
        writer_.reset();
    }
    // All loops are told to stop before the first join, so their endings overlap instead of adding
    // up.
    for (Loop &loop : loops) {
        loop.thread.request_stop();
    }
    // The threads are joined here, outside the lock they may still be waiting for.
}

// MARK: - Paths

std::vector<std::string> RemoteWatchLists::retainFolders(const std::vector<std::string> &paths) {
    return retain(List::dirs, paths);
}

std::vector<std::string> RemoteWatchLists::retainFiles(const std::vector<std::string> &paths) {
    return retain(List::files, paths);
}

void RemoteWatchLists::releaseFolders(const std::vector<std::string> &paths) {
    release(List::dirs, paths);
}

void RemoteWatchLists::releaseFiles(const std::vector<std::string> &paths) {
    release(List::files, paths);
}

// Each accepted path adds one to its count, duplicates included: "/a" given twice counts 2 and
// needs two releases. Only a count going from 0 to 1 changes the list and asks for a write.
std::vector<std::string> RemoteWatchLists::retain(List list,
                                                  const std::vector<std::string> &paths) {
    std::vector<std::string> accepted;
    for (const std::string &path : paths) {
        std::string trimmed = FilePathText::trimmed(path);
        if (isCarried(trimmed)) {
            accepted.push_back(std::move(trimmed));
        }
    }
    if (accepted.size() < paths.size()) {
        Log::remote().notice("{} paths a watch list cannot carry were left out",
                             Log::pub(paths.size() - accepted.size()));
    }
    std::lock_guard guard(lock_);
    bool entered = false;
    for (const std::string &path : accepted) {
        if (++counts(list)[path] == 1) {
            entered = true;
        }
    }
    if (entered) {
        dirty_.insert(list);
        scheduleWrite(false);
    }
    return accepted;
}

void RemoteWatchLists::release(List list, const std::vector<std::string> &paths) {
    std::lock_guard guard(lock_);
    bool left = false;
    auto &held = counts(list);
    for (const std::string &path : paths) {
        const std::string trimmed = FilePathText::trimmed(path);
        if (!trimmed.starts_with("/")) {
            continue;
        }
        const auto found = held.find(trimmed);
        // Paths nobody holds are passed over, so a count never falls below zero.
        if (found == held.end()) {
            continue;
        }
        if (--found->second < 1) {
            held.erase(found);
            left = true;
        }
    }
    if (left) {
        dirty_.insert(list);
        scheduleWrite(false);
    }
}

// The mark is kept even for a folder nobody holds and takes effect once it is retained. A write is
// needed only when the folder is in the list now, because the mark changes its line.
void RemoteWatchLists::setSlow(const std::string &folder, bool slow) {
    std::lock_guard guard(lock_);
    const bool changed = slow ? slow_.insert(folder).second : slow_.erase(folder) > 0;
    if (changed && folderCounts_.contains(folder)) {
        dirty_.insert(List::dirs);
        scheduleWrite(false);
    }
}

bool RemoteWatchLists::isSlow(const std::string &folder) const {
    std::lock_guard guard(lock_);
    return slow_.contains(folder);
}

// Compares the echoed generation with the one that first carried the folder. If it came in with
// 12, an echo of 11 is too early, while 12 or 15 will do; a folder not yet written gives false.
bool RemoteWatchLists::isAuthoritative(const std::string &folder, std::uint64_t echoed) const {
    const std::string key = FilePathText::trimmed(folder);
    std::lock_guard guard(lock_);
    const auto found = addedIn_.find(key);
    return found != addedIn_.end() && echoed >= found->second;
}

std::set<std::string> RemoteWatchLists::folders() const {
    std::lock_guard guard(lock_);
    std::set<std::string> held;
    for (const auto &[path, count] : folderCounts_) {
        held.insert(path);
    }
    return held;
}

std::set<std::string> RemoteWatchLists::files() const {
    std::lock_guard guard(lock_);
    std::set<std::string> held;
    for (const auto &[path, count] : fileCounts_) {
        held.insert(path);
    }
    return held;
}

// MARK: - Connection

void RemoteWatchLists::connected(std::shared_ptr<RemoteRunning> remote,
                                 std::optional<std::string> runtimeFolder) {
    std::lock_guard guard(lock_);
    // A job still running for the previous connection carries the old number, so its result will
    // not be recorded as this machine's state.
    ++session_;
    behind_.clear();
    lastEchoed_.clear();
    if (!runtimeFolder || !runtimeFolder->starts_with("/")) {
        target_.reset();
        Log::remote().error("a machine's watch lists have no runtime folder there; its files are "
                            "not watched");
        return;
    }
    target_ = Target{std::move(remote), FilePathText::trimmed(*runtimeFolder), session_};
    folderGone_ = false;
    // A list never used is not written; one written before is, even when empty now, so that
    // the machine forgets what it held.
    dirty_.clear();
    for (const List list : {List::dirs, List::files}) {
        if (written_.contains(list) || !counts(list).empty()) {
            dirty_.insert(list);
        }
    }
    // A restart is forced because the present loop may still be waiting in a run on the old
    // connection.
    scheduleWrite(true);
}

// Loops are only asked to stop here. Joining them under the lock could deadlock, since they take
// it to finish; a later scheduleWrite or the destructor joins them.
void RemoteWatchLists::disconnected() {
    std::lock_guard guard(lock_);
    ++session_;
    target_.reset();
    writer_.reset();
    lastEchoed_.clear();
    for (Loop &loop : loops_) {
        loop.thread.request_stop();
    }
}

// One older echo is normal while the channel has yet to read a new list. With 40 written, echoes
// of 39, 39 and 39 cause a new write at the third; an echo of 40 or more in between starts the
// count again. A list already dirty is left to its pending write.
void RemoteWatchLists::noteEchoed(std::uint64_t dirs, std::uint64_t files) {
    std::lock_guard guard(lock_);
    for (const auto &[list, generation] : {std::pair{List::dirs, dirs}, {List::files, files}}) {
        lastEchoed_[list] = generation;
        // The lists went with the folder; the connect that makes it again writes them.
        if (folderGone_) {
            behind_[list] = 0;
            continue;
        }
        const auto written = written_.find(list);
        if (written == written_.end() || written->second.generation <= generation) {
            behind_[list] = 0;
            continue;
        }
        if (++behind_[list] >= 3 && !dirty_.contains(list)) {
            Log::remote().notice(
                "a machine's {} list was read as older than the one written; writing it again",
                Log::pub(std::string(name(list))));
            behind_[list] = 0;
            dirty_.insert(list);
            scheduleWrite(false);
        }
    }
}

// MARK: - Writing

void RemoteWatchLists::scheduleWrite(bool restart) {
    // A loop at work needs no second one: it looks at the dirty set again after each write and so
    // finds the new change.
    if (!target_ || folderGone_ || (writer_ && !restart)) {
        return;
    }
    // Loops that ended need nothing more than their join; they no longer wait for the lock.
    std::erase_if(loops_, [](const Loop &loop) { return loop.done->load(); });
    for (Loop &loop : loops_) {
        // A replaced loop ends at its next check; stopping it ends its wait or run at once.
        loop.thread.request_stop();
    }
    const std::uint64_t identity = ++nextIdentity_;
    // Set under the lock the caller holds, so the new thread cannot ask for its job before its
    // identity is in place.
    writer_ = identity;
    auto done = std::make_shared<std::atomic<bool>>(false);
    loops_.push_back({std::jthread([this, identity, done](std::stop_token stop) {
                          runLoop(stop, identity);
                          done->store(true);
                      }),
                      done});
}

// Every round starts with the gathering wait, also after a retry wait, so by default the first
// retry comes 2 s plus 300 ms after the failure. After a success the loop goes round once more to
// pick up changes made during the run, and ends when takeJob finds none.
void RemoteWatchLists::runLoop(std::stop_token stop, std::uint64_t identity) {
    std::size_t attempt = 0;
    while (!stop.stop_requested()) {
        clock_->sleep(tuning_.coalesce, stop);
        if (stop.stop_requested()) {
            return;
        }
        const std::optional<Job> job = takeJob(identity);
        if (!job) {
            return;
        }
        const WriteOutcome outcome = write(*job, stop);
        std::chrono::nanoseconds retryAfter{};
        {
            std::lock_guard guard(lock_);
            if (!noteResult(*job, outcome, identity, attempt, retryAfter)) {
                return;
            }
        }
        if (retryAfter > std::chrono::nanoseconds::zero()) {
            clock_->sleep(retryAfter, stop);
        }
    }
}

std::optional<RemoteWatchLists::Job> RemoteWatchLists::takeJob(std::uint64_t identity) {
    std::lock_guard guard(lock_);
    if (writer_ != identity) {
        return std::nullopt;
    }
    if (!target_ || dirty_.empty()) {
        // Giving up the writer role in the same locked step as the empty check closes a gap: a
        // change made just after finds no writer and starts a loop.
        writer_.reset();
        return std::nullopt;
    }
    Job job{target_->session, target_->remote, target_->runtimeFolder, {}};
    for (const List list : {List::dirs, List::files}) {
        if (!dirty_.contains(list)) {
            continue;
        }
        // Each list gets a number of its own, so when both are dirty and the next is 100, dirs
        // takes 100 and files 101. A retry takes new numbers and the paths held by then.
        Entry entry{list, nextGeneration_++, {}, {}};
        for (const auto &[path, count] : counts(list)) {
            entry.entries.push_back(path);
            // A dirs line starts with its listing interval: "5 /big" for a slow folder, "1 /src"
            // for another. A files line is the bare path.
            if (list == List::dirs) {
                entry.lines.push_back(std::to_string(slow_.contains(path) ? slowEvery : 1) + " " +
                                      path);
            } else {
                entry.lines.push_back(path);
            }
        }
        job.entries.push_back(std::move(entry));
    }
    // Cleared at the snapshot and not after the write, so a change made during the run marks the
    // list again and is not lost.
    dirty_.clear();
    return job;
}

bool RemoteWatchLists::noteResult(const Job &job, WriteOutcome outcome, std::uint64_t identity,
                                  std::size_t &attempt, std::chrono::nanoseconds &retryAfter) {
    if (writer_ != identity) {
        return false;
    }
    if (job.session != session_) {
        // Written for a connection that is gone; the new one's write covers it.
        attempt = 0;
        return true;
    }
    if (outcome != WriteOutcome::written) {
        // Any outcome but written puts all lists of the job back, even if one of them did reach
        // the machine, since the result does not tell them apart.
        for (const Entry &entry : job.entries) {
            dirty_.insert(entry.list);
        }
        if (outcome == WriteOutcome::noFolder) {
            // Nothing can be written there until a connect makes the folder again; retries
            // would only fail the same way.
            Log::remote().notice("a machine's watch lists wait for its runtime folder, which is "
                                 "gone: the next connect writes them");
            folderGone_ = true;
            writer_.reset();
            return false;
        }
        // Failures in a row wait 2, 5, 15, 30 and then 30 seconds again with the default delays.
        // The empty case is tested first because size() - 1 would wrap around.
        const auto &delays = tuning_.retryDelays;
        retryAfter =
            delays.empty() ? std::chrono::seconds(5) : delays[std::min(attempt, delays.size() - 1)];
        ++attempt;
        return true;
    }
    for (const Entry &entry : job.entries) {
        std::set<std::string> entries(entry.entries.begin(), entry.entries.end());
        if (entry.list == List::dirs) {
            const auto before = written_.find(List::dirs);
            const std::set<std::string> previous =
                before == written_.end() ? std::set<std::string>{} : before->second.entries;
            // Folders already in the last written list keep their older generation. If 10 held /a
            // and 12 holds /a and /b, an echo of 10 still makes /a authoritative but not /b;
            // giving both 12 would distrust /a for no reason.
            for (const std::string &folder : entries) {
                if (!previous.contains(folder)) {
                    addedIn_[folder] = entry.generation;
                }
            }
            // Forgetting a folder that left makes it wait for its new generation if it is added
            // again.
            for (const std::string &folder : previous) {
                if (!entries.contains(folder)) {
                    addedIn_.erase(folder);
                }
            }
        }
        written_[entry.list] = {entry.generation, std::move(entries)};
        behind_[entry.list] = 0;
    }
    attempt = 0;
    return true;
}

// Builds a shell script that writes each list to a part file and then renames it over the real one
// in the same folder, so a reader finds the old list or the new one but no half. The traps remove
// part files left by an early exit. printf repeats its format for each argument, which puts the
// generation on the first line and one entry on each line after it.
CORVANE_STRING_WARNINGS_OFF
RemoteScript RemoteWatchLists::writeScript(const std::string &runtimeFolder,
                                           const std::vector<Entry> &entries) {
    const std::string token = RemoteToken::make("");
    auto partOf = [&](const Entry &entry) {
        return std::string("\"$cv_d\"/") + name(entry.list) + "." + token + ".part";
    };
    std::string parts;
    for (const Entry &entry : entries) {
        parts += (parts.empty() ? "" : " ") + partOf(entry);
    }
    std::vector<std::string> lines{
        "cv_d=" + RemoteQuoting::singleQuoted(runtimeFolder),
        "[ -d \"$cv_d\" ] || { printf 'no runtime folder\\n'; exit " +
            std::to_string(noFolderStatus) + "; }",
        "trap 'rm -f " + parts + "' EXIT",
        "trap 'rm -f " + parts + "; exit 1' HUP INT TERM PIPE",
    };
    for (const Entry &entry : entries) {
        std::string printing =
            "printf '%s\\n' " + RemoteQuoting::singleQuoted(std::to_string(entry.generation));
        for (const std::string &line : entry.lines) {
            printing += " " + RemoteQuoting::singleQuoted(line);
        }
        lines.push_back(printing + " > " + partOf(entry) + " || exit 1");
        lines.push_back("mv -f " + partOf(entry) + " \"$cv_d\"/" + name(entry.list) + " || exit 1");
        lines.push_back(std::string("printf 'wrote %s %s\\n' ") + name(entry.list) + " " +
                        std::to_string(entry.generation));
    }
    std::string body;
    for (const std::string &line : lines) {
        body += (body.empty() ? "" : "\n") + line;
    }
    return RemoteScript(std::move(body), RemoteToken::make("CORVANE_"));
}
CORVANE_STRING_WARNINGS_ON

bool RemoteWatchLists::confirms(const std::string &output, const std::vector<Entry> &entries) {
    // The added line feed lets the first output line match like the others, and the closing one
    // keeps generation 12 from matching "wrote dirs 123".
    const std::string lines = "\n" + output;
    return std::all_of(entries.begin(), entries.end(), [&](const Entry &entry) {
        return lines.find(std::string("\nwrote ") + name(entry.list) + " " +
                          std::to_string(entry.generation) + "\n") != std::string::npos;
    });
}

// Runs on the loop's thread without the lock, so paths can be retained and released meanwhile.
// Exceptions become a failed outcome here, because one that left the thread function would end the
// program.
RemoteWatchLists::WriteOutcome RemoteWatchLists::write(const Job &job, std::stop_token stop) {
    const RemoteScript script = writeScript(job.runtimeFolder, job.entries);
    RemoteRunResult result;
    try {
        result = job.remote->run(script, std::chrono::seconds(20), 4096, stop);
    } catch (const std::exception &error) {
        Log::remote().notice("a machine's watch lists were not written: {}",
                             Log::priv(std::string(error.what())));
        return WriteOutcome::failed;
    }
    // Exit status 0 alone is not enough: without a "wrote" line for every list the write counts as
    // failed and is tried again.
    if (result.exitStatus == 0 &&
        confirms(unicode::repairUtf8(bytes::toText(result.output)), job.entries)) {
        return WriteOutcome::written;
    }
    if (result.exitStatus == noFolderStatus) {
        return WriteOutcome::noFolder;
    }
    Log::remote().error("a machine's watch lists could not be written (exit {})",
                        Log::pub(result.exitStatus));
    return WriteOutcome::failed;
}

} // namespace corvane::core
