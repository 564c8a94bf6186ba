#pragma once

#include "model/Date.h"
#include "model/MachineID.h"
#include "model/ProviderID.h"

#include <map>
#include <string>

namespace corvane {

// One remote computer the user added. Its id is always derived from the identity it reported.
class Machine {
public:
    Machine(std::string identity, std::string name, std::string destination, std::string icon,
            bool autoConnect, std::map<ProviderID, std::string> executables, Date addedAt);

    const MachineID &id() const { return id_; }
    const std::string &identity() const { return identity_; }
    const Date &addedAt() const { return addedAt_; }

    // The fields the user can change in place.
    std::string name;
    std::string destination;
    std::string icon;
    bool autoConnect;
    // Per agent kind, the program path the user set on that computer.
    std::map<ProviderID, std::string> executables;

    bool operator==(const Machine &) const = default;

private:
    MachineID id_;
    std::string identity_;
    Date addedAt_;
};

} // namespace corvane
