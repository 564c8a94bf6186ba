#pragma once

#include "model/MachineID.h"
#include "model/ProjectKey.h"
#include "model/ProviderID.h"
#include "model/RawValueEnum.h"

#include <optional>
#include <set>

namespace corvane {

// The computer a session list is limited to: this computer or one remote computer.
class MachineScope {
public:
    static MachineScope thisMac() { return MachineScope(std::nullopt); }
    static MachineScope machine(MachineID id) { return MachineScope(std::move(id)); }

    // The remote computer; absent for this computer.
    const std::optional<MachineID> &machine() const { return machine_; }

    bool operator==(const MachineScope &) const = default;

private:
    explicit MachineScope(std::optional<MachineID> machine) : machine_(std::move(machine)) {}
    std::optional<MachineID> machine_;
};

// The question a session list asks the session store: which rows, in which order, how many.
// Every value is stored as given; the store decides what contradictory settings mean.
struct SessionFilter {
    enum class Sort { lastActivity, lastOpened, created, name };

    // An empty set, like the set of every provider, puts no limit on the provider.
    std::set<ProviderID> providers;
    std::optional<ProjectKey> project;
    // Absent lists every computer.
    std::optional<MachineScope> machine;
    bool includeUnlisted;
    bool userProjectMembers;
    bool showArchived;
    bool archivedOnly;
    bool pinnedOnly;
    Sort sort;
    bool pinnedFirst;
    // Absent returns every row.
    std::optional<int> limit;

    SessionFilter(std::set<ProviderID> providers, std::optional<ProjectKey> project,
                  std::optional<MachineScope> machine, bool includeUnlisted,
                  bool userProjectMembers, bool showArchived, bool archivedOnly, bool pinnedOnly,
                  Sort sort, bool pinnedFirst, std::optional<int> limit)
        : providers(std::move(providers)), project(std::move(project)), machine(std::move(machine)),
          includeUnlisted(includeUnlisted), userProjectMembers(userProjectMembers),
          showArchived(showArchived), archivedOnly(archivedOnly), pinnedOnly(pinnedOnly),
          sort(sort), pinnedFirst(pinnedFirst), limit(limit) {}

    bool operator==(const SessionFilter &) const = default;
};

template <> struct RawValues<SessionFilter::Sort> {
    using Sort = SessionFilter::Sort;
    static constexpr std::string_view typeName = "Sort";
    static constexpr std::array table{
        std::pair{Sort::lastActivity, "lastActivity"},
        std::pair{Sort::lastOpened, "lastOpened"},
        std::pair{Sort::created, "created"},
        std::pair{Sort::name, "name"},
    };
};

} // namespace corvane

template <> struct std::hash<corvane::MachineScope> {
    std::size_t operator()(const corvane::MachineScope &scope) const noexcept;
};

template <> struct std::hash<corvane::SessionFilter> {
    std::size_t operator()(const corvane::SessionFilter &filter) const noexcept;
};
