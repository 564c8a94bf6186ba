/*
 * Carries out file work on another computer by running one remote script per step through a leased
 * channel and decoding its result. `connected` installs the link; file operations then take a copy
 * of it through `admitted`, so a reconnect doesn't change the runner or dialect beneath them.
 * Errors of the transport are turned into `ProjectFileError` on the way out. Saves and copies note
 * their staging path before sending and drop the note once its fate is known, which lets a later
 * connect clear up leftovers. `lock_` guards the link, protected roots, subscribers and in-flight
 * set, and isn't held while a script runs.
 */
#include "CorvaneCore/Remote/Files/RemoteProjectFileSystem.h"

#include "CorvaneCore/Files/CopySource.h"

#include "CorvaneCore/Remote/Files/RemoteFileScripts.h"
#include "CorvaneCore/Remote/Scripts/RemoteError.h"
#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "CorvaneCore/Remote/Scripts/SupportFolderWords.h"
#include "CorvaneCore/Remote/Watch/RemoteFileWatcher.h"
#include "CorvaneCore/Remote/Watch/RemoteProcessSnapshot.h"
#include "model/Log.h"
#include "model/Sha256.h"

#include <fstream>

#include <algorithm>
#include <future>

namespace corvane::core {

namespace {

using Clock = std::chrono::steady_clock;

// The text of the failure `dialectOf` throws when the connect report gave no dialect.
constexpr std::string_view unusableTools = "its find, stat or realpath isn't one Corvane can use";

// Roots are compared as plain strings, so both sides have to pass through here first. At most one
// slash goes, and the root folder keeps its own: "/srv/app/" gives "/srv/app", "/srv//" gives
// "/srv/" and "/" stays "/".
std::string withoutOneTrailingSlash(std::string text) {
    if (text.size() >= 2 && text.back() == '/')
        text.pop_back();
    return text;
}

// Recognises the failure by the start of its text, since its kind, `failed`, is shared with many
// others. `copyIn` has to ask this before it clears up, because removing the staging folder would
// then destroy the entry kept in it.
bool isKeptAside(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ProjectFileError &failure) {
        return failure.kind() == ProjectFileError::Kind::failed &&
               failure.text().value_or("").starts_with(RemoteFileScripts::keptAside);
    } catch (...) {
    }
    return false;
}

// The computer is gone: no step can reach it, so the staging folder stays noted for the sweep of
// the next connect.
bool isLinkLost(std::exception_ptr error) {
    // Looks only at `ProjectFileError`, so an error of the transport must have gone through
    // `throwMapped` before it is asked about here; `copyStep` sees to that.
    try {
        std::rethrow_exception(error);
    } catch (const ProjectFileError &failure) {
        return failure.kind() == ProjectFileError::Kind::machineNotConnected ||
               failure.kind() == ProjectFileError::Kind::machineUnreachable;
    } catch (...) {
    }
    return false;
}

// A paced script waits behind the mirror's fetches: it is allowed three times what its bytes
// need at the link's rate, and 20 s more, when that is longer than its own time-out.
std::chrono::nanoseconds pacedTimeout(std::chrono::nanoseconds timeout,
                                      const std::optional<TransferPace> &transfer, double bytes) {
    // Without a measured rate there is nothing to scale by, and a rate of zero or less would make
    // the division below meaningless, so the script keeps its own time-out.
    if (!transfer || !transfer->attachedRate || *transfer->attachedRate <= 0)
        return timeout;
    // With 30,000,000 bytes at 1,000,000 bytes a second this gives 3 * 30 + 20 = 110 s, which
    // replaces a time-out of 60 s. With 1,000,000 bytes it gives 23 s, and the 60 s stay.
    const auto paced = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(3.0 * bytes / *transfer->attachedRate) +
        std::chrono::seconds(20));
    return std::max(timeout, paced);
}

// Measured on the steady clock, so a change of the wall clock during a long transfer doesn't
// distort the logged time.
long long millisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

} // namespace

// `listings_` is built from the members `tuning_` and `clock_`, because the parameter `clock` has
// been moved from by then. Both members therefore have to be declared before `listings_` in the
// class. The mirror, staging store, admission and name may be empty; the methods test them before
// use.
RemoteProjectFileSystem::RemoteProjectFileSystem(MachineID machine,
                                                 std::shared_ptr<MachineMirroring> mirror,
                                                 std::shared_ptr<MachineFiles> staging,
                                                 Tuning tuning, Admission admission,
                                                 std::shared_ptr<corvane::Clock> clock, Naming name)
    : id_(std::move(machine)), mirror_(std::move(mirror)), staging_(std::move(staging)),
      tuning_(tuning), admission_(std::move(admission)), clock_(std::move(clock)),
      name_(std::move(name)), listings_(tuning_.listingGather, tuning_.listingBatch, clock_) {}

// Swaps one wording for another: a `failed` error whose text equals the nameless sentence about a
// removed support folder is thrown again with the computer's name in it. Other failures, and
// exceptions of other types, leave unchanged. It doesn't return, and `read` and `save` count on
// that.
void RemoteProjectFileSystem::rethrowNamed(std::exception_ptr error) const {
    try {
        std::rethrow_exception(error);
    } catch (const ProjectFileError &failure) {
        if (name_ && failure.kind() == ProjectFileError::Kind::failed &&
            failure.text() == SupportFolderWords::removed(std::nullopt))
            throw ProjectFileError::failed(SupportFolderWords::removed(name_()));
        throw;
    }
}

// Builds the new link completely before taking the lock, then replaces the old one together with
// everything derived from it. The protected roots fall back to the roots as given until
// `currentProtectedRoots` adds their physical and resolved forms.
void RemoteProjectFileSystem::connected(std::shared_ptr<RemoteRunning> remote,
                                        const RemoteConnectReport &report,
                                        const std::vector<std::string> &roots) {
    Link link;
    link.dialect = RemoteFileDialect::fromReport(report);
    // The dialect's home is preferred, then the report's; if neither has one, the home is an empty
    // string.
    link.home = withoutOneTrailingSlash(
        link.dialect && link.dialect->home ? *link.dialect->home : report.home.value_or(""));
    // A null runner still leaves a link behind, so `hasConnected` answers true while `admitted`
    // refuses work with "not connected".
    link.remote = remote ? remote->leasing(RemoteChannelKind::file) : nullptr;
    // With no dialect to ask, the system decides: Darwin counts as ignoring case, any other system
    // as respecting it.
    link.isCaseSensitive = link.dialect
                               ? link.dialect->isCaseSensitive
                               : report.system.kind != RemoteConnectReport::System::Kind::darwin;
    for (const auto &root : roots)
        link.roots.push_back(withoutOneTrailingSlash(root));
    std::lock_guard guard(lock_);
    // Copied before the next line moves the link away.
    home_ = link.home;
    link_ = std::move(link);
    physical_.clear();
    // A resolution still running for the old connection no longer matches `connects_`.
    resolvedRoots_.reset();
    resolvingRoots_.reset();
    ++connects_;
    // Comes last because it merges the link, physical roots and resolved roots, which must all
    // belong to the new connection by now.
    refreshRootsLocked();
}

