/*
 * Folds the ticks of a machine's watch channel into keyed text items and parses them into typed
 * tables on request. apply merges each tick's changes and leaves the dir and files sections to
 * applyWatched, which keeps the watched folders and files apart from the items. applyOnce stores a
 * single read beside the items, and tables() lays it over a copy before parsing. The read
 * functions reject a malformed value by returning nothing, and the tables then leave that entry
 * out. startChannel must come before the first tick of a new channel, or old items and tick
 * numbers would mix with the new ones.
 */
#include "CorvaneCore/Remote/Watch/RemoteWatchState.h"
#include "model/WholeNumber.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <limits>

namespace corvane::core {

namespace {

// Runs of blanks make no empty pieces: "12  34 " gives "12" and "34". Only the space character
// separates, so a tab stays inside its piece.
std::vector<std::string> blankPieces(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without a further blank, find gives npos and min turns it into the text's size; the last
        // piece is then cut and start passes the size, which ends the loop.
        const std::size_t end = std::min(text.find(' ', start), text.size());
        if (end > start) {
            pieces.emplace_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return pieces;
}

// At most `limit` pieces; empty pieces kept; the last holds the rest.
std::vector<std::string> splitKeepingEmpty(std::string_view text, std::size_t limit) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // Adding one on the left, rather than subtracting from limit, keeps a limit of 0 from wrapping
    // round. The result has at least one piece, an empty one for empty text.
    while (pieces.size() + 1 < limit) {
        const std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) {
            break;
        }
        pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    pieces.emplace_back(text.substr(start));
    return pieces;
}

// The first blank-separated word and the rest, empty pieces dropped.
std::vector<std::string> wordAndRest(std::string_view text) {
    // Leading blanks and those between word and rest go, but blanks inside or after the rest stay:
    // " 812   Mon Jan 2" gives "812" and "Mon Jan 2". Callers tell a missing rest by the number of
    // pieces.
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    text.remove_prefix(first);
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) {
        return {std::string(text)};
    }
    std::string_view rest = text.substr(blank);
    const std::size_t restStart = rest.find_first_not_of(' ');
    if (restStart == std::string_view::npos) {
        return {std::string(text.substr(0, blank))};
    }
    return {std::string(text.substr(0, blank)), std::string(rest.substr(restStart))};
}

template <typename T> std::optional<T> decimalNumber(std::string_view text) {
    return wholeInteger<T>(text, PlusSign::allowed);
}

// A name that is present with an empty value gives an empty string, which callers can tell from an
// absent name.
std::optional<std::string> word(const std::map<std::string, std::string> &record,
                                const std::string &name) {
    const auto found = record.find(name);
    return found == record.end() ? std::nullopt : std::optional(found->second);
}

} // namespace

// One unreadable number rejects the whole value, so a stat is never half filled. "1234 512
// 1700000000" gives inode 1234, size 512 and modified 1700000000.
std::optional<RemoteFileStat> RemoteFileStat::read(const std::string &value) {
    const auto pieces = blankPieces(value);
    if (pieces.size() != 3) {
        return std::nullopt;
    }
    const auto inode = decimalNumber<std::uint64_t>(pieces[0]);
    const auto size = decimalNumber<std::int64_t>(pieces[1]);
    const auto modified = decimalNumber<std::int64_t>(pieces[2]);
    if (!inode || !size || !modified) {
        return std::nullopt;
    }
    return RemoteFileStat{*inode, *size, *modified};
}

