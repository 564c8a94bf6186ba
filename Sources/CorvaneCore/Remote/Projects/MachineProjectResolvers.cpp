/*
 * Keeps one shared resolver per remote computer in a map, with each access under a single mutex.
 */
#include "CorvaneCore/Remote/Projects/MachineProjectResolvers.h"

namespace corvane::core {

void MachineProjectResolvers::set(std::shared_ptr<MachineProjectResolving> resolver,
                                  const MachineID &machine) {
    std::lock_guard guard(lock_);
    resolvers_.insert_or_assign(machine, std::move(resolver));
}

void MachineProjectResolvers::remove(const MachineID &machine) {
    std::lock_guard guard(lock_);
    resolvers_.erase(machine);
}

std::shared_ptr<MachineProjectResolving>
MachineProjectResolvers::resolver(const MachineID &machine) const {
    std::lock_guard guard(lock_);
    auto found = resolvers_.find(machine);
    // The caller becomes a co-owner, so the resolver stays alive even if `remove` or `set` drops
    // it here meanwhile.
    return found == resolvers_.end() ? nullptr : found->second;
}

} // namespace corvane::core