bool RemoteProjectFileSystem::hasConnected() const {
    std::lock_guard guard(lock_);
    return link_.has_value();
}

const std::string &RemoteProjectFileSystem::home() const {
    std::lock_guard guard(lock_);
    return home_;
}

// Before the first connect the answer is true, so names that differ only in case count as
// different.
bool RemoteProjectFileSystem::isCaseSensitive() const {
    std::lock_guard guard(lock_);
    return link_ ? link_->isCaseSensitive : true;
}

const std::vector<std::string> &RemoteProjectFileSystem::protectedRoots() const {
    std::lock_guard guard(lock_);
    return roots_;
}

// The caller must hold `lock_`. The roots as given come first, then the physical and the resolved
// paths, each path once. With the root "/w", and "/data/w" found both by the mirror and by
// resolving, the result is "/w", "/data/w".
void RemoteProjectFileSystem::refreshRootsLocked() {
    std::vector<std::string> result = link_ ? link_->roots : std::vector<std::string>{};
    const auto add = [&](const std::vector<std::string> &paths) {
        for (const auto &path : paths)
            if (std::find(result.begin(), result.end(), path) == result.end())
                result.push_back(path);
    };
    add(physical_);
    if (resolvedRoots_)
        add(*resolvedRoots_);
    roots_ = std::move(result);
}

// An empty answer also covers a computer that hasn't connected or has no dialect, so it doesn't
// prove that writing is possible.
std::optional<ReadOnlyCause> RemoteProjectFileSystem::readOnlyCause() const {
    std::lock_guard guard(lock_);
    if (!link_ || !link_->dialect)
        return std::nullopt;
    // The member of the same name hides the free function, so the qualified name is needed;
    // without it the call would look for an overload in the class.
    return core::readOnlyCause(*link_->dialect);
}

// Each call registers its own subscriber under a fresh key, and `publish` then yields the changed
// paths to it. The key is what lets the cancel handler remove exactly this subscriber.
Stream<std::string> RemoteProjectFileSystem::writes() {
    auto [stream, continuation] = Stream<std::string>::make(writesKept);
    std::uint64_t key = 0;
    {
        std::lock_guard guard(lock_);
        key = nextSubscriber_++;
        writeSubscribers_.emplace(key, continuation);
    }
    // The stream can outlive this file system. The handler holds only a weak pointer, and leaves
    // without touching `lock_` or the map once `alive_` is gone.
    std::weak_ptr<bool> alive = alive_;
    continuation.onCancel([this, alive, key] {
        if (!alive.lock())
            return;
        std::lock_guard guard(lock_);
        writeSubscribers_.erase(key);
    });
    return std::move(stream);
}

// The continuations are copied under the lock and called outside it. A subscriber may react by
// cancelling, whose handler takes `lock_` itself, and that would deadlock if the lock were still
// held here.
void RemoteProjectFileSystem::publish(const std::string &path) {
    std::vector<StreamContinuation<std::string>> subscribers;
    {
        std::lock_guard guard(lock_);
        for (const auto &[key, continuation] : writeSubscribers_)
            subscribers.push_back(continuation);
    }
    for (auto &continuation : subscribers)
        continuation.yield(path);
}

// Gives the noted staging paths minus those that a running save or copy still uses, so that a
// sweep at connect time doesn't pull a file from under it.
std::vector<RemoteStagingFile> RemoteProjectFileSystem::stagingFilesToClean() const {
    if (!staging_)
        return {};
    // The notes are read before the in-flight set. `save` and `holdStaging` enter their pair in
    // the set before they record it, so a record seen here whose work is still running is also
    // found in the set read next.
    auto noted = staging_->stagingFiles(id_);
    std::multiset<std::pair<std::string, std::string>> running;
    {
        std::lock_guard guard(lock_);
        running = inFlight_;
    }
    std::erase_if(noted, [&](const RemoteStagingFile &file) {
        return running.count({file.path, file.target}) > 0;
    });
    return noted;
}

// `kept` names the paths the sweep left in place. Only the others are forgotten, so with files A
// and B and B kept, A's note goes and B's waits for a later sweep.
void RemoteProjectFileSystem::cleaned(const std::vector<RemoteStagingFile> &files,
                                      const std::vector<std::string> &kept) const {
    if (!staging_)
        return;
    std::vector<RemoteStagingFile> forget;
    for (const auto &file : files)
        if (std::find(kept.begin(), kept.end(), file.path) == kept.end())
            forget.push_back(file);
    if (!forget.empty())
        staging_->forgetStagingFiles(forget, id_);
}

// Asks for the state afresh, as it may have changed since the operation was admitted. Anything but
// `unreachable`, including no admission callback at all, counts as not connected. It doesn't
// return normally.
void RemoteProjectFileSystem::throwNotAdmitted() const {
    const auto state = admission_ ? admission_() : std::nullopt;
    if (state && state->kind == MachineState::Kind::unreachable)
        throw ProjectFileError::machineUnreachable(id_);
    throw ProjectFileError::machineNotConnected(id_);
}

// The gate in front of the file operations. A computer that is still connecting is let through
// too, provided `connected` has already installed a link with a runner. The result is a copy, so
// the caller finishes on the connection it began with even if `link_` is replaced meanwhile.
RemoteProjectFileSystem::Link RemoteProjectFileSystem::admitted() const {
    const auto state = admission_ ? admission_() : std::nullopt;
    if (state && (state->kind == MachineState::Kind::connecting ||
                  state->kind == MachineState::Kind::connected)) {
        std::lock_guard guard(lock_);
        if (link_ && link_->remote)
            return *link_;
        throw ProjectFileError::machineNotConnected(id_);
    }
    if (state && state->kind == MachineState::Kind::unreachable)
        throw ProjectFileError::machineUnreachable(id_);
    throw ProjectFileError::machineNotConnected(id_);
}

// The reference points into the link passed in, so callers keep that link in a local variable for
// as long as they use the dialect.
const RemoteFileDialect &RemoteProjectFileSystem::dialectOf(const Link &link) const {
    if (!link.dialect)
        throw ProjectFileError::failed(std::string(unusableTools));
    return *link.dialect;
}

