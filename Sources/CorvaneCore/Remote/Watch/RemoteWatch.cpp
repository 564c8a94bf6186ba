/*
 * Cuts a byte stream into lines after a start mark and gathers the records between two "#tick"
 * lines into one tick. Bytes pass through the scanner and the line buffer in feed; each line is
 * then taken as an unframed folder entry, a record, or the "#tick" that closes the group. Records
 * wait in the pending members, because only their "#tick" line says whether they belong to a full,
 * complete or partly failed tick. A refused "#tick" discards them too, so no record slips into the
 * next tick. The parser keeps state between calls without a lock.
 */
#include "CorvaneCore/Remote/Watch/RemoteWatch.h"

#include "CorvaneCore/Remote/Scripts/AnswerFraming.h"
#include "CorvaneCore/Remote/Scripts/RemoteError.h"
#include "model/Unicode.h"
#include "model/WholeNumber.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace corvane::core {

namespace {

using Section = RemoteWatchSection;

// Repairing leaves valid UTF-8 as it is, so any difference means the bytes were not valid.
bool isUtf8(std::string_view bytes) {
    return unicode::repairUtf8(bytes) == bytes;
}

// Only dir and files have denied or unwatched lists; another section name, even a known one such
// as "pid", gives nullopt and makes the record malformed.
std::optional<Section> watchedSection(const std::string &text) {
    const auto section = fromRawValue<Section>(text);
    if (section == Section::dir || section == Section::files) {
        return section;
    }
    return std::nullopt;
}

// The number after "name=" in the first field that begins with it.
std::optional<std::int64_t> named(const std::vector<std::string> &fields, std::string_view name) {
    const std::string prefix = std::string(name) + "=";
    for (const std::string &field : fields) {
        if (field.starts_with(prefix)) {
            return wholeInteger<std::int64_t>(std::string_view(field).substr(prefix.size()));
        }
    }
    return std::nullopt;
}

} // namespace

const std::set<RemoteWatchSection> RemoteWatchTick::processSections = {Section::pid, Section::pane,
                                                                       Section::agent, Section::fd};

// Other sections do not count here: a tick that failed only in "small" still has complete
// processes.
bool RemoteWatchTick::processesAreComplete() const {
    return std::none_of(processSections.begin(), processSections.end(),
                        [&](Section section) { return failed.contains(section); });
}

RemoteWatchRecordParser::RemoteWatchRecordParser(std::string startMark, std::size_t longestRecord)
    : scanner_(std::move(startMark)), longestRecord_(longestRecord) {}

std::vector<RemoteWatchTick> RemoteWatchRecordParser::feed(const Bytes &chunk) {
    std::vector<RemoteWatchTick> ticks;
    // A chunk may end in the middle of a record; the buffer keeps the rest until a later call
    // brings its line feed.
    lines_.append(scanner_.feed(chunk));
    auto refuse = [this] {
        lines_ = AnswerLineBuffer();
        return RemoteError::unreadable("the watch channel sent a record longer than " +
                                       std::to_string(longestRecord_) + " bytes");
    };
    while (const auto line = lines_.takeLine()) {
        if (line->size() > longestRecord_) {
            throw refuse();
        }
        // This needs the raw line: once repaired, an invalid name could no longer be told from a
        // valid one.
        if (takeUnframedEntry(*line)) {
            continue;
        }
        if (auto tick = take(unicode::repairUtf8(*line))) {
            ticks.push_back(std::move(*tick));
        }
    }
    // The loop above sees finished lines only. Without this check, a record whose line feed never
    // comes would grow in memory without limit.
    if (lines_.unread() > longestRecord_) {
        throw refuse();
    }
    return ticks;
}

// Handles a dir record with invalid UTF-8 by noting the parent folder instead of the entry, since
// a repaired name would not match the real one. "+dir", "/a/b" with a bad byte in "b" yields "/a".
// When the folder part is itself invalid, it returns false and the line goes on as an ordinary
// repaired record.
bool RemoteWatchRecordParser::takeUnframedEntry(const std::string &line) {
    if (!(line.starts_with("+dir\t") || line.starts_with("-dir\t")) || isUtf8(line)) {
        return false;
    }
    std::string path = line.substr(5);
    path = path.substr(0, path.find('\t'));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return false;
    }
    // An entry directly under the root has its only slash at index 0, where the plain substr would
    // give an empty folder.
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    if (!isUtf8(folder)) {
        return false;
    }
    auto &unframed = pendingWatched_.unframed;
    if (std::find(unframed.begin(), unframed.end(), folder) == unframed.end()) {
        unframed.push_back(folder);
    }
    return true;
}

std::optional<RemoteWatchTick> RemoteWatchRecordParser::take(const std::string &line) {
    const std::vector<std::string> fields = tabFields(line);
    if (fields[0] == "#tick") {
        auto tick = takeTick(fields);
        // Runs whether or not the tick was read, so records of a malformed tick are dropped and
        // not credited to the next one.
        resetPending();
        if (!tick) {
            ++malformedLines_;
        }
        return tick;
    }
    if (!takeRecord(fields)) {
        ++malformedLines_;
    }
    return std::nullopt;
}

