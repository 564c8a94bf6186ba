/*
 * Keeps the ordered list of open sessions, and beside it which sessions await a server, which lost
 * their process and which window shows each. The list holds one entry per key, with the pinned
 * sessions in a block at the front; methods that insert entries or change a pin call settle() to
 * restore that block. Edits name the signal of the field they change, so observers of one field
 * are told apart from those of another. onChange runs last, when the list is already in its final
 * order.
 */
#include "CorvaneUI/Browser/OpenSessions.h"

#include "model/ProjectKey.h"

#include <algorithm>
#include <iterator>

namespace corvane::ui {

namespace {

// The folder a project's sessions are grouped under: a linked worktree counts with its main
// repository. Remote paths are canonical by text alone; local ones lexically.
std::string groupingFolderKey(const ProjectRef &project) {
    const std::filesystem::path folder = project.worktreeParent().value_or(project.path);
    return project.machine ? ProjectKey::canonicalOnAnotherMachine(folder)
                           : ProjectKey::canonical(folder);
}

// Walks the smaller set and looks its keys up in the larger one, which keeps the number of lookups
// low.
bool sharesKey(const OpenSessions::KeySet &a, const OpenSessions::KeySet &b) {
    const auto &[small, large] = a.size() < b.size() ? std::tie(a, b) : std::tie(b, a);
    return std::any_of(small.begin(), small.end(),
                       [&](const SessionKey &key) { return large.contains(key); });
}

} // namespace

OpenSessions::OpenSessions(QObject *parent) : ObservableObject(parent) {}

// indexOf() reads the list without tracking, so the tracking is done here.
bool OpenSessions::contains(const SessionKey &key) const {
    track(sessions_, &OpenSessions::sessionsChanged);
    return indexOf(key).has_value();
}

std::optional<WindowID> OpenSessions::windowShowing(const SessionKey &key) const {
    const ShownIn &shown = shownIn();
    if (auto found = shown.find(key); found != shown.end())
        return found->second;
    return std::nullopt;
}
bool OpenSessions::isAwaitingServer(const SessionKey &key) const {
    return awaitingServer().contains(key);
}

std::optional<OpenSessions::LostProcess> OpenSessions::lostMark(const SessionKey &key) const {
    const LostMarks &marks = lostProcess();
    if (auto found = marks.find(key); found != marks.end())
        return found->second;
    return std::nullopt;
}

std::size_t OpenSessions::pinnedCount() const {
    track(sessions_, &OpenSessions::sessionsChanged);
    return leadingPinned();
}

// Counts the unbroken run of pinned entries at the front. This equals the number of all pinned
// entries only once settle() has run, which is how settle() recognizes a list that needs
// reordering.
std::size_t OpenSessions::leadingPinned() const {
    const auto firstUnpinned =
        std::find_if_not(sessions_.begin(), sessions_.end(), &OpenSessions::isPinned);
    return static_cast<std::size_t>(std::distance(sessions_.begin(), firstUnpinned));
}

// Tests only sessions shown in windows that are not listed in unseenWindows, and stops at the
// first match.
bool OpenSessions::isInVisibleFront(const KeyTest &test) const {
    for (const auto &[key, window] : shownIn()) {
        if (unseenWindows.contains(window))
            continue;
        if (test(key))
            return true;
    }
    return false;
}

// An archived session does not count as pinned, even if its pin is set. Ordering and moving both
// go by this test, not by the summary's own isPinned().
bool OpenSessions::isPinned(const SessionSummary &summary) {
    return summary.isPinned() && !summary.isArchived();
}

// Adds the sessions that are not open yet, each beside its project; entries already open keep
// their stored summary. Each insertion is seen by the next lookup, so a key repeated in one call
// is added once, and new sessions of one project keep the order they were given in.
void OpenSessions::list(const std::vector<SessionSummary> &summaries) {
    bool inserted = false;
    for (const SessionSummary &summary : summaries) {
        if (indexOf(summary.key()))
            continue;
        const std::size_t at = arrivalIndex(summary);
        mutate(
            sessions_,
            [&](std::vector<SessionSummary> &list) {
                list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), summary);
            },
            &OpenSessions::sessionsChanged);
        inserted = true;
    }
    if (inserted) {
        settle();
        changed();
    }
}