// Translates a failed run into what callers of this class expect, and always throws; `answer`
// depends on that, as it would otherwise decode an empty result. Cancellation and errors already
// in the right form pass unchanged. A time-out becomes a `failed` error with its own sentence,
// while unknown exceptions count as the computer being unreachable.
void RemoteProjectFileSystem::throwMapped(std::exception_ptr error) const {
    try {
        std::rethrow_exception(error);
    } catch (const ProjectFileError &) {
        throw;
    } catch (const RemoteCancelled &) {
        throw;
    } catch (const RemoteError &remote) {
        switch (remote.kind()) {
        case RemoteError::Kind::timedOut:
            throw ProjectFileError::failed(RemoteError::noAnswer(remote.after()));
        case RemoteError::Kind::refused:
            throw ProjectFileError::tooManyChannels();
        case RemoteError::Kind::notConnected:
            // Throws in every case, so control doesn't fall into the branch below.
            throwNotAdmitted();
        default:
            throw ProjectFileError::machineUnreachable(id_);
        }
    } catch (...) {
        throw ProjectFileError::machineUnreachable(id_);
    }
}

// Separates a script that didn't start from one that may have run. A refused channel, a missing
// connection or a `ProjectFileError` gives the error to throw, and the caller may treat the act as
// not done. A time-out, a cancellation or an unreachable computer gives nothing, because the
// change may have been made before the answer was lost.
std::optional<ProjectFileError>
RemoteProjectFileSystem::couldNotStart(std::exception_ptr error) const {
    try {
        std::rethrow_exception(error);
    } catch (const ProjectFileError &failure) {
        return failure;
    } catch (const RemoteError &remote) {
        if (remote.kind() == RemoteError::Kind::refused)
            return ProjectFileError::tooManyChannels();
        if (remote.kind() == RemoteError::Kind::notConnected) {
            try {
                throwNotAdmitted();
            } catch (const ProjectFileError &failure) {
                return failure;
            }
        }
    } catch (...) {
    }
    return std::nullopt;
}

// Words for the log only. A save that lost something names the raw value of the loss, so a raw
// value of 4 reads "saved, losing 4".
std::string RemoteProjectFileSystem::word(const SaveOutcome &outcome) {
    switch (outcome.kind()) {
    case SaveOutcome::Kind::saved: {
        const auto lost = outcome.lost().value_or(SaveLoss());
        if (lost == SaveLoss())
            return "saved";
        return "saved, losing " + std::to_string(lost.rawValue());
    }
    case SaveOutcome::Kind::changedOnDisk:
        // Both are the same outcome kind: without a current reading to hand back, the file is
        // logged as gone rather than changed.
        return outcome.current() ? "changed" : "gone";
    case SaveOutcome::Kind::splitsHardLink:
        return "hard link";
    case SaveOutcome::Kind::asksAboutACL:
        return "access list";
    case SaveOutcome::Kind::unknown:
        return "unknown";
    }
    return "unknown";
}

// Answers with fixed words and leaves out the failure's own text, so that a log line built from it
// doesn't repeat paths or remote output.
std::string RemoteProjectFileSystem::kindOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ProjectFileError &failure) {
        switch (failure.kind()) {
        case ProjectFileError::Kind::machineNotConnected:
            return "not connected";
        case ProjectFileError::Kind::machineUnreachable:
            return "unreachable";
        case ProjectFileError::Kind::denied:
            return "denied";
        case ProjectFileError::Kind::readOnlyFileSystem:
            return "read-only";
        case ProjectFileError::Kind::failed:
            return "failed";
        case ProjectFileError::Kind::notRegular:
            return "not a regular file";
        case ProjectFileError::Kind::protected_:
            return "protected";
        case ProjectFileError::Kind::exists:
            return "exists";
        case ProjectFileError::Kind::corrupt:
            return "corrupt";
        case ProjectFileError::Kind::tooManyChannels:
            return "too many channels";
        }
    } catch (const RemoteError &remote) {
        switch (remote.kind()) {
        case RemoteError::Kind::unreachable:
            return "unreachable";
        case RemoteError::Kind::timedOut:
            return "timed out";
        case RemoteError::Kind::refused:
            return "refused";
        case RemoteError::Kind::unreadable:
            return "unreadable";
        case RemoteError::Kind::notConnected:
            return "not connected";
        }
    } catch (const RemoteCancelled &) {
        return "cancelled";
    } catch (...) {
    }
    return "other";
}

// Only the run is inside the try. A refusal decoded by `request.answer` is already an error for
// the caller and must not be mapped to an unreachable computer.
template <typename T>
T RemoteProjectFileSystem::answer(const RemoteFileRequest<T> &request, const Link &link) const {
    RemoteRunResult result;
    try {
        result = link.remote->run(request.script, request.timeout, request.outputLimit, nullptr,
                                  nullptr);
    } catch (...) {
        throwMapped(std::current_exception());
    }
    return request.answer(result);
}

// Meant for acts that can't just be repeated: a second move after a successful first one would
// fail. If the first script may have run but gave no answer, `landed` looks for its effect, and
// finding it counts as success. A move that times out after the entry reached its new place is
// therefore reported as done.
template <typename T>
T RemoteProjectFileSystem::answerOrLook(const RemoteFileRequest<T> &request,
                                        const RemoteFileRequest<T> &landed,
                                        const Link &link) const {
    RemoteRunResult result;
    try {
        result = link.remote->run(request.script, request.timeout, request.outputLimit, nullptr,
                                  nullptr);
    } catch (...) {
        const auto error = std::current_exception();
        if (const auto failure = couldNotStart(error))
            throw *failure;
        try {
            auto value = answer(landed, link);
            Log::files().notice("files on {}: an act with no answer was found to have landed",
                                Log::pub(id_.rawValue()));
            return value;
        } catch (...) {
        }
        // The look failed or found no effect, so the caller hears the first error and not the one
        // from the look.
        throwMapped(error);
    }
    return request.answer(result);
}

// Returns the full list of paths that writes must not touch, bringing it up to date on the way. It
// may run scripts and may throw; the writing methods let that end the operation rather than go on
// with a shorter list.
std::vector<std::string> RemoteProjectFileSystem::currentProtectedRoots() {
    // The mirror is asked before `lock_` is taken, so its work isn't done under this class's lock.
    const auto physicalMap =
        mirror_ ? mirror_->physicalRoots() : std::map<std::string, std::string>{};
    std::optional<Link> link;
    std::optional<std::vector<std::string>> resolved;
    std::int64_t connect = 0;
    {
        std::lock_guard guard(lock_);
        std::vector<std::string> physical;
        // Only roots of the current link count. With "/w" among them, a mirror entry from "/w/" to
        // "/data/w/" adds "/data/w", while an entry for some other root is skipped.
        if (link_)
            // The mirror may name a root and its physical path with a trailing "/".
            for (const auto &[root, path] : physicalMap)
                if (std::find(link_->roots.begin(), link_->roots.end(),
                              withoutOneTrailingSlash(root)) != link_->roots.end())
                    physical.push_back(withoutOneTrailingSlash(path));
        std::sort(physical.begin(), physical.end());
        physical_ = std::move(physical);
        refreshRootsLocked();
        link = link_;
        resolved = resolvedRoots_;
        connect = connects_;
    }
    // Resolving costs a script per root, so it is done only while no result is stored for this
    // connection, and outside the lock.
    if (!resolved && link && link->dialect && link->remote)
        resolveRoots(*link, connect);
    // The lock is taken again because `resolveRoots` may just have widened the list; a copy is
    // returned so the caller needs no lock.
    std::lock_guard guard(lock_);
    return roots_;
}