// Returns false for an unknown name, a wrong field count or an unusable value, and take then
// counts the line as malformed. Nothing is stored in that case.
bool RemoteWatchRecordParser::takeRecord(const std::vector<std::string> &fields) {
    const std::string &name = fields[0];
    if (name.starts_with('+') || name.starts_with('-')) {
        const auto section = fromRawValue<Section>(std::string_view(name).substr(1));
        if (!section) {
            return false;
        }
        if (name[0] == '+' && fields.size() == 3) {
            pending_.push_back(RemoteWatchChange::set(*section, fields[1], fields[2]));
            return true;
        }
        if (name[0] == '-' && fields.size() == 2) {
            pending_.push_back(RemoteWatchChange::removed(*section, fields[1]));
            return true;
        }
        return false;
    }
    if (name == "#runtimegone" && fields.size() == 1) {
        pendingRuntimeGone_ = true;
        return true;
    }
    // The "#" records below all need a path. Set and removed records were dealt with above, so an
    // empty key passes there.
    const bool pathGiven = fields.size() >= 2 && !fields[1].empty();
    if (!pathGiven) {
        return false;
    }
    // The field count decides the meaning: with two fields the path goes to the tick's own denied
    // list, with a third naming dir or files it goes to the watched share.
    if (name == "#denied" && fields.size() == 2) {
        pendingDenied_.push_back(fields[1]);
        return true;
    }
    if ((name == "#denied" || name == "#unwatched") && fields.size() == 3) {
        const auto section = watchedSection(fields[2]);
        if (!section) {
            return false;
        }
        const bool folders = section == Section::dir;
        auto &list =
            name == "#denied"
                ? (folders ? pendingWatched_.deniedFolders : pendingWatched_.deniedFiles)
                : (folders ? pendingWatched_.unwatchedFolders : pendingWatched_.unwatchedFiles);
        list.push_back(fields[1]);
        return true;
    }
    if ((name == "#dirbase" || name == "#dircount") && fields.size() == 3) {
        const auto count = wholeInteger<std::int64_t>(fields[2]);
        if (!count || *count < 0) {
            return false;
        }
        (name == "#dirbase" ? pendingWatched_.baselines : pendingWatched_.counts)[fields[1]] =
            *count;
        return true;
    }
    if (name == "#dirmissing" && fields.size() == 2) {
        pendingWatched_.missing.push_back(fields[1]);
        return true;
    }
    if (name == "#folder" && fields.size() == 2) {
        pendingFolders_.push_back(fields[1]);
        return true;
    }
    if (name == "#resolved" && fields.size() == 3 && !fields[2].empty()) {
        pendingResolved_[fields[1]] = fields[2];
        return true;
    }
    return false;
}

// Reads "#tick", the number, full=, complete= and dropped=, then optionally failed=, and after
// that dirs= and files= together. That gives 5, 6 or 8 fields; 7 would mean one generation without
// the other. Pending records are moved out only after every check has passed.
std::optional<RemoteWatchTick>
RemoteWatchRecordParser::takeTick(const std::vector<std::string> &fields) {
    if (fields.size() != 5 && fields.size() != 6 && fields.size() != 8) {
        return std::nullopt;
    }
    RemoteWatchTick tick;
    const auto number = wholeInteger<std::int64_t>(fields[1]);
    const auto full = named(fields, "full");
    const auto complete = named(fields, "complete");
    const auto dropped = named(fields, "dropped");
    if (!number || !full || !complete || !dropped) {
        return std::nullopt;
    }
    if (fields.size() >= 6) {
        if (!fields[5].starts_with("failed=")) {
            return std::nullopt;
        }
        const std::string list = fields[5].substr(7);
        std::size_t start = 0;
        // Empty parts are skipped. "pid,fd" gives pid from 0 to 3 and fd from 4 to 6, then start
        // is 7 and the loop ends; an empty list runs once and adds nothing.
        while (start <= list.size()) {
            std::size_t comma = list.find(',', start);
            if (comma == std::string::npos) {
                comma = list.size();
            }
            const std::string part = list.substr(start, comma - start);
            if (!part.empty()) {
                const auto section = fromRawValue<Section>(part);
                if (!section) {
                    return std::nullopt;
                }
                tick.failed.insert(*section);
            }
            start = comma + 1;
        }
        // The two statements must agree: complete=1 with a failed section, or another value with
        // none, refuses the tick.
        if (tick.failed.empty() != (*complete == 1)) {
            return std::nullopt;
        }
    } else if (*complete != 1) {
        // A short tick cannot name what failed, so every section is taken as failed and none is
        // wrongly believed complete.
        const auto every = allCases<Section>();
        tick.failed.insert(every.begin(), every.end());
    }
    if (fields.size() == 8) {
        if (!fields[6].starts_with("dirs=") || !fields[7].starts_with("files=")) {
            return std::nullopt;
        }
        const auto dirs = wholeInteger<std::uint64_t>(std::string_view(fields[6]).substr(5));
        const auto files = wholeInteger<std::uint64_t>(std::string_view(fields[7]).substr(6));
        if (!dirs || !files) {
            return std::nullopt;
        }
        // Only the eight-field form carries the watched share; for shorter ticks it stays absent
        // and the records gathered for it are cleared by the reset.
        tick.watched = pendingWatched_;
        tick.watched->dirsGeneration = *dirs;
        tick.watched->filesGeneration = *files;
    }
    tick.number = *number;
    tick.isFull = *full == 1;
    tick.isComplete = *complete == 1 && tick.failed.empty();
    tick.dropped = *dropped;
    tick.changes = std::move(pending_);
    tick.denied = std::move(pendingDenied_);
    tick.folders = std::move(pendingFolders_);
    tick.runtimeFolderGone = std::exchange(pendingRuntimeGone_, false);
    tick.resolved = std::move(pendingResolved_);
    return tick;
}

// A moved-from container is valid but its content is unspecified, so the clears are needed even
// after a tick took the records.
void RemoteWatchRecordParser::resetPending() {
    pending_.clear();
    pendingDenied_.clear();
    pendingFolders_.clear();
    pendingResolved_.clear();
    pendingWatched_ = RemoteWatchedTick{};
    pendingRuntimeGone_ = false;
}

} // namespace corvane::core
