#include "CorvaneCore/Remote/Hosting/MachineDirectory.h"

namespace corvane::core {

std::function<std::string()> MachineDirectory::naming(std::weak_ptr<MachineDirectory> directory,
                                                      MachineID machine) {
    return [directory = std::move(directory), machine = std::move(machine)] {
        if (const auto held = directory.lock())
            if (auto name = held->displayName(machine))
                return *name;
        return std::string("the computer");
    };
}

} // namespace corvane::core