// Lets one caller per connection do the work while the others wait for its result. `connect` is
// the number the link was read with, and it decides both which resolution to join and whether the
// result may still be stored.
void RemoteProjectFileSystem::resolveRoots(const Link &link, std::int64_t connect) {
    std::promise<std::vector<std::string>> promise;
    std::shared_future<std::vector<std::string>> shared;
    bool resolvesHere = false;
    {
        std::lock_guard guard(lock_);
        // Writes started together after a connect share one resolution.
        if (resolvingRoots_ && resolvingRoots_->first == connect) {
            shared = resolvingRoots_->second;
        } else {
            shared = promise.get_future().share();
            // Replaces a resolution left from an older connection. Callers waiting on that one
            // hold their own copy of its future and still get their answer.
            resolvingRoots_.emplace(connect, shared);
            resolvesHere = true;
        }
    }
    if (resolvesHere) {
        try {
            std::vector<std::string> resolved;
            for (const auto &root : link.roots) {
                std::string answered = withoutOneTrailingSlash(
                    answer(RemoteFileScripts::resolve(root, *link.dialect), link));
                // A root that resolves to itself is in the list already. One that can't be
                // resolved throws and ends the whole resolution, so a partial list isn't stored.
                if (answered != root)
                    resolved.push_back(std::move(answered));
            }
            promise.set_value(std::move(resolved));
        } catch (...) {
            // Waiting callers receive the real error this way, instead of the broken promise they
            // would get if it were left unset.
            promise.set_exception(std::current_exception());
        }
    }

    std::vector<std::string> roots;
    std::exception_ptr error;
    try {
        roots = shared.get();
    } catch (...) {
        error = std::current_exception();
    }
    std::lock_guard guard(lock_);
    // Cleared only by the caller that did the work, and only if the entry is still its own: a
    // newer connect may have put another resolution there.
    if (resolvesHere && resolvingRoots_ && resolvingRoots_->first == connect)
        resolvingRoots_.reset();
    // A failed resolution stores nothing, so the next call tries again.
    if (error)
        std::rethrow_exception(error);
    // An answer for an older connection is not stored.
    if (connects_ == connect && !resolvedRoots_) {
        resolvedRoots_ = std::move(roots);
        refreshRootsLocked();
    }
}

std::optional<FileStat> RemoteProjectFileSystem::stat(const std::string &path) {
    const Link link = admitted();
    return answer(RemoteFileScripts::stat(path, dialectOf(link)), link);
}

std::optional<FilePeek> RemoteProjectFileSystem::peek(const std::string &path) {
    const Link link = admitted();
    return answer(RemoteFileScripts::peek(path, dialectOf(link)), link);
}

std::string RemoteProjectFileSystem::resolve(const std::string &path) {
    const Link link = admitted();
    auto value = answer(RemoteFileScripts::resolve(path, dialectOf(link)), link);
    // Fills the protected roots early, so that a later write needn't wait for them. The path is
    // already resolved, so a failure here is dropped and the next write tries again.
    try {
        currentProtectedRoots();
    } catch (...) {
    }
    return value;
}

// Does nothing when no transfer was begun, which lets the exit paths call it without asking first.
void RemoteProjectFileSystem::endTransfer(const std::optional<TransferPace> &transfer) const {
    if (transfer && mirror_)
        mirror_->endTransfer(transfer->pace);
}

// Reads up to `limit` bytes with one script, or two when the file changed while the first was
// reading it. The largest value of `limit` stands for the whole file and selects its own ceiling.
std::optional<FileReading> RemoteProjectFileSystem::read(const std::string &path,
                                                         std::int64_t limit) {
    const auto start = Clock::now();
    const Link link = admitted();
    const RemoteFileDialect &dialect = dialectOf(link);
    const bool whole = limit == std::numeric_limits<std::int64_t>::max();
    // With `largestRead` at 10 MB, a limit of 50 MB asks for 10 MB, a limit of 4 MB asks for 4 MB
    // and a negative one for 0 bytes.
    const std::int64_t R =
        whole ? tuning_.wholeFileRead : std::clamp<std::int64_t>(limit, 0, tuning_.largestRead);
    const auto transfer = mirror_ ? mirror_->beginTransfer(tuning_.unpacedBytes) : std::nullopt;
    // Ends the transfer on each way out, including the throws below, so the mirror's pace isn't
    // held after a failed read.
    struct Ending {
        const RemoteProjectFileSystem *owner;
        const std::optional<TransferPace> &transfer;
        ~Ending() { owner->endTransfer(transfer); }
    } ending{this, transfer};
    int scripts = 1;
    std::optional<FileReading> reading;
    while (true) {
        const auto request = RemoteFileScripts::read(path, R, dialect);
        // Two tries of the file may come back.
        const auto timeout = pacedTimeout(request.timeout, transfer, 2.0 * static_cast<double>(R));
        RemoteRunResult result;
        try {
            result = link.remote->run(request.script, timeout, request.outputLimit,
                                      transfer ? transfer->pace : nullptr, nullptr);
        } catch (...) {
            throwMapped(std::current_exception());
        }
        try {
            reading = request.answer(result);
            break;
        } catch (const ProjectFileError &failure) {
            // Just one failure earns a second script: this exact text, on the first try. Otherwise
            // the call below throws, so the pause after this block is reached only before a retry.
            if (scripts != 1 || failure.kind() != ProjectFileError::Kind::failed ||
                failure.text() != "changed while being read twice")
                rethrowNamed(std::current_exception());
        }
        // A sleep that returns false was cut short and counts as a cancellation. Without a clock
        // the second read follows at once.
        if (clock_ && !clock_->sleep(tuning_.rereadPause, {}))
            throw RemoteCancelled();
        scripts = 2;
    }
    // Tells a ceiling set here from one the caller asked for. With a limit of 50 MB and
    // `largestRead` at 10 MB, a 30 MB file comes back cut and is an error. With a limit of 5 MB
    // the same file is returned as the partial reading the caller wanted.
    if (reading && !reading->isWhole && !whole && R < limit)
        throw ProjectFileError::failed("it is larger than Corvane reads from another computer");
    Log::files().info("files on {}: read {} bytes in {} ms, {} scripts", Log::pub(id_.rawValue()),
                      Log::pub(reading ? reading->data.size() : 0),
                      Log::pub(millisecondsSince(start)), Log::pub(scripts));
    return reading;
}

