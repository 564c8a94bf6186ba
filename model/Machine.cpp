/*
 * Builds a machine record whose id comes from hashing the reported identity.
 */
#include "model/Machine.h"

namespace corvane {

// id_ is declared before identity_, so the hash reads the identity before it is moved from.
Machine::Machine(std::string identity, std::string name, std::string destination, std::string icon,
                 bool autoConnect, std::map<ProviderID, std::string> executables, Date addedAt)
    : name(std::move(name)), destination(std::move(destination)), icon(std::move(icon)),
      autoConnect(autoConnect), executables(std::move(executables)),
      id_(MachineID::fromIdentity(identity)), identity_(std::move(identity)), addedAt_(addedAt) {}

} // namespace corvane
