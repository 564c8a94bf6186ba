/*
 * Answers project lookups from a cache and has one worker thread ask the remote computer about the
 * rest. `projects` and `connected` queue folders through `askWaitingLocked`, which hands the
 * worker one query at a time; `work` runs its script, and `finish` files the answers and passes
 * changed projects to the callback. Folders travel by position: the script numbers them in key
 * order, and `finish` walks the same sorted map to match the numbers. The queue, the caches and
 * the link are shared between callers and worker under `lock_`.
 */
#include "CorvaneCore/Remote/Projects/RemoteProjectResolver.h"

#include "CorvaneCore/CoreConfiguration.h"
#include "CorvaneCore/Git/GitCommands.h"
#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "model/Command.h"
#include "model/Log.h"
#include "model/WholeNumber.h"

#include <charconv>
#include <chrono>
#include <exception>

namespace corvane::core {

namespace {

// Empty pieces are kept: "3\tgit\t0\t" gives four fields, the last one empty, so a git call
// without output still passes the field count in `answerOf`. The pieces are views into `text` and
// must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// Needs at least two fields, which `answers` checks first. A git record has exactly four: index,
// word, exit status and base64 output. A record that does not parse gives nothing, so only that
// folder goes unanswered.
std::optional<RemoteProjectResolver::Answer> answerOf(const std::vector<std::string_view> &fields) {
    const std::string_view word = fields[1];
    if (word == "missing")
        return RemoteProjectResolver::Missing{};
    if (word == "unknown")
        return RemoteProjectResolver::Unknown{};
    if (word == "no-git")
        return RemoteProjectResolver::NoGit{};
    if (word != "git" || fields.size() != 4)
        return std::nullopt;
    auto status = wholeInteger<std::int32_t>(fields[2], PlusSign::allowed);
    auto output = bytes::base64Decode(fields[3]);
    if (!status || !output)
        return std::nullopt;
    return RemoteProjectResolver::Git{*status, std::move(*output)};
}

std::vector<std::string> sortedKeys(const std::map<std::string, std::filesystem::path> &folders) {
    // A std::map is ordered already; the index of a folder in the answer is its place here.
    std::vector<std::string> keys;
    keys.reserve(folders.size());
    for (const auto &[key, folder] : folders)
        keys.push_back(key);
    return keys;
}

} // namespace

RemoteProjectResolver::RemoteProjectResolver(MachineID machine) : machine_(std::move(machine)) {}

RemoteProjectResolver::~RemoteProjectResolver() {
    if (worker_.joinable()) {
        // The stop also reaches a running script through its token. Taking the lock before the
        // notify closes a gap: the worker may have tested its condition and not be asleep yet, and
        // would then miss the wake-up.
        worker_.request_stop();
        { std::lock_guard guard(lock_); }
        changed_.notify_all();
        // This waits for a running callback too, so the resolver must not be destroyed from inside
        // one.
        worker_.join();
    }
}

// The folder stands as its own project; the three empty values are the root and the two git
// directories that `resolve` fills in for a repository.
ProjectRef RemoteProjectResolver::plain(const std::filesystem::path &folder) const {
    return ProjectRef{folder, std::nullopt, std::nullopt, std::nullopt, false, machine_};
}

// The script reads one folder per line, so a line feed in a path would shift the index of each
// folder after it. The explicit length 3 keeps the NUL in the searched set; a plain literal would
// end before it.
bool RemoteProjectResolver::canBeAsked(std::string_view key) {
    return key.starts_with('/') &&
           key.find_first_of(std::string_view("\n\r\0", 3)) == std::string_view::npos;
}

void RemoteProjectResolver::connected(std::shared_ptr<RemoteRunning> remote,
                                      std::optional<std::string> gitPath) {
    std::lock_guard guard(lock_);
    // Answers found with another git (or none) may not hold for this one.
    if (gitPath != gitPath_) {
        resolved_.clear();
        lastAnswer_.clear();
    }
    remote_ = std::move(remote);
    gitPath_ = std::move(gitPath);
    // A query carries the epoch it was built with, so after a failure `finish` can tell that a
    // connect came in while it ran. Folders that gathered without a link go out right after this.
    ++epoch_;
    askWaitingLocked();
}

// The caches stay, so known folders still get their answers. A query already built holds its own
// reference to the link; new folders gather in `waiting_` until `connected`.
void RemoteProjectResolver::unlinked() {
    std::lock_guard guard(lock_);
    remote_.reset();
}

std::map<std::string, ProjectRef>
RemoteProjectResolver::projects(const std::vector<std::filesystem::path> &folders,
                                Answered answered) {
    std::map<std::string, ProjectRef> result;
    std::lock_guard guard(lock_);
    // `finish` picks up the callback after the script has run, so a query in flight reports to the
    // one given last.
    answered_ = std::move(answered);
    for (const auto &folder : folders) {
        std::string key = pathKey(folder);
        if (auto found = resolved_.find(key); found != resolved_.end()) {
            result.insert_or_assign(key, found->second);
            continue;
        }
        // A folder that is not settled shows its last answer but is queued again, unless a query
        // in flight already covers it. One reported missing, for example, stays missing here while
        // the next query checks whether it came back.
        auto last = lastAnswer_.find(key);
        result.insert_or_assign(key, last != lastAnswer_.end() ? last->second : plain(folder));
        if (canBeAsked(key) && !asking_.contains(key))
            waiting_.insert_or_assign(key, folder);
    }
    askWaitingLocked();
    return result;
}

// Call with `lock_` held. While a query is in flight this does nothing, so the folders that arrive
// meanwhile go together in a later one.
void RemoteProjectResolver::askWaitingLocked() {
    if (isAsking_ || !remote_ || waiting_.empty())
        return;
    Query query{std::move(waiting_), remote_, gitPath_, epoch_};
    // A moved-from map has no promised content, so it is emptied explicitly for the next folders.
    waiting_.clear();
    asking_.clear();
    for (const auto &[key, folder] : query.folders)
        asking_.insert(key);
    due_ = std::move(query);
    isAsking_ = true;
    // The thread starts with the first query. `due_` is set by then, so a new worker finds its
    // work without needing the notify.
    if (!worker_.joinable())
        worker_ = std::jthread([this](std::stop_token stop) { work(stop); });
    changed_.notify_all();
}

void RemoteProjectResolver::waitUntilIdle() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return !isAsking_; });
}