void RemoteProjectFileSystem::forgetStaging(const RemoteStagingFile &file) {
    if (staging_)
        staging_->forgetStagingFiles({file}, id_);
}

// The order matters: enter the staging pair in the in-flight set, record it, send the script,
// settle the record, and leave the set last. If the set were left before the record is dropped, a
// sweep in between could take the staging file for a leftover. A lost answer returns `unknown`,
// whereas a refusal or a script that didn't start throws.
SaveOutcome RemoteProjectFileSystem::save(const Bytes &data, const std::string &path,
                                          const SaveExpectation &expectation,
                                          bool splittingHardLinks, bool droppingAccessList) {
    const auto start = Clock::now();
    const Link link = admitted();
    const RemoteFileDialect &dialect = dialectOf(link);
    const auto roots = currentProtectedRoots();
    RemoteFileScripts::SaveRequestOptions options;
    options.expected = expectation.bytes();
    options.splittingHardLinks = splittingHardLinks;
    options.droppingAccessList = droppingAccessList;
    const auto request = RemoteFileScripts::save(data, path, options, roots, dialect);
    if (!request.stagingFile)
        throw ProjectFileError::failed("the save had no staging file");
    const RemoteStagingFile staging = *request.stagingFile;
    const std::pair key{staging.path, staging.target};
    {
        std::lock_guard guard(lock_);
        inFlight_.insert(key);
    }
    const auto leaveFlight = [&] {
        std::lock_guard guard(lock_);
        // Erases through the iterator because the set may hold equal pairs; erasing by key would
        // remove all of them.
        if (const auto found = inFlight_.find(key); found != inFlight_.end())
            inFlight_.erase(found);
    };
    if (staging_) {
        try {
            // Recorded before anything is sent, so that a staging file left by a broken connection
            // can still be found at the next connect. If this fails the save is given up, since
            // its leftover could not be traced.
            staging_->recordStagingFile(staging, id_);
        } catch (...) {
            Log::files().error(
                "files on {}: a save was not sent: its staging file could not be recorded",
                Log::pub(id_.rawValue()));
            leaveFlight();
            throw ProjectFileError::failed(
                "Corvane could not note the save before sending it, so nothing was sent");
        }
    }
    const auto transfer = mirror_ ? mirror_->beginTransfer(tuning_.unpacedBytes) : std::nullopt;
    // The whole script text travels to the other computer, so its size, not that of `data`, sets
    // the time allowed.
    const auto timeout =
        pacedTimeout(request.timeout, transfer, static_cast<double>(request.script.text().size()));
    const auto pace = transfer ? transfer->pace : nullptr;
    // Small saves send their input without waiting for the pace. The comparison is strict: data of
    // exactly `unpacedBytes` still counts as small.
    const auto inputPace =
        static_cast<std::int64_t>(data.size()) > tuning_.unpacedBytes ? pace : nullptr;
    RemoteRunResult result;
    try {
        result = link.remote->run(request.script, timeout, request.outputLimit, pace, inputPace);
    } catch (...) {
        const auto error = std::current_exception();
        // Nothing ran, so no staging file can exist: the note is dropped and the caller gets a
        // definite error.
        if (const auto failure = couldNotStart(error)) {
            forgetStaging(staging);
            Log::files().notice("files on {}: a save was not sent: {}", Log::pub(id_.rawValue()),
                                Log::pub(kindOf(std::make_exception_ptr(*failure))));
            endTransfer(transfer);
            leaveFlight();
            throw *failure;
        }
        // The script may have run: its staging file stays noted for the connect script.
        Log::files().notice("files on {}: a save of {} bytes got no answer ({}) after {} ms",
                            Log::pub(id_.rawValue()), Log::pub(data.size()),
                            Log::pub(kindOf(error)), Log::pub(millisecondsSince(start)));
        // The file may have been replaced although no answer came, so listeners are told to look
        // again.
        publish(path);
        endTransfer(transfer);
        leaveFlight();
        return SaveOutcome::unknown();
    }
    try {
        const SaveOutcome outcome = request.answer(result);
        // An `unknown` outcome leaves open whether the staging file is still there, so its note
        // stays for the next connect.
        if (outcome.kind() != SaveOutcome::Kind::unknown)
            forgetStaging(staging);
        if (outcome.kind() == SaveOutcome::Kind::saved ||
            outcome.kind() == SaveOutcome::Kind::unknown)
            publish(path);
        Log::files().info("files on {}: a save of {} bytes answered {} in {} ms",
                          Log::pub(id_.rawValue()), Log::pub(data.size()), Log::pub(word(outcome)),
                          Log::pub(millisecondsSince(start)));
        endTransfer(transfer);
        leaveFlight();
        return outcome;
    } catch (...) {
        // The script did answer, with a refusal, so there is nothing left to look for and the note
        // can go.
        forgetStaging(staging);
        Log::files().notice("files on {}: a save was refused: {}", Log::pub(id_.rawValue()),
                            Log::pub(kindOf(std::current_exception())));
        endTransfer(transfer);
        leaveFlight();
        rethrowNamed(std::current_exception());
    }
}

namespace {

// Runs one change and logs its success or refusal.
template <typename Act>
auto logged(const MachineID &id, std::string_view success, std::string_view refusal, Act act) {
    try {
        auto value = act();
        Log::files().info("files on {}: {}", Log::pub(id.rawValue()), Log::pub(success));
        return value;
    } catch (...) {
        Log::files().notice("files on {}: {}: {}", Log::pub(id.rawValue()), Log::pub(refusal),
                            Log::pub(RemoteProjectFileSystem::kindOf(std::current_exception())));
        throw;
    }
}

} // namespace

FileStat RemoteProjectFileSystem::createEmpty(const std::string &path) {
    const Link link = admitted();
    const RemoteFileDialect &dialect = dialectOf(link);
    // Finding the protected roots may itself run scripts and fail, in which case no create is
    // sent. The `false` asks for a file; `createFolder` passes `true`.
    const auto request = RemoteFileScripts::create(path, false, currentProtectedRoots(), dialect);
    auto stat = logged(id_, "a file was created", "a create was refused",
                       [&] { return answer(request, link); });
    // Reached only after a successful answer, so a refused create isn't announced.
    publish(path);
    return stat;
}