// Unlike list(), puts new sessions at the end without looking for their project; settle() then
// moves the pinned ones forward.
void OpenSessions::append(const std::vector<SessionSummary> &summaries) {
    KeySet open;
    for (const SessionSummary &entry : sessions_)
        open.insert(entry.key());
    std::vector<SessionSummary> fresh;
    for (const SessionSummary &summary : summaries) {
        // Also keeps the list at one entry per key when a caller repeats a key in one call.
        if (open.insert(summary.key()).second)
            fresh.push_back(summary);
    }
    if (fresh.empty())
        return;
    mutate(
        sessions_,
        [&](std::vector<SessionSummary> &list) {
            list.insert(list.end(), fresh.begin(), fresh.end());
        },
        &OpenSessions::sessionsChanged);
    settle();
    changed();
}

// Replaces the summary in place when the key is open, otherwise inserts it where arrivalIndex()
// says. onChange runs in both cases, even for an identical summary.
void OpenSessions::add(const SessionSummary &summary) {
    if (auto at = indexOf(summary.key())) {
        mutate(
            sessions_, [&](std::vector<SessionSummary> &list) { list[*at] = summary; },
            &OpenSessions::sessionsChanged);
    } else {
        const std::size_t arrival = arrivalIndex(summary);
        mutate(
            sessions_,
            [&](std::vector<SessionSummary> &list) {
                list.insert(list.begin() + static_cast<std::ptrdiff_t>(arrival), summary);
            },
            &OpenSessions::sessionsChanged);
    }
    settle();
    changed();
}

// Updates an open session and ignores an unknown one. Only a changed pin can disturb the order, so
// only that leads to settle() and onChange; other differences are announced by sessionsChanged
// alone.
void OpenSessions::refresh(const SessionSummary &summary) {
    const auto at = indexOf(summary.key());
    if (!at || sessions_[*at] == summary)
        return;
    // Has to be read before the entry is overwritten below.
    const bool wasPinned = isPinned(sessions_[*at]);
    mutate(
        sessions_, [&](std::vector<SessionSummary> &list) { list[*at] = summary; },
        &OpenSessions::sessionsChanged);
    if (wasPinned != isPinned(summary)) {
        settle();
        changed();
    }
}

// Gives an open session a new key, carrying its waiting state and lost mark along. The map of
// shown windows is not touched here; show() updates it through `replacing`. Nothing happens when
// the keys are equal or the old one is not open.
void OpenSessions::replace(const SessionKey &oldKey, const SessionSummary &summary) {
    const SessionKey &newKey = summary.key();
    if (newKey == oldKey)
        return;
    const auto oldAt = indexOf(oldKey);
    if (!oldAt)
        return;

    if (awaitingServer_.contains(oldKey)) {
        mutate(
            awaitingServer_,
            [&](KeySet &keys) {
                keys.erase(oldKey);
                keys.insert(newKey);
            },
            &OpenSessions::awaitingServerChanged);
    }
    // Observers hear of the lost marks even when the old key had none.
    mutate(
        lostProcess_,
        [&](LostMarks &marks) {
            // The old key's mark wins over one the new key already had.
            if (auto node = marks.extract(oldKey)) {
                marks.insert_or_assign(newKey, node.mapped());
            }
        },
        &OpenSessions::lostProcessChanged);

    const auto newAt = indexOf(newKey);
    mutate(
        sessions_,
        [&](std::vector<SessionSummary> &list) {
            // The new key may already be open, and one entry has to go. If it stands earlier, as
            // in [new, x, old], the old entry is dropped and the earlier one stays as it was. In
            // [old, x, new] the summary takes the first place and the last entry is removed; both
            // end as [new, x].
            if (newAt && *newAt < *oldAt) {
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(*oldAt));
                return;
            }
            list[*oldAt] = summary;
            // Every other entry of the new key lies behind the old one's place.
            auto tail = list.begin() + static_cast<std::ptrdiff_t>(*oldAt) + 1;
            list.erase(
                std::remove_if(tail, list.end(),
                               [&](const SessionSummary &entry) { return entry.key() == newKey; }),
                list.end());
        },
        &OpenSessions::sessionsChanged);

    settle();
    // onReplace comes before onChange, so its receiver can carry the key over before it hears that
    // the list changed.
    if (onReplace)
        onReplace(oldKey, newKey);
    changed();
}

