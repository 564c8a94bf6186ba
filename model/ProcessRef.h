/*
 * Pairs a process id with an optional machine, where an absent machine stands for this computer.
 * The three factories all end in the private constructor, and no method changes the pair
 * afterwards. Equality and the hash below both use the two fields, so pid 812 here and pid 812 on
 * a remote machine are different keys in a set or map.
 */
#pragma once

#include "model/MachineID.h"

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

// One process by its process id, on this computer or on a remote one.
class ProcessRef {
public:
    static ProcessRef local(std::int32_t pid) { return ProcessRef(std::nullopt, pid); }
    static ProcessRef remote(MachineID machine, std::int32_t pid) {
        return ProcessRef(std::move(machine), pid);
    }
    // `remote` when a machine is given, else `local`.
    static ProcessRef make(std::optional<MachineID> machine, std::int32_t pid) {
        return ProcessRef(std::move(machine), pid);
    }

    bool isLocal() const { return !machine_.has_value(); }
    std::optional<std::int32_t> localPID() const {
        return isLocal() ? std::optional<std::int32_t>(pid_) : std::nullopt;
    }
    const std::optional<MachineID> &machine() const { return machine_; }
    std::int32_t number() const { return pid_; }
    // "812", or "812@ba7816bf8f01" on a remote computer.
    std::string description() const {
        std::string text = std::to_string(pid_);
        if (machine_)
            text += "@" + machine_->rawValue();
        return text;
    }

    bool operator==(const ProcessRef &) const = default;

private:
    ProcessRef(std::optional<MachineID> machine, std::int32_t pid)
        : machine_(std::move(machine)), pid_(pid) {}
    std::optional<MachineID> machine_;
    std::int32_t pid_;
};

} // namespace corvane

template <> struct std::hash<corvane::ProcessRef> {
    std::size_t operator()(const corvane::ProcessRef &process) const noexcept {
        std::size_t seed = std::hash<std::int32_t>{}(process.number());
        // A local process hashes by its number alone; a remote one mixes in its machine, so that
        // equal numbers on different machines tend to spread out.
        if (process.machine())
            seed ^= std::hash<corvane::MachineID>{}(*process.machine()) << 1;
        return seed;
    }
};