FileStat RemoteProjectFileSystem::createFolder(const std::string &path) {
    const Link link = admitted();
    const RemoteFileDialect &dialect = dialectOf(link);
    const auto request = RemoteFileScripts::create(path, true, currentProtectedRoots(), dialect);
    auto stat = logged(id_, "a folder was created", "a folder's create was refused",
                       [&] { return answer(request, link); });
    publish(path);
    return stat;
}

FileMove RemoteProjectFileSystem::moveEntry(const std::string &from, const std::string &to) {
    const Link link = admitted();
    const RemoteFileDialect &dialect = dialectOf(link);
    const auto roots = currentProtectedRoots();
    const auto request = RemoteFileScripts::move(from, to, roots, dialect);
    // Prepared beforehand, as the look that settles a move whose answer was lost.
    const auto landed = RemoteFileScripts::moveLanded(from, to, dialect);
    logged(id_, "an entry was moved", "a move was refused",
           [&] { return answerOrLook(request, landed, link); });
    // Both places changed: a listener on the old folder and one on the new each need their own
    // path. The result names the paths as the caller gave them.
    publish(from);
    publish(to);
    return FileMove{from, to};
}

FileRemoval RemoteProjectFileSystem::removeEntry(const std::string &path) {
    const Link link = admitted();
    const RemoteFileDialect &dialect = dialectOf(link);
    const auto roots = currentProtectedRoots();
    const auto request = RemoteFileScripts::remove(path, roots, dialect);
    const auto landed = RemoteFileScripts::removeLanded(path, dialect);
    // A delete whose answer was lost counts as done if the look finds that it took effect, so the
    // caller isn't told of a failure for an entry that is gone.
    logged(id_, "an entry was deleted", "a delete was refused",
           [&] { return answerOrLook(request, landed, link); });
    publish(path);
    return FileRemoval{FileRemoval::Kind::deleted, path};
}

// Runs one script of a copy and reports through `end` how far it got, even when it throws.
// `notRun` means nothing happened remotely, `mayHaveRun` that the answer was lost, and `answered`
// that the script finished, whether it agreed or refused. `copyIn` chooses its clean-up by this
// value.
template <typename T>
T RemoteProjectFileSystem::copyStep(const RemoteFileRequest<T> &request, const Link &link,
                                    const std::optional<TransferPace> &transfer,
                                    StepEnd &end) const {
    end = StepEnd::notRun;
    const auto bytes = static_cast<std::int64_t>(request.script.text().size());
    const auto timeout = pacedTimeout(request.timeout, transfer, static_cast<double>(bytes));
    const auto inputPace = transfer && bytes > tuning_.unpacedBytes ? transfer->pace : nullptr;
    RemoteRunResult result;
    try {
        result = link.remote->run(request.script, timeout, request.outputLimit, nullptr, inputPace);
    } catch (...) {
        const auto error = std::current_exception();
        if (const auto failure = couldNotStart(error))
            throw *failure;
        end = StepEnd::mayHaveRun;
        throwMapped(error);
    }
    // Set before decoding, so that a refusal thrown by `request.answer` is seen as an answer and
    // not as a script that failed to start.
    end = StepEnd::answered;
    return request.answer(result);
}

// Walks the plan in order, gathering folders, links and pieces of files into batches and sending
// each batch as one script. A batch can hold several small files, and a large file can span
// several batches. The first failed batch throws and ends the walk. Returns the number of batches
// sent.
std::int64_t RemoteProjectFileSystem::send(const FileCopyPlan &plan, const std::string &staging,
                                           const Link &link,
                                           const std::optional<TransferPace> &transfer,
                                           const CopyProgress &progress) const {
    using RemoteFileScripts::CopyStep;
    // `copyIn` has already checked the dialect through `dialectOf`, so it is present here.
    const RemoteFileDialect &dialect = *link.dialect;
    std::int64_t chunkSize = tuning_.copyChunk;
    std::int64_t chunks = 0;
    std::int64_t done = 0;
    std::vector<CopyStep> pending;
    std::int64_t pendingBytes = 0;
    const auto flush = [&] {
        if (pending.empty())
            return;
        const auto request = RemoteFileScripts::copyChunk(pending, staging, dialect);
        const auto start = Clock::now();
        StepEnd end{};
        copyStep(request, link, transfer, end);
        // The size of the next batch follows from the time this one took. From 1 MB, a batch
        // quicker than `copyQuick` gives 2 MB and one slower than `copySlow` gives 512 KB, within
        // `copyLargest` and `copySmallest`; a time between the two leaves the size alone.
        const auto took = Clock::now() - start;
        ++chunks;
        // Counted only after the batch was answered, so progress reports bytes that have arrived
        // and not bytes merely read.
        done += pendingBytes;
        pending.clear();
        pendingBytes = 0;
        // The chunk grows while the link keeps up and shrinks when it falls behind.
        if (took < tuning_.copyQuick)
            chunkSize = std::min(chunkSize * 2, tuning_.copyLargest);
        else if (took > tuning_.copySlow)
            chunkSize = std::max(chunkSize / 2, tuning_.copySmallest);
        if (progress)
            progress(FileCopyProgress{done, plan.bytes});
    };
    // Sends the batch at 256 steps or at `chunkSize` bytes, whichever comes first. Folders and
    // links carry no bytes, so without the step limit they would pile up: 300 empty folders go as
    // 256 and then 44.
    const auto add = [&](CopyStep step) {
        // The size is read before the next line moves the step away.
        pendingBytes += static_cast<std::int64_t>(step.data.size());
        pending.push_back(std::move(step));
        if (pending.size() >= 256 || pendingBytes >= chunkSize)
            flush();
    };
    for (const auto &item : plan.items) {
        if (const auto *folder = std::get_if<FileCopyPlan::Folder>(&item)) {
            add({CopyStep::Kind::folder, folder->path, {}, {}, false, {}, 0, 0});
        } else if (const auto *link = std::get_if<FileCopyPlan::Link>(&item)) {
            add({CopyStep::Kind::link, link->path, link->target, {}, false, {}, 0, 0});
        } else if (const auto *file = std::get_if<FileCopyPlan::File>(&item)) {
            // Streamed and digested piece by piece, so a large file is never held whole; a link
            // put in the file's place since the plan was made is not followed.
            std::optional<CopySource> input;
            try {
                input.emplace(file->source);
            } catch (const ProjectFileError &) {
                throw ProjectFileError::denied("The file " + file->path + " could not be read");
            }
            Sha256Stream digest;
            std::int64_t size = 0;
            bool first = true;
            do {
                // Asks for just enough to fill the current batch: with a chunk size of 1,000 and
                // 400 bytes pending, that is 600. The floor of 1 matters because a read of 0 bytes
                // would not count as the end below, and the loop would not finish.
                const auto room = std::max<std::int64_t>(chunkSize - pendingBytes, 1);
                Bytes piece;
                try {
                    piece = input->read(room);
                } catch (const ProjectFileError &) {
                    throw ProjectFileError::denied("The file " + file->path + " could not be read");
                }
                digest.add(
                    std::string_view(reinterpret_cast<const char *>(piece.data()), piece.size()));
                size += static_cast<std::int64_t>(piece.size());
                // A piece shorter than asked for marks the end. A file that ends exactly on a
                // batch boundary takes one more read, which comes back empty and adds no step.
                const bool atEnd = static_cast<std::int64_t>(piece.size()) < room;
                // An empty file still needs one step marked as first, or only its seal would be
                // sent.
                if (!piece.empty() || first)
                    add({CopyStep::Kind::bytes, file->path, {}, std::move(piece), first, {}, 0, 0});
                first = false;
                if (atEnd)
                    break;
            } while (true);
            // Sent after the last piece, because the digest and size are known only then. Both
            // describe the bytes that were actually read, even if the file has grown or shrunk
            // since the plan was made.
            add({CopyStep::Kind::seal, file->path, {}, {}, false, digest.hex(), file->mode, size});
        }
    }
    // Sends what is left below both limits; with nothing pending it does nothing.
    flush();
    return chunks;
}