void RemoteProjectResolver::work(std::stop_token stop) {
    while (true) {
        Query query;
        {
            std::unique_lock guard(lock_);
            // The stop is tested before the query is taken, so one still due at shutdown is
            // dropped.
            changed_.wait(guard, [&] { return stop.stop_requested() || due_.has_value(); });
            if (stop.stop_requested())
                return;
            query = std::move(*due_);
            due_.reset();
        }
        auto found = ask(query, stop);
        if (stop.stop_requested())
            return;
        finish(query, found);
    }
}

std::optional<std::map<std::size_t, RemoteProjectResolver::Answer>>
RemoteProjectResolver::ask(const Query &query, std::stop_token stop) {
    const std::vector<std::string> keys = sortedKeys(query.folders);
    const RemoteScript asked = script(keys, query.gitPath);
    // The time grows with the list: 200 folders get 30 s + 200 × 50 ms = 40 s.
    const auto timeout = std::chrono::seconds(30) +
                         std::chrono::milliseconds(50) * static_cast<std::int64_t>(keys.size());
    try {
        RemoteRunResult result = query.remote->run(asked, timeout, outputLimit, stop);
        // A failed or truncated run counts as no answer at all, so `finish` queues its folders
        // again instead of filing a part of them.
        if (result.exitStatus != 0 || result.isTruncated)
            return std::nullopt;
        return answers(result.output);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

void RemoteProjectResolver::finish(const Query &query,
                                   const std::optional<std::map<std::size_t, Answer>> &found) {
    std::map<std::string, ProjectRef> changed;
    Answered answered;
    {
        std::lock_guard guard(lock_);
        asking_.clear();
        if (!found) {
            Log::remote().info("{}'s folders could not be resolved now; they stand for themselves",
                               Log::pub(machine_.rawValue()));
            for (const auto &[key, folder] : query.folders)
                if (!resolved_.contains(key))
                    waiting_.insert_or_assign(key, folder);
            // This must come before `askWaitingLocked`, which returns at once while the flag is
            // true. If that call starts a new query the flag is true again, and `waitUntilIdle`
            // keeps waiting.
            isAsking_ = false;
            // After a connect the new link may answer; otherwise the folders wait for a caller.
            if (query.epoch != epoch_)
                askWaitingLocked();
            changed_.notify_all();
            return;
        }
        std::size_t index = 0;
        for (const auto &[key, folder] : query.folders) {
            // The index moves on for each folder, answered or not, to stay in step with the
            // script's count. A folder without a usable answer keeps what it had.
            auto answer = found->find(index++);
            if (answer == found->end())
                continue;
            auto resolution = resolve(folder, answer->second);
            if (!resolution)
                continue;
            // The comparison is with what `projects` would have answered until now: settled, else
            // last, else plain. A new folder found outside any repository equals its plain
            // reference, so it is cached but not reported.
            ProjectRef previous = plain(folder);
            if (auto settled = resolved_.find(key); settled != resolved_.end())
                previous = settled->second;
            else if (auto last = lastAnswer_.find(key); last != lastAnswer_.end())
                previous = last->second;
            if (resolution->isSettled) {
                resolved_.insert_or_assign(key, resolution->project);
                lastAnswer_.erase(key);
            } else {
                lastAnswer_.insert_or_assign(key, resolution->project);
            }
            if (resolution->project != previous)
                changed.insert_or_assign(key, std::move(resolution->project));
        }
        answered = answered_;
    }
    // Without the lock the callback may call `projects` itself. `isAsking_` is still true, so
    // folders it adds only gather until the lines below send them. It must not call
    // `waitUntilIdle`, which would wait for the callback's own end.
    if (!changed.empty() && answered)
        answered(std::move(changed));
    std::lock_guard guard(lock_);
    isAsking_ = false;
    askWaitingLocked();
    changed_.notify_all();
}

std::optional<RemoteProjectResolver::Resolution>
RemoteProjectResolver::resolve(const std::filesystem::path &folder, const Answer &answer) const {
    if (std::holds_alternative<Unknown>(answer))
        return std::nullopt;
    // Missing is not final, since the folder may come back; it is asked about again on a later
    // call.
    if (std::holds_alternative<Missing>(answer)) {
        ProjectRef missing = plain(folder);
        missing.isMissing = true;
        return Resolution{std::move(missing), false};
    }
    // Settled only for this git path: `connected` clears the cache when the path changes.
    if (std::holds_alternative<NoGit>(answer))
        return Resolution{plain(folder), true};

    const Git &git = std::get<Git>(answer);
    // The script merges git's two streams, so the same bytes serve as standard error after a
    // failure and as standard output after a success.
    if (git.status != 0) {
        CommandResult failed;
        failed.exitCode = git.status;
        failed.standardError = git.output;
        const auto kind = GitCommands::failure(failed).kind();
        // A refusal or "not a repository" stands; anything else may pass.
        const bool settles =
            kind == GitObservation::Kind::refused || kind == GitObservation::Kind::notARepository;
        return Resolution{plain(folder), settles};
    }
    CommandResult ran;
    ran.standardOutput = git.output;
    auto location = GitCommands::location(ran);
    if (!location)
        return Resolution{plain(folder), true};
    return Resolution{ProjectRef{location->root, location->root, location->gitDirectory,
                                 location->commonGitDirectory, false, machine_},
                      true};
}

// Builds a loop that prints one tab-separated record per folder and then `end`. With a repository
// first and a vanished folder second, the records start with "0\tgit\t0\t" and "1\tmissing".
RemoteScript RemoteProjectResolver::script(const std::vector<std::string> &folders,
                                           const std::optional<std::string> &gitPath) {
    using RemoteQuoting::singleQuoted;
    std::string environment;
    for (const auto &[name, value] : GitCommands::callEnvironment()) {
        if (!environment.empty())
            environment += ' ';
        environment += name + "=" + singleQuoted(value);
    }
    std::string arguments;
    for (std::string_view argument : GitCommands::resolveArguments) {
        if (!arguments.empty())
            arguments += ' ';
        arguments += singleQuoted(argument);
    }
    std::string list;
    for (const auto &folder : folders) {
        if (!list.empty())
            list += '\n';
        list += folder;
    }
    const RemoteScript::HereDocument document = RemoteScript::hereDocument(list);

    std::string body = "CV_GIT=" + singleQuoted(gitPath.value_or("")) + "\n";
    // `IFS=` and `-r` keep blanks and backslashes in a path, and the `-n` test accepts a last line
    // without a line feed. `-h` lets a dangling link count as present. The C locale fixes the
    // wording of the `ls` message, which tells a missing folder from one that cannot be seen, such
    // as one below a folder without search permission.
    body += "cv_i=0\n"
            "while IFS= read -r cv_d || [ -n \"$cv_d\" ]; do\n"
            "  if [ ! -e \"$cv_d\" ] && [ ! -h \"$cv_d\" ]; then\n"
            "    case $(LC_ALL=C ls -d -- \"$cv_d\" 2>&1 >/dev/null) in\n"
            "      *'No such file or directory'*) printf '%s\\tmissing\\n' \"$cv_i\" ;;\n"
            "      *) printf '%s\\tunknown\\n' \"$cv_i\" ;;\n"
            "    esac\n"
            "  elif [ -z \"$CV_GIT\" ]; then\n"
            "    printf '%s\\tno-git\\n' \"$cv_i\"\n"
            "  else\n";
    // git's input is /dev/null because it would otherwise inherit the folder list that the loop is
    // still reading.
    body += "    cv_o=$(" + environment + " \"$CV_GIT\" -C \"$cv_d\" " + arguments +
            " 2>&1 </dev/null)\n";
    // The status is saved before another command overwrites it. Base64 on a single line keeps tabs
    // and line feeds in git's output from breaking the record apart.
    body += "    cv_s=$?\n"
            "    printf '%s\\tgit\\t%s\\t' \"$cv_i\" \"$cv_s\"\n"
            "    printf '%s' \"$cv_o\" | base64 | tr -d '\\n'\n"
            "    printf '\\n'\n"
            "  fi\n"
            "  cv_i=$((cv_i + 1))\n";
    body += "done " + document.redirection + "\n" + document.lines + "printf 'end\\n'\n";
    return RemoteScript(std::move(body), RemoteToken::make("CORVANE_"));
}

std::optional<std::map<std::size_t, RemoteProjectResolver::Answer>>
RemoteProjectResolver::answers(const Bytes &output) {
    const std::string text = CommandResult{0, output, {}, false, {}, {}}.outputText();
    // Only output whose last line is exactly `end` is read, so "0\tmissing\nend\n" gives one
    // answer and "0\tmissing\n" gives none. A cut-off run is thus refused as a whole.
    if (!text.ends_with('\n'))
        return std::nullopt;
    std::string_view whole(text);
    whole.remove_suffix(1);
    const auto lastBreak = whole.rfind('\n');
    const std::string_view lastLine =
        lastBreak == std::string_view::npos ? whole : whole.substr(lastBreak + 1);
    if (lastLine != "end")
        return std::nullopt;

    std::map<std::size_t, Answer> found;
    for (std::string_view line : split(text, '\n')) {
        if (line.empty())
            continue;
        const auto fields = split(line, '\t');
        // The closing `end` has a single field and drops out here, as does other output without a
        // tab. When an index repeats, the later record wins.
        if (fields.size() < 2)
            continue;
        auto index = wholeInteger<std::int64_t>(fields[0], PlusSign::allowed);
        if (!index || *index < 0)
            continue;
        if (auto answer = answerOf(fields))
            found.insert_or_assign(static_cast<std::size_t>(*index), std::move(*answer));
    }
    return found;
}

} // namespace corvane::core
