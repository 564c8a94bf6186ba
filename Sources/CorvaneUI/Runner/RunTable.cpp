/*
 * Keeps the runs in one vector and finds them by session key, by execution, or by the listed
 * session whose conversation they carry. Edits such as insert and update finish with told(), which
 * drops the lazily built key index and emits changed(). Activities take another route: they are
 * written in place and announced through a signal per execution. Pointers from find point into the
 * vector, so they must not be kept across an insertion or removal.
 */
#include "CorvaneUI/Runner/RunTable.h"

#include <algorithm>

namespace corvane::ui {

namespace {

// The newest of the runs by launch; the first met among those launched at the same instant.
std::optional<SessionKey> newest(const std::vector<const RunTable::Running *> &runs) {
    const RunTable::Running *best = nullptr;
    for (const auto *run : runs)
        if (!best || run->execution.launchedAt() > best->execution.launchedAt())
            best = run;
    if (!best)
        return std::nullopt;
    return best->session;
}

bool writes(const RunTable::Running &run, const SessionSummary &summary) {
    return std::any_of(run.writing.begin(), run.writing.end(),
                       [&](const core::LiveConversation &c) { return c.isWriting(summary); });
}

// The run belongs to the listed session: it writes some segment of its conversation, or both
// carry the same conversation on the same computer.
bool belongs(const RunTable::Running &run, const SessionSummary &summary) {
    if (std::any_of(run.writing.begin(), run.writing.end(),
                    [&](const core::LiveConversation &c) { return c.matches(summary); }))
        return true;
    // Both IDs must be present, so a run and a listing that both lack one do not match here; the
    // machine test keeps the same ID on two computers apart.
    return run.conversationID && summary.conversationID() &&
           *run.conversationID == *summary.conversationID() &&
           run.session.machine() == summary.key().machine();
}

// Of the runs that are live (or not), the newest that writes the listed session, else the
// newest that belongs to it.
std::optional<SessionKey> newestFor(const std::vector<RunTable::Running> &runs,
                                    const SessionSummary &summary, bool live) {
    std::vector<const RunTable::Running *> writers, members;
    for (const auto &run : runs) {
        if (run.isLive() != live)
            continue;
        if (writes(run, summary))
            writers.push_back(&run);
        if (belongs(run, summary))
            members.push_back(&run);
    }
    // A writer wins over a mere member even when launched earlier: a writer launched at 3 beats a
    // member launched at 8. With neither, newest gets an empty list and gives no key.
    if (!writers.empty())
        return newest(writers);
    return newest(members);
}

} // namespace

RunTable::RunTable(QObject *parent) : ObservableObject(parent) {}

RunTable::~RunTable() = default;

// --- Finding ---

const RunTable::Running *RunTable::find(const SessionKey &key) const {
    const std::vector<Running> &table = runs();
    if (!indexValid_) {
        index_.clear();
        // try_emplace keeps the first position for a repeated key, the same run the linear scan
        // below would return.
        for (std::size_t i = 0; i < table.size(); ++i)
            index_.try_emplace(table[i].session, i);
        indexValid_ = true;
    }
    const auto found = index_.find(key);
    if (found == index_.end())
        return nullptr;
    if (found->second < table.size() && table[found->second].session == key)
        return &table[found->second];
    for (const auto &run : table)
        if (run.session == key)
            return &run;
    return nullptr;
}

const RunTable::Running *RunTable::find(const ExecutionID &execution) const {
    for (const auto &run : runs())
        if (run.id() == execution)
            return &run;
    return nullptr;
}

bool RunTable::isLive(const SessionKey &key) const {
    const auto *run = find(key);
    return run && run->isLive();
}

std::vector<RunTable::Running> RunTable::liveSessions() const {
    std::vector<Running> live;
    for (const auto &run : runs())
        if (run.isLive())
            live.push_back(run);
    std::stable_sort(live.begin(), live.end(), [](const Running &a, const Running &b) {
        return a.execution.launchedAt() < b.execution.launchedAt();
    });
    return live;
}

std::optional<SessionKey> RunTable::runningKey(const SessionSummary &summary) const {
    if (isLive(summary.key()))
        return summary.key();
    return newestFor(runs(), summary, true);
}

std::optional<SessionKey> RunTable::heldKey(const SessionSummary &summary) const {
    if (auto key = runningKey(summary))
        return key;
    // No live run fits, so a run found under this key has ended; it still comes before ended runs
    // related only by conversation.
    if (find(summary.key()))
        return summary.key();
    return newestFor(runs(), summary, false);
}

// Unlike runningKey, this does not fall back to runs that merely belong to the session: with no
// live run under its own key and no live writer, there is no key.
std::optional<SessionKey> RunTable::writerKey(const SessionSummary &summary) const {
    if (isLive(summary.key()))
        return summary.key();
    std::vector<const Running *> writers;
    for (const auto &run : runs())
        if (run.isLive() && writes(run, summary))
            writers.push_back(&run);
    return newest(writers);
}

// --- Editing ---

RunTable::Running RunTable::insert(Running run, const SessionKey &key) {
    // An end that keepEarlyEnd noted before the run was in the table replaces the execution passed
    // in, so that the end is not lost.
    if (auto ended = earlyEnds_.claim(run.id()))
        run.execution = std::move(*ended);
    run.session = key;
    if (auto *existing = editable(key))
        *existing = run;
    else
        runs_.push_back(run);
    told();
    return run;
}

bool RunTable::update(const SessionKey &key, const Edit &edit) {
    auto *run = editable(key);
    if (!run)
        return false;
    edit(*run);
    // Sent even if the edit altered nothing, so callers that want no needless signal compare
    // first. With no such run, edit is not called and nothing is sent.
    told();
    return true;
}

bool RunTable::update(const ExecutionID &execution, const Edit &edit) {
    auto *run = editable(execution);
    if (!run)
        return false;
    edit(*run);
    told();
    return true;
}

void RunTable::updateEach(const EditEach &edit) {
    bool any = false;
    // The edit call stands left of the flag so that it happens for each run; the other way round,
    // the first true would skip all later edits.
    for (auto &run : runs_)
        any = edit(run) || any;
    if (any)
        told();
}

void RunTable::remove(const SessionKey &key) {
    if (std::erase_if(runs_, [&](const Running &run) { return run.session == key; }) > 0)
        told();
}

void RunTable::keepEarlyEnd(const Execution &ended) {
    earlyEnds_.note(ended);
}

// --- Activity ---

const std::optional<ReportedActivity> &RunTable::activityOf(const Running &run) const {
    // The signal is made at the first reading, so a run whose activity nobody has read has none,
    // and fileActivities then has nothing to notify for it.
    auto &signal = activitySignals_[run.id()];
    if (!signal)
        signal = std::make_unique<RunActivitySignal>();
    signal->observe();
    return run.activity;
}

void RunTable::fileActivities(
    const std::vector<std::pair<ExecutionID, std::optional<ReportedActivity>>> &filed) {
    std::vector<ExecutionID> changedRuns;
    // Edited in place without `changed`: readers of an activity hear of its change through that
    // run's own signal.
    for (const auto &[id, activity] : filed) {
        auto *run = editable(id);
        if (run && run->activity != activity) {
            run->activity = activity;
            changedRuns.push_back(id);
        }
    }
    std::erase_if(activitySignals_, [this](const auto &entry) { return !find(entry.first); });
    // Notified only after all the activities are written, so a listener that reads another run
    // sees its new value. Each signal is looked up afresh, since a listener calling activityOf may
    // add entries to the map.
    for (const ExecutionID &id : changedRuns)
        if (auto found = activitySignals_.find(id); found != activitySignals_.end())
            found->second->notify();
}

// --- Private ---

RunTable::Running *RunTable::editable(const SessionKey &key) {
    for (auto &run : runs_)
        if (run.session == key)
            return &run;
    return nullptr;
}

RunTable::Running *RunTable::editable(const ExecutionID &execution) {
    for (auto &run : runs_)
        if (run.id() == execution)
            return &run;
    return nullptr;
}

// The index goes before anyone hears of the change, since an edit may move a run's session.
void RunTable::told() {
    indexValid_ = false;
    Q_EMIT changed();
}

} // namespace corvane::ui