// Removes one occurrence for each record, as equal pairs may belong to other work still running.
void RemoteProjectFileSystem::leaveFlight(const std::vector<RemoteStagingFile> &records) {
    std::lock_guard guard(lock_);
    for (const auto &record : records)
        if (const auto found = inFlight_.find({record.path, record.target});
            found != inFlight_.end())
            inFlight_.erase(found);
}

// Runs while another error is on its way to the caller, so a failure of the removal script is
// swallowed rather than put in its place.
void RemoteProjectFileSystem::abandon(const std::string &staging, const Link &link,
                                      const std::vector<RemoteStagingFile> &records) {
    bool removed = false;
    try {
        StepEnd end{};
        removed = copyStep(RemoteFileScripts::copyAbandon(staging), link, std::nullopt, end);
    } catch (...) {
    }
    // A staging folder that may still be there stays noted for the connect script's sweep.
    if (removed && staging_)
        staging_->forgetStagingFiles(records, id_);
}

// Expects one record at least and uses the first. The pair enters the in-flight set before it is
// recorded, in the same order as in `save`, so that a sweep doesn't take the new folder for a
// leftover.
void RemoteProjectFileSystem::holdStaging(const std::vector<RemoteStagingFile> &records) {
    {
        std::lock_guard guard(lock_);
        inFlight_.insert({records.front().path, records.front().target});
    }
    if (staging_) {
        try {
            staging_->recordStagingFile(records.front(), id_);
        } catch (...) {
            Log::files().error(
                "files on {}: a copy was not sent: its staging folder could not be recorded",
                Log::pub(id_.rawValue()));
            leaveFlight(records);
            throw ProjectFileError::failed(
                "Corvane could not note the copy before sending it, so nothing was sent");
        }
    }
}

// The first script answers with the staging path it really used, which can differ from the guess
// when the target's folder is a link: "/w/x.part" may come back as "/data/w/x.part". The answered
// path is held in flight and recorded before the guess is forgotten, so there is no moment without
// a note.
void RemoteProjectFileSystem::followAnsweredStaging(std::vector<RemoteStagingFile> &records,
                                                    const std::string &staging,
                                                    const std::string &to) {
    const RemoteStagingFile answered{staging, to};
    {
        std::lock_guard guard(lock_);
        inFlight_.insert({answered.path, to});
    }
    bool recorded = !staging_;
    if (staging_) {
        try {
            staging_->recordStagingFile(answered, id_);
            recorded = true;
        } catch (...) {
        }
    }
    // Without a record of the answered folder the first one stays noted: the sweep finds
    // a staging folder of the same name beside the target's resolved path through it.
    if (recorded && staging_)
        staging_->forgetStagingFiles({records.front()}, id_);
    // The guess stays in `records` beside the answered path, so that leaving flight and forgetting
    // later cover both.
    records.push_back(answered);
}

FileCopy RemoteProjectFileSystem::copyIn(const std::filesystem::path &from, const std::string &to,
                                         bool replacing, const CopyProgress &progress) {
    return copyIn(std::nullopt, from, to, replacing, progress);
}