// The position of a field gives its meaning: pid, dead flag, dead status, dead signal. Empty
// pieces must therefore count: "4321 0  " with its two trailing blanks splits into "4321", "0", ""
// and "", a pane that is not dead and has no status or signal.
std::optional<RemotePane> RemotePane::read(const std::string &session, const std::string &fields) {
    const auto pieces = splitKeepingEmpty(fields, std::string::npos);
    if (pieces.size() != 4 || pieces[0].empty()) {
        return std::nullopt;
    }
    const auto pid = decimalNumber<std::int32_t>(pieces[0]);
    if (!pid) {
        return std::nullopt;
    }
    RemotePane pane;
    pane.session = session;
    pane.pid = *pid;
    pane.isDead = pieces[1] == "1";
    if (!pieces[2].empty()) {
        // A status that is no number leaves deadStatus empty but keeps the pane; only the pid is
        // required to read.
        pane.deadStatus = decimalNumber<std::int32_t>(pieces[2]);
    }
    if (!pieces[3].empty()) {
        pane.deadSignal = pieces[3];
    }
    return pane;
}

// The "proc" entry with a readable parent pid is the one requirement. The other entries are
// optional and stay absent in the agent when the record lacks them.
std::optional<RemoteAgent> RemoteAgent::read(std::int32_t pid,
                                             const std::map<std::string, std::string> &record) {
    const auto proc = word(record, "proc");
    if (!proc) {
        return std::nullopt;
    }
    const auto pieces = wordAndRest(*proc);
    if (pieces.empty()) {
        return std::nullopt;
    }
    RemoteAgent agent;
    agent.pid = pid;
    agent.parent = decimalNumber<std::int32_t>(pieces[0]);
    if (!agent.parent) {
        return std::nullopt;
    }
    // The start comes in two forms. "812 53127" gives parent 812 and startTicks 53127; "812 Mon
    // Jan 2 15:04:05 2006" keeps the text in startedAtText, and startedAt is set as well if lstart
    // can read it.
    const std::string start = pieces.size() > 1 ? pieces[1] : std::string();
    if (!start.empty()) {
        if (const auto ticks = decimalNumber<std::uint64_t>(start)) {
            agent.startTicks = ticks;
        } else {
            agent.startedAtText = start;
            agent.startedAt = lstart(start);
        }
    }
    agent.executable = word(record, "exe");
    agent.workingDirectory = word(record, "cwd");
    agent.arguments = word(record, "args");
    // Ancestors keep the order of the chain; a piece that is no number is skipped without
    // rejecting the agent.
    for (const std::string &piece : blankPieces(word(record, "chain").value_or(""))) {
        if (const auto ancestor = decimalNumber<std::int32_t>(piece)) {
            agent.ancestors.push_back(*ancestor);
        }
    }
    // An absent "fd" entry compares unequal to the literal, so the flag then stays false.
    agent.openFilesUnreadable = word(record, "fd") == "unreadable";
    return agent;
}

std::optional<Date> RemoteAgent::lstart(const std::string &text) {
    // Joining the pieces with single blanks evens out padding, so "Jan  2" and "Jan 2" read alike.
    std::string joined;
    for (const std::string &piece : blankPieces(text)) {
        joined += (joined.empty() ? "" : " ") + piece;
    }
    // Zeroed first because strptime fills in just the fields that its format names.
    std::tm parts{};
    // strptime reads English names in the C locale, which the process keeps.
    const char *end = ::strptime(joined.c_str(), "%a %b %d %H:%M:%S %Y", &parts);
    // The format has to use up the whole text; a trailing zone name, for example, makes the text
    // unreadable instead of being ignored.
    if (end == nullptr || *end != '\0') {
        return std::nullopt;
    }
    // timegm takes the fields as UTC, where mktime would shift them by this machine's own time
    // zone.
    return std::chrono::system_clock::from_time_t(::timegm(&parts));
}