// Puts the session at the index its target had before the move. In [A, B, C, D], moving A to C
// gives [B, C, A, D], behind the target, while moving D to B gives [A, D, B, C], in front of it.
void OpenSessions::move(const SessionKey &key, const SessionKey &target) {
    if (key == target)
        return;
    const auto from = indexOf(key);
    if (!from)
        return;
    const auto to = indexOf(target);
    if (!to)
        return;
    // A move between the pinned block and the rest is refused, so the order needs no settle()
    // afterwards.
    if (isPinned(sessions_[*from]) != isPinned(sessions_[*to]))
        return;
    mutate(
        sessions_,
        [&](std::vector<SessionSummary> &list) {
            SessionSummary moving = list[*from];
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(*from));
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(*to), std::move(moving));
        },
        &OpenSessions::sessionsChanged);
    changed();
}

// Waiting states and lost marks are cleared even for keys that are not in the list; onChange runs
// only if an entry was really removed.
void OpenSessions::remove(const KeySet &keys) {
    if (sharesKey(keys, awaitingServer_)) {
        mutate(
            awaitingServer_,
            [&](KeySet &awaiting) {
                for (const SessionKey &key : keys)
                    awaiting.erase(key);
            },
            &OpenSessions::awaitingServerChanged);
    }
    clearProcessLost(keys);
    const bool listed =
        std::any_of(sessions_.begin(), sessions_.end(),
                    [&](const SessionSummary &s) { return keys.contains(s.key()); });
    if (!listed)
        return;
    mutate(
        sessions_,
        [&](std::vector<SessionSummary> &list) {
            std::erase_if(list, [&](const SessionSummary &s) { return keys.contains(s.key()); });
        },
        &OpenSessions::sessionsChanged);
    changed();
}

// Only open sessions can wait for a server. If none of the keys is open, the test below holds for
// the empty set and nothing is announced.
void OpenSessions::awaitServer(const KeySet &keys) {
    KeySet open;
    for (const SessionKey &key : keys) {
        if (indexOf(key))
            open.insert(key);
    }
    const bool allKnown = std::all_of(open.begin(), open.end(), [&](const SessionKey &key) {
        return awaitingServer_.contains(key);
    });
    if (allKnown)
        return;
    mutate(
        awaitingServer_, [&](KeySet &awaiting) { awaiting.insert(open.begin(), open.end()); },
        &OpenSessions::awaitingServerChanged);
}

// Ends the wait for the keys that pass the test and returns them. They are collected first because
// erasing from the set while looping over it would invalidate the iterator.
OpenSessions::KeySet OpenSessions::stopAwaiting(const KeyTest &test) {
    KeySet ended;
    for (const SessionKey &key : awaitingServer_) {
        if (test(key))
            ended.insert(key);
    }
    if (!ended.empty()) {
        mutate(
            awaitingServer_,
            [&](KeySet &awaiting) {
                for (const SessionKey &key : ended)
                    awaiting.erase(key);
            },
            &OpenSessions::awaitingServerChanged);
    }
    return ended;
}

// Marks only open sessions and skips a mark equal to the stored one, so repeating a call announces
// nothing.
void OpenSessions::markProcessLost(const LostMarks &marks) {
    for (const auto &[key, mark] : marks) {
        if (!indexOf(key))
            continue;
        if (auto stored = lostProcess_.find(key);
            stored != lostProcess_.end() && stored->second == mark)
            continue;
        mutate(
            lostProcess_, [&](LostMarks &lost) { lost.insert_or_assign(key, mark); },
            &OpenSessions::lostProcessChanged);
    }
}