// Copies in three phases: a first script that answers with a staging folder, `send` to fill it,
// and a finishing script that puts the result at `to`. The target path isn't used for content
// before the last phase. A failure after the first phase goes to the clean-up at the end.
FileCopy RemoteProjectFileSystem::copyIn(const std::optional<FileCopyPlan> &given,
                                         const std::filesystem::path &from, const std::string &to,
                                         bool replacing, const CopyProgress &progress) {
    const auto start = Clock::now();
    const Link link = admitted();
    const RemoteFileDialect &dialect = dialectOf(link);
    if (const auto reason = dialect.readOnlyReason())
        throw ProjectFileError::readOnlyFileSystem(*reason);
    RemoteFileScripts::checkPlain(to);
    // For "/srv/app/data" the name is "data" and the folder below is "/srv/app". For "/data" that
    // folder is empty, and the staging path becomes "/" followed by the staging name.
    const std::string name = to.substr(to.rfind('/') + 1);
    const FileCopyPlan plan = given ? given->arriving(name) : FileCopyPlan::of(from.string(), name);
    const std::string stagingName = ".corvane-save-" + RemoteToken::make("") + ".part";
    const auto roots = currentProtectedRoots();
    const auto begin = RemoteFileScripts::copyBegin(to, stagingName, replacing, roots, dialect);
    const std::string folder = to.substr(0, to.rfind('/'));
    std::vector<RemoteStagingFile> records{
        {(folder.empty() ? "" : folder) + "/" + stagingName, to}};
    holdStaging(records);
    std::string staging;
    StepEnd end{};
    try {
        staging = copyStep(begin, link, std::nullopt, end);
    } catch (...) {
        const auto error = std::current_exception();
        // If the script didn't run or answered with a refusal, the note is dropped. If its answer
        // was lost, the folder may exist, so the note stays for the sweep.
        if (end != StepEnd::mayHaveRun)
            forgetStaging(records.front());
        if (end == StepEnd::answered)
            Log::files().notice("files on {}: a copy was refused: {}", Log::pub(id_.rawValue()),
                                Log::pub(kindOf(error)));
        else
            Log::files().notice("files on {}: a copy did not start: {}", Log::pub(id_.rawValue()),
                                Log::pub(kindOf(error)));
        leaveFlight(records);
        throw;
    }
    if (staging != records.front().path)
        followAnsweredStaging(records, staging, to);
    // Only the chunks share the mirror's pace; the first and last scripts of the copy are sent
    // without one.
    const auto transfer = mirror_ ? mirror_->beginTransfer(tuning_.unpacedBytes) : std::nullopt;
    try {
        const auto chunks = send(plan, staging, link, transfer, progress);
        // The protected roots are asked for again, since they may have changed during a long
        // transfer. Folders are passed deepest first, so a step on a folder comes after the steps
        // on those inside it.
        const auto finish = RemoteFileScripts::copyFinish(
            staging, to, replacing, plan.foldersDeepestFirst(), currentProtectedRoots(), dialect);
        std::optional<RemoteFileScripts::CopyFinish> landed;
        try {
            landed = copyStep(finish, link, std::nullopt, end);
        } catch (...) {
            // A refusal, or a script that didn't start, is final. Only a lost answer leaves room
            // for the copy to have landed, and that is looked up next.
            if (end != StepEnd::mayHaveRun)
                throw;
            const auto error = std::current_exception();
            try {
                StepEnd ignored{};
                // Finding the copy at its target turns the lost answer into a success. The entry
                // it may have replaced isn't reported in that case, as the flag is set to false
                // here.
                if (const auto path = copyStep(RemoteFileScripts::copyLanded(staging, to, dialect),
                                               link, std::nullopt, ignored))
                    landed = RemoteFileScripts::CopyFinish{*path, false};
            } catch (...) {
            }
            if (!landed)
                std::rethrow_exception(error);
        }
        // The notes go before the records leave flight at the end of this block; in the other
        // order a sweep could run between the two and treat the finished copy's folder as a
        // leftover.
        if (staging_)
            staging_->forgetStagingFiles(records, id_);
        publish(to);
        Log::files().info(
            "files on {}: a copy of {} entries, {} bytes, landed in {} chunks and {} ms",
            Log::pub(id_.rawValue()), Log::pub(plan.items.size()), Log::pub(plan.bytes),
            Log::pub(chunks), Log::pub(millisecondsSince(start)));
        endTransfer(transfer);
        leaveFlight(records);
        FileCopy copy{landed->path, std::nullopt};
        if (landed->replaced)
            copy.replaced = FileRemoval{FileRemoval::Kind::deleted, landed->path};
        return copy;
    } catch (...) {
        // Three endings are told apart: the staging folder holds the replaced entry and must be
        // left alone, the computer can't be reached and the note has to stay, or the folder is
        // removed now by `abandon`.
        const auto error = std::current_exception();
        if (isKeptAside(error)) {
            // The staging folder holds the entry the copy was to replace: neither removed here
            // nor left noted for the sweep that would remove it.
            if (staging_)
                staging_->forgetStagingFiles(records, id_);
        } else if (!isLinkLost(error)) {
            abandon(staging, link, records);
        }
        Log::files().notice("files on {}: a copy stopped: {}", Log::pub(id_.rawValue()),
                            Log::pub(kindOf(error)));
        endTransfer(transfer);
        leaveFlight(records);
        throw;
    }
}

FolderListing RemoteProjectFileSystem::list(const std::string &path, bool showingHidden) {
    // Called only for its exception: a computer that isn't admitted fails here, before the request
    // joins the queue.
    admitted();
    // The queue's drain ends before this file system goes, so the sender may hold it plainly.
    return listings_.list(
        ListingAsk{path, showingHidden},
        [this](const std::vector<ListingAsk> &asks) { return runListings(asks); });
}

ProjectFileListing RemoteProjectFileSystem::listProject(const std::string &path,
                                                        bool showingHidden) {
    // Open File shows a sentence in place of the list, so nothing is thrown from here.
    try {
        const Link link = admitted();
        return answer(RemoteFileScripts::listProject(path, showingHidden, dialectOf(link)), link);
    } catch (...) {
        const auto error = std::current_exception();
        Log::files().notice("files on {}: Open File's list got no answer: {}",
                            Log::pub(id_.rawValue()), Log::pub(kindOf(error)));
        // The reason travels inside an empty listing, and a computer that isn't connected takes
        // this path too, since `admitted` is called within the try.
        return ProjectFileListing{{}, false, unlisted(error)};
    }
}

// Turns an error into one sentence for display. The failure's text is set between a colon and a
// full stop, so "no such folder" becomes "Its files can't be listed: no such folder." Without a
// text, or with an error of another type, the general sentence at the end is used.
std::string RemoteProjectFileSystem::unlisted(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ProjectFileError &failure) {
        switch (failure.kind()) {
        case ProjectFileError::Kind::machineNotConnected:
            return "The computer is not connected, so its files can't be listed.";
        case ProjectFileError::Kind::machineUnreachable:
            return "The computer didn't answer, so its files can't be listed.";
        case ProjectFileError::Kind::denied:
        case ProjectFileError::Kind::failed:
            if (const auto text = failure.text()) {
                return "Its files can't be listed: " + *text + ".";
            }
            break;
        case ProjectFileError::Kind::tooManyChannels:
            return "The computer has too many open terminals for its files to be listed; close "
                   "one.";
        default:
            break;
        }
    } catch (...) {
    }
    return "Its files can't be listed.";
}

namespace {

// A stream that is already finished ends a reader's loop at once; one left open without a source
// would keep the reader waiting.
Stream<ProjectFileEvent> endedEvents() {
    auto [stream, continuation] = Stream<ProjectFileEvent>::make();
    continuation.finish();
    return std::move(stream);
}

} // namespace

// The file views want to hear soon: their subscriptions hold the machine's fast tick.
Stream<ProjectFileEvent>
RemoteProjectFileSystem::eventsUnder(const std::vector<std::string> &folders) {
    // With no mirror, no watcher or no folders there is nothing to report, and the caller gets an
    // ended stream rather than an error.
    const auto watcher = mirror_ ? mirror_->fileWatcher() : nullptr;
    if (!watcher || folders.empty()) {
        return endedEvents();
    }
    return watcher->events(folders, {}, true);
}

Stream<ProjectFileEvent>
RemoteProjectFileSystem::eventsForFiles(const std::vector<std::string> &files) {
    const auto watcher = mirror_ ? mirror_->fileWatcher() : nullptr;
    if (!watcher || files.empty()) {
        return endedEvents();
    }
    // Files go in the second list and folders in the first, the reverse of `eventsUnder`.
    return watcher->events({}, files, true);
}

// Works only while the mirror's inspector is a `RemoteProcessSnapshot`. The cast gives null for
// another kind or for none, and the answer is then empty, as it is without a mirror.
std::optional<std::string> RemoteProjectFileSystem::folderOfProcess(std::int32_t pid) {
    const auto snapshot =
        mirror_ ? std::dynamic_pointer_cast<RemoteProcessSnapshot>(mirror_->processInspector())
                : nullptr;
    return snapshot ? snapshot->workingFolder(pid) : std::nullopt;
}

} // namespace corvane::core
