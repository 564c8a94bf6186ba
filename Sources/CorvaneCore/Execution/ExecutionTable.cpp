/*
 * Each method holds the one mutex for its whole access to the map and hands back copies or
 * moved-out entries, never references into it. An entry copied by `find` shares its pointees with
 * the stored one, while its plain fields may be outdated once the lock is released.
 */
#include "CorvaneCore/Execution/ExecutionTable.h"

namespace corvane::core {

std::optional<ExecutionTable::Entry> ExecutionTable::find(const ExecutionID &id) const {
    std::lock_guard guard(lock_);
    const auto found = entries_.find(id);
    if (found == entries_.end())
        return std::nullopt;
    return found->second;
}

bool ExecutionTable::contains(const ExecutionID &id) const {
    std::lock_guard guard(lock_);
    return entries_.contains(id);
}

std::optional<ExecutionTable::Entry> ExecutionTable::erase(const ExecutionID &id) {
    std::lock_guard guard(lock_);
    const auto found = entries_.find(id);
    if (found == entries_.end())
        return std::nullopt;
    std::optional<Entry> removed = std::move(found->second);
    entries_.erase(found);
    return removed;
}

void ExecutionTable::insert(Entry entry) {
    // Copied out first, since the entry that carries the key is moved from below.
    const ExecutionID id = entry.execution.id();
    std::lock_guard guard(lock_);
    entries_.insert_or_assign(id, std::move(entry));
}

ExecutionTable::Entries ExecutionTable::takeAll() {
    Entries taken;
    std::lock_guard guard(lock_);
    // `taken` starts empty, so the swap empties the table without copying an entry.
    taken.swap(entries_);
    return taken;
}

std::vector<Execution>
ExecutionTable::executions(const std::function<bool(const Execution &)> &keep) const {
    std::vector<Execution> result;
    std::lock_guard guard(lock_);
    for (const auto &[id, entry] : entries_) {
        // `keep` runs with the non-recursive mutex held, so it must not call back into this table.
        if (keep(entry.execution))
            result.push_back(entry.execution);
    }
    return result;
}

std::vector<ExecutionID> ExecutionTable::ids(const std::function<bool(const Entry &)> &keep) const {
    std::vector<ExecutionID> result;
    std::lock_guard guard(lock_);
    for (const auto &[id, entry] : entries_) {
        if (keep(entry))
            result.push_back(id);
    }
    return result;
}

} // namespace corvane::core
