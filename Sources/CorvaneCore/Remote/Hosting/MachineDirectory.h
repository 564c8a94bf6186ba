#pragma once

#include "model/MachineID.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvane::core {

class ProjectFileSystem;

// What hosting asks of the remote machines service about the machines it keeps. Any thread.
class MachineDirectory {
public:
    virtual ~MachineDirectory() = default;

    // The name of the machine's stored record; absent for a machine the service does not keep.
    virtual std::optional<std::string> displayName(const MachineID &machine) = 0;
    // Whether the machine's state is unreachable (false for one it does not keep).
    virtual bool isUnreachable(const MachineID &machine) = 0;

    // The machine's name as the directory holds it when asked, for the words of work done
    // there; "the computer" once the directory is gone or keeps no such machine.
    static std::function<std::string()> naming(std::weak_ptr<MachineDirectory> directory,
                                               MachineID machine);
};

} // namespace corvane::core
