/*
 * Gives locations and keys one notion of identity: the same computer and canonically equivalent
 * path text. Equality, hashing and JSON of both types go through the shared helpers at the top, so
 * a change there reaches both. The ordering exists for keys alone and rests on the same canonical
 * view of the path.
 */
#include "model/FileLocation.h"

#include "model/Hashing.h"
#include "model/Json.h"
#include "model/Unicode.h"

namespace corvane {

namespace {

bool sameMachineAndPath(const std::optional<MachineID> &machineA, const std::string &pathA,
                        const std::optional<MachineID> &machineB, const std::string &pathB) {
    return machineA == machineB && unicode::canonicallyEqual(pathA, pathB);
}

std::size_t hashMachineAndPath(const std::optional<MachineID> &machine, const std::string &path) {
    std::size_t seed = 0;
    hashCombine(seed, machine);
    // Has to follow canonicallyEqual: a path with é as one code point equals the path with e plus
    // a combining accent, so a hash of the raw bytes would split equal keys.
    hashCombine(seed, unicode::canonicalHash(path));
    return seed;
}

Json machineAndPathToJson(const std::optional<MachineID> &machine, const std::string &path) {
    Json object = Json::object();
    // The key is left out for this computer, and machineFromJson turns its absence back into no
    // machine.
    if (machine)
        object["machine"] = machine->toJson();
    object["path"] = path;
    return object;
}

std::optional<MachineID> machineFromJson(const Json &object) {
    if (const Json *machine = json::optional(object, "machine")) {
        return MachineID::fromJson(*machine);
    }
    return std::nullopt;
}

} // namespace

bool FileLocation::operator==(const FileLocation &other) const {
    return sameMachineAndPath(machine, path, other.machine, other.path);
}

Json FileLocation::toJson() const {
    return machineAndPathToJson(machine, path);
}

FileLocation FileLocation::fromJson(const Json &value) {
    auto machine = machineFromJson(value);
    return {std::move(machine), json::requireString(value, "path")};
}

bool FileKey::operator==(const FileKey &other) const {
    return sameMachineAndPath(machine, path, other.machine, other.path);
}

// Weak rather than strong, because two keys can be equivalent while their path bytes differ.
std::weak_ordering FileKey::operator<=>(const FileKey &other) const {
    if (machine.has_value() != other.machine.has_value()) {
        return machine.has_value() ? std::weak_ordering::greater : std::weak_ordering::less;
    }
    // Past the check above, both keys have a machine or neither has, so testing one side is enough
    // before reading both.
    if (machine && *machine != *other.machine) {
        return machine->rawValue() <=> other.machine->rawValue();
    }
    return unicode::canonicalCompare(path, other.path) <=> 0;
}

Json FileKey::toJson() const {
    return machineAndPathToJson(machine, path);
}

FileKey FileKey::fromJson(const Json &value) {
    auto machine = machineFromJson(value);
    return {std::move(machine), json::requireString(value, "path")};
}

} // namespace corvane

std::size_t
std::hash<corvane::FileLocation>::operator()(const corvane::FileLocation &location) const noexcept {
    return corvane::hashMachineAndPath(location.machine, location.path);
}

std::size_t std::hash<corvane::FileKey>::operator()(const corvane::FileKey &key) const noexcept {
    return corvane::hashMachineAndPath(key.machine, key.path);
}