void OpenSessions::clearProcessLost(const KeySet &keys) {
    const bool marked = std::any_of(lostProcess_.begin(), lostProcess_.end(),
                                    [&](const auto &entry) { return keys.contains(entry.first); });
    if (!marked)
        return;
    mutate(
        lostProcess_,
        [&](LostMarks &lost) {
            std::erase_if(lost, [&](const auto &entry) { return keys.contains(entry.first); });
        },
        &OpenSessions::lostProcessChanged);
}

void OpenSessions::show(const std::optional<SessionKey> &session,
                        const std::optional<SessionKey> &replacing, const WindowID &window) {
    // The old entry is erased before the new one is written; in the other order, a call naming the
    // same session twice would lose it.
    if (replacing) {
        // Another window may have shown the replaced session since; its entry is its own.
        if (auto found = shownIn_.find(*replacing);
            found != shownIn_.end() && found->second == window) {
            mutate(
                shownIn_, [&](ShownIn &shown) { shown.erase(*replacing); },
                &OpenSessions::shownInChanged);
        }
    }
    if (session) {
        // A session has one window at most: showing it here takes it over from another window.
        mutate(
            shownIn_, [&](ShownIn &shown) { shown.insert_or_assign(*session, window); },
            &OpenSessions::shownInChanged);
    }
}

void OpenSessions::windowClosed(const WindowID &window) {
    ShownIn kept;
    for (const auto &[key, shownBy] : shownIn_) {
        if (!(shownBy == window))
            kept.emplace(key, shownBy);
    }
    assign(shownIn_, std::move(kept), &OpenSessions::shownInChanged);
    unseenWindows.erase(window);
}

// Finds the first match by a linear search. The index holds only until the list is next changed.
std::optional<std::size_t> OpenSessions::indexOf(const SessionKey &key) const {
    for (std::size_t i = 0; i < sessions_.size(); ++i) {
        if (sessions_[i].key() == key)
            return i;
    }
    return std::nullopt;
}

// Finds the place behind the last unpinned session of the same project: with P pinned, an arriving
// A2 gets index 2 in [P, A1, B1]. Pinned arrivals go to the end, from where settle() moves them
// behind the other pinned ones. Pinned entries are passed over, since inserting behind one could
// split the pinned block.
std::size_t OpenSessions::arrivalIndex(const SessionSummary &summary) const {
    if (isPinned(summary))
        return sessions_.size();
    for (std::size_t i = sessions_.size(); i-- > 0;) {
        const SessionSummary &entry = sessions_[i];
        if (isPinned(entry))
            continue;
        if (sameProject(summary.project(), entry.project()))
            return i + 1;
    }
    return sessions_.size();
}

// Sessions without a project match nothing, and equal folders on different machines stay apart.
bool OpenSessions::sameProject(const std::optional<ProjectRef> &arriving,
                               const std::optional<ProjectRef> &open) {
    if (!arriving || !open)
        return false;
    if (arriving->machine != open->machine)
        return false;
    const std::string a = groupingFolderKey(*arriving);
    const std::string b = groupingFolderKey(*open);
    if (a == b)
        return true;
    // A plain folder inside an open repository joins it; the reverse does not hold.
    if (arriving->repositoryRoot || !open->repositoryRoot)
        return false;
    // The slash keeps siblings out: with the open repository at "/r/app", "/r/app/docs" joins it
    // but "/r/app2" does not.
    const std::string prefix = b.ends_with('/') ? b : b + "/";
    return a.starts_with(prefix);
}

// Moves the pinned entries to the front and keeps the order within both groups, so [U1, P1, U2,
// P2] becomes [P1, P2, U1, U2]. If all pinned entries already lead, nothing is assigned.
void OpenSessions::settle() {
    const std::size_t pinned = std::count_if(sessions_.begin(), sessions_.end(), &isPinned);
    if (pinned == leadingPinned())
        return;
    std::vector<SessionSummary> ordered = sessions_;
    std::stable_partition(ordered.begin(), ordered.end(), &isPinned);
    assignAlways(sessions_, std::move(ordered), &OpenSessions::sessionsChanged);
}

void OpenSessions::changed() {
    if (onChange)
        onChange();
}

} // namespace corvane::ui
