#pragma once

#include "model/MachineID.h"
#include "model/ProjectRef.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane::core {

// How the indexer asks a remote computer which projects its folders belong to.
class MachineProjectResolving {
public:
    // Later answers, by folder key, for the folders whose project changed.
    using Answered = std::function<void(std::map<std::string, ProjectRef>)>;

    virtual ~MachineProjectResolving() = default;

    // Answers at once, by folder key, what is known already; what must be asked on the computer
    // arrives later through `answered`, which replaces any callback given before. It may be
    // called on any thread.
    virtual std::map<std::string, ProjectRef>
    projects(const std::vector<std::filesystem::path> &folders, Answered answered) = 0;
};

// The project resolver of each remote computer, shared by the indexer and the service that
// makes the resolvers. Safe to use from any thread.
class MachineProjectResolvers {
public:
    // Replaces the resolver stored for the computer before.
    void set(std::shared_ptr<MachineProjectResolving> resolver, const MachineID &machine);
    void remove(const MachineID &machine);
    std::shared_ptr<MachineProjectResolving> resolver(const MachineID &machine) const;

private:
    mutable std::mutex lock_;
    std::unordered_map<MachineID, std::shared_ptr<MachineProjectResolving>> resolvers_;
};

} // namespace corvane::core