std::optional<std::chrono::nanoseconds> RemoteWatchedStat::time(const std::string &text) {
    const std::size_t dot = text.find('.');
    // Without a dot, the position is npos and substr takes the whole text as seconds.
    const auto seconds = decimalNumber<std::int64_t>(std::string_view(text).substr(0, dot));
    // Nanoseconds since 1970 reach to the year 2262; a time past that, or as far before 1970,
    // does not read rather than overflow.
    constexpr std::int64_t farthest = std::numeric_limits<std::int64_t>::max() / 1'000'000'000 - 1;
    // The limit works out at 9223372035 seconds. The one second taken off leaves room for the
    // fraction added at the end, up to 999999999 nanoseconds, without overflow.
    if (!seconds || *seconds > farthest || *seconds < -farthest) {
        return std::nullopt;
    }
    std::chrono::nanoseconds result = std::chrono::seconds(*seconds);
    if (dot == std::string::npos) {
        return result;
    }
    // Digits after the ninth are cut off, not rounded, as they are finer than a nanosecond. A dot
    // with nothing after it gives an empty fraction, which is rejected below.
    std::string fraction = text.substr(dot + 1, 9);
    // The digits are checked here because decimalNumber is set to allow a plus sign, which has no
    // place after the dot.
    if (fraction.empty() || !std::all_of(fraction.begin(), fraction.end(),
                                         [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    auto nanoseconds = decimalNumber<std::int32_t>(fraction);
    if (!nanoseconds) {
        return std::nullopt;
    }
    std::int64_t scaled = *nanoseconds;
    // The length of the text, not the number, sets the scale, so leading zeros keep their worth:
    // "5" becomes 500000000, while "05" reads as 5 and becomes 50000000.
    for (std::size_t digits = fraction.size(); digits < 9; ++digits) {
        scaled *= 10;
    }
    return result + std::chrono::nanoseconds(scaled);
}

// Takes a kind letter, inode, size and time, as in "f 77 120 1700000000.5". The first piece must
// be a single character, and any number that does not read rejects the value.
std::optional<RemoteWatchedStat> RemoteWatchedStat::read(const std::string &value) {
    const auto pieces = blankPieces(value);
    if (pieces.size() != 4 || pieces[0].size() != 1) {
        return std::nullopt;
    }
    const auto inode = decimalNumber<std::uint64_t>(pieces[1]);
    const auto size = decimalNumber<std::int64_t>(pieces[2]);
    const auto modified = time(pieces[3]);
    if (!inode || !size || !modified) {
        return std::nullopt;
    }
    RemoteWatchedStat stat;
    switch (pieces[0][0]) {
    case 'f':
        stat.kind = Kind::file;
        break;
    case 'd':
        stat.kind = Kind::folder;
        break;
    case 'l':
        stat.kind = Kind::symlink;
        break;
    // An unknown letter is kept as other, so an unusual kind of entry does not make the whole stat
    // unreadable.
    default:
        stat.kind = Kind::other;
    }
    stat.inode = *inode;
    stat.size = *size;
    stat.modified = *modified;
    return stat;
}

// Parses section by section and skips what does not read, so one bad entry cannot spoil the rest.
// dirs and watchedFiles are not derived from the items; RemoteWatchState::tables() fills them in
// afterwards.
RemoteWatchTables::RemoteWatchTables(const WatchItems &items) {
    auto section = [&](RemoteWatchSection which) -> const std::map<std::string, std::string> & {
        // The lambda returns a reference, so the empty map for an absent section must outlive the
        // call; hence static.
        static const std::map<std::string, std::string> none;
        const auto found = items.find(which);
        return found == items.end() ? none : found->second;
    };
    for (const auto &[path, value] : section(RemoteWatchSection::file)) {
        if (const auto stat = RemoteFileStat::read(value)) {
            files.emplace(path, *stat);
        }
    }
    smallFiles = section(RemoteWatchSection::small);
    for (const auto &[id, value] : section(RemoteWatchSection::pane)) {
        // The session name comes last, so the limit of five lets it hold blanks: "4321 0   my
        // work" gives "4321", "0", "", "" and "my work".
        const auto pieces = splitKeepingEmpty(value, 5);
        if (pieces.size() != 5 || pieces[4].empty()) {
            continue;
        }
        // Put together again with single blanks, so empty fields keep their places for
        // RemotePane::read, which wants exactly four.
        const std::string fields = pieces[0] + " " + pieces[1] + " " + pieces[2] + " " + pieces[3];
        if (auto pane = RemotePane::read(pieces[4], fields)) {
            // The item's key plays no part here: panes are grouped by session, and one session may
            // have several.
            panes[pieces[4]].push_back(std::move(*pane));
        }
    }
    // An agent's record is spread over several items with keys such as "4321 exe" and "4321 cwd".
    // They are gathered by pid first, since RemoteAgent::read needs the record whole.
    std::map<std::int32_t, std::map<std::string, std::string>> records;
    for (const auto &[key, value] : section(RemoteWatchSection::agent)) {
        const auto pieces = wordAndRest(key);
        const auto pid = pieces.size() == 2 ? decimalNumber<std::int32_t>(pieces[0]) : std::nullopt;
        if (pid) {
            records[*pid][pieces[1]] = value;
        }
    }
    for (const auto &[pid, record] : records) {
        if (auto agent = RemoteAgent::read(pid, record)) {
            agents.emplace(pid, std::move(*agent));
        }
    }
    // The open file is in the key, after the pid, and may contain blanks; the value is not used.
    for (const auto &[key, value] : section(RemoteWatchSection::fd)) {
        const auto pieces = wordAndRest(key);
        const auto pid = pieces.size() == 2 ? decimalNumber<std::int32_t>(pieces[0]) : std::nullopt;
        if (pid) {
            openFiles[*pid].insert(pieces[1]);
        }
    }
    for (const auto &[name, value] : section(RemoteWatchSection::pid)) {
        if (const auto pid = decimalNumber<std::int32_t>(value)) {
            pidFiles.emplace(name, *pid);
        }
    }
}

// Resetting lastTick_ is what makes the next apply count as the first of the channel. overlay_ is
// kept, so a one-tick read still shows over the emptied items until a tick with complete processes
// drops it.
void RemoteWatchState::startChannel() {
    items_.clear();
    lastTick_.reset();
    lastCompleteTick_.reset();
    lastCompleteAt_.reset();
    hasListedInFull_ = false;
    watchedFolders_.clear();
    watchedFiles_.clear();
}

// Merges the changes in their order and reports those that really alter an item. A key goes away
// only through an explicit removal; a full tick that does not mention it leaves it in place.
RemoteWatchUpdate RemoteWatchState::apply(const RemoteWatchTick &tick, SteadyInstant now) {
    RemoteWatchUpdate update;
    update.tick = tick.number;
    update.isComplete = tick.isComplete;
    update.isFull = tick.isFull;
    // Has to be taken before lastTick_ is set further down, after which no tick would look like
    // the first.
    const bool firstOfChannel = !lastTick_.has_value();
    for (const RemoteWatchChange &change : tick.changes) {
        // These two sections never enter items_; applyWatched goes through them, and only when the
        // tick carries watched data.
        if (change.section == RemoteWatchSection::dir ||
            change.section == RemoteWatchSection::files) {
            continue;
        }
        if (change.kind == RemoteWatchChange::Kind::removed) {
            // Looked up with find so that a removal creates no empty section. Removing a key that
            // is not held changes nothing and is not reported.
            const auto table = items_.find(change.section);
            if (table != items_.end() && table->second.erase(change.key) > 0) {
                update.removed[change.section].insert(change.key);
            }
            continue;
        }
        auto &table = items_[change.section];
        const auto held = table.find(change.key);
        // A key sent again with the value already held is no change, so a listing that repeats
        // everything reports just the differences.
        if (held != table.end() && held->second == change.value) {
            continue;
        }
        table[change.key] = change.value;
        update.changed[change.section].insert(change.key);
    }
    if (tick.watched) {
        update.watched = applyWatched(tick, *tick.watched, firstOfChannel);
    }
    lastTick_ = tick.number;
    // The channel now has a complete process picture of its own, so the one-tick read is dropped.
    // droppedOverlay records this because the tables can change even if no item did.
    if (tick.processesAreComplete()) {
        lastCompleteTick_ = tick.number;
        lastCompleteAt_ = now;
        update.droppedOverlay = overlay_.has_value();
        overlay_.reset();
    }
    // True once per channel: the flag stays set until startChannel clears it, so later full ticks
    // are not authoritative.
    if (tick.isFull && tick.listingIsComplete() && !hasListedInFull_) {
        hasListedInFull_ = true;
        update.isAuthoritative = true;
    }
    return update;
}

// Turns the dir and files changes into lists of paths and updates the folder and file maps. The
// order of the steps below decides which one wins when a tick names a folder more than once.
RemoteWatchedUpdate RemoteWatchState::applyWatched(const RemoteWatchTick &tick,
                                                   const RemoteWatchedTick &watched,
                                                   bool firstOfChannel) {
    RemoteWatchedUpdate update;
    // Entries removed from these folders are left out of removedEntries, since the update already
    // reports the folder itself. With "/srv/a" missing, the removal of "/srv/a/x" is dropped,
    // while that of "/srv/b/x" is still reported.
    std::set<std::string> gone(watched.deniedFolders.begin(), watched.deniedFolders.end());
    gone.insert(watched.missing.begin(), watched.missing.end());
    gone.insert(watched.unwatchedFolders.begin(), watched.unwatchedFolders.end());
    const bool dirFailed = tick.failed.contains(RemoteWatchSection::dir);
    for (const RemoteWatchChange &change : tick.changes) {
        const bool removed = change.kind == RemoteWatchChange::Kind::removed;
        if (change.section == RemoteWatchSection::dir) {
            if (removed) {
                // If the dir section failed, an absent entry proves nothing, so no entry removal
                // of this tick is passed on.
                if (!dirFailed && !gone.contains(remoteParentFolder(change.key))) {
                    update.removedEntries.push_back(change.key);
                }
            } else if (RemoteWatchedStat::read(change.value)) {
                // The stat is parsed just to check that it reads; for folder entries only the path
                // is passed on, and nothing is stored.
                update.changedEntries.push_back(change.key);
            }
        } else if (change.section == RemoteWatchSection::files) {
            if (removed) {
                watchedFiles_.erase(change.key);
                update.removedFiles.push_back(change.key);
            } else if (const auto stat = RemoteWatchedStat::read(change.value)) {
                // A stat that does not read gets no report and leaves the one held before in
                // place.
                watchedFiles_[change.key] = *stat;
                update.changedFiles.push_back(change.key);
            }
        }
    }
    // A baseline starts the folder afresh: new count, listed since this tick, and no longer
    // missing if it was.
    for (const auto &[folder, count] : watched.baselines) {
        watchedFolders_[folder] = {count, tick.number, false};
    }
    // A count alone does not begin a watch: an unknown folder is passed over, and a known one
    // keeps its listedSince.
    for (const auto &[folder, count] : watched.counts) {
        if (const auto found = watchedFolders_.find(folder); found != watchedFolders_.end()) {
            found->second.entryCount = count;
        }
    }
    // Comes after the baselines, so a folder named in both ends up missing. It stays in the map,
    // which tells a missing folder from an unwatched one.
    for (const std::string &folder : watched.missing) {
        watchedFolders_[folder] = {std::nullopt, std::nullopt, true};
    }
    for (const std::string &folder : watched.unwatchedFolders) {
        // A baseline in the same tick means the folder is being watched anew, so its fresh entry
        // must survive.
        if (!watched.baselines.contains(folder)) {
            watchedFolders_.erase(folder);
        }
    }
    for (const std::string &file : watched.unwatchedFiles) {
        // In the same way, a file whose stat arrived in this tick keeps it although the tick also
        // lists it as unwatched.
        if (std::find(update.changedFiles.begin(), update.changedFiles.end(), file) ==
            update.changedFiles.end()) {
            watchedFiles_.erase(file);
        }
    }
    update.isFirstOfChannel = firstOfChannel;
    update.dirsGeneration = watched.dirsGeneration;
    update.filesGeneration = watched.filesGeneration;
    update.baselines = watched.baselines;
    update.counts = watched.counts;
    update.missing = watched.missing;
    // Folders come first, then files, in one list that does not mark which is which; unwatched is
    // built the same way.
    update.denied = watched.deniedFolders;
    update.denied.insert(update.denied.end(), watched.deniedFiles.begin(),
                         watched.deniedFiles.end());
    update.unwatched = watched.unwatchedFolders;
    update.unwatched.insert(update.unwatched.end(), watched.unwatchedFiles.begin(),
                            watched.unwatchedFiles.end());
    update.unframed = watched.unframed;
    return update;
}

// A read with incomplete processes or register is refused, and an overlay already held stays.
// Success replaces that overlay but leaves the items and tick numbers alone, so the channel's own
// age does not improve.
bool RemoteWatchState::applyOnce(const RemoteWatchTick &tick, SteadyInstant now) {
    if (!tick.processesAreComplete() || !tick.registerIsComplete()) {
        return false;
    }
    WatchItems read;
    for (const RemoteWatchChange &change : tick.changes) {
        // The read starts from nothing, so a removal has nothing to remove and is skipped.
        if (change.kind == RemoteWatchChange::Kind::set) {
            read[change.section][change.key] = change.value;
        }
    }
    overlay_ = Overlay{std::move(read), now};
    return true;
}

RemoteWatchTables RemoteWatchState::tables() const {
    // The overlay is laid over a copy, so dropping it later brings back the channel's own items
    // unchanged.
    WatchItems items = items_;
    if (overlay_) {
        for (const RemoteWatchSection section :
             {RemoteWatchSection::small, RemoteWatchSection::pane, RemoteWatchSection::agent,
              RemoteWatchSection::fd, RemoteWatchSection::pid}) {
            const auto found = overlay_->items.find(section);
            // These sections are replaced whole, and emptied if the read has none. With agents 10
            // and 11 in the items and only 11 in the read, 10 must not linger.
            items[section] = found == overlay_->items.end() ? std::map<std::string, std::string>()
                                                            : found->second;
        }
        // Files are merged instead: a path the read does not mention keeps the channel's value.
        if (const auto files = overlay_->items.find(RemoteWatchSection::file);
            files != overlay_->items.end()) {
            for (const auto &[path, value] : files->second) {
                items[RemoteWatchSection::file][path] = value;
            }
        }
    }
    RemoteWatchTables tables(items);
    tables.dirs = watchedFolders_;
    tables.watchedFiles = watchedFiles_;
    return tables;
}

RemoteWatchFreshness RemoteWatchState::freshness() const {
    return {lastTick_, lastCompleteTick_, lastCompleteAt_,
            overlay_ ? std::optional(overlay_->at) : std::nullopt};
}

std::optional<std::int64_t>
RemoteWatchFreshness::ageInTicks(SteadyInstant now, std::chrono::nanoseconds interval) const {
    // The interval check also keeps the division below from dividing by zero.
    if (!lastTick || !lastCompleteTick || !lastCompleteAt || interval.count() <= 0)
        return std::nullopt;
    // The division drops the part interval: 7 seconds at an interval of 2 seconds count as 3.
    const auto intervals = static_cast<std::int64_t>((now - *lastCompleteAt) / interval);
    // Ticks reveal a channel that still runs but whose processes stay incomplete; elapsed time
    // reveals one that has gone silent. With last tick 12, last complete tick 10 and 3 intervals
    // gone by, the age is 3.
    return std::max(*lastTick - *lastCompleteTick, intervals);
}

bool RemoteWatchFreshness::isAnswerable(SteadyInstant now,
                                        std::chrono::nanoseconds interval) const {
    // A recent one-tick read is enough by itself, even before the channel has had a complete tick.
    // Once it is too old, the channel's own age decides.
    if (overlayAt && interval.count() > 0 &&
        static_cast<std::int64_t>((now - *overlayAt) / interval) < 4)
        return true;
    const auto age = ageInTicks(now, interval);
    return age && *age < 4;
}

std::string remoteParentFolder(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return path;
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace corvane::core
