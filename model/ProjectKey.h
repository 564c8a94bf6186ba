#pragma once

#include "model/JsonFwd.h"
#include "model/MachineID.h"
#include "model/Unicode.h"

#include <compare>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// The identity of a folder on a machine. Its key text is "<machine>:<path>" for a remote
// computer and the bare path for this computer; rows, folder rules, theme choices and the
// database all key folders by that text, so equality, hashing and order use only it.
class ProjectKey {
public:
    // The folder on the given machine, its path brought to that machine's canonical form.
    ProjectKey(std::optional<MachineID> machine, const std::filesystem::path &url);

    // Stores the path as given: for texts that are already canonical (or must stay verbatim).
    static ProjectKey withCanonicalPath(std::optional<MachineID> machine, std::string path);

    // The folder on this computer.
    static ProjectKey local(const std::filesystem::path &url);

    // Parses a key text without canonicalising its path. A text beginning with "/" is a path on
    // this computer; otherwise it must be a machine id, ":" and a path beginning with "/".
    static std::optional<ProjectKey> fromRawValue(std::string_view text);

    const std::optional<MachineID> &machine() const { return machine_; }
    const std::string &path() const { return path_; }

    std::string rawValue() const;
    std::string description() const { return rawValue(); }

    // The folder as a path marked as a directory (a trailing "/").
    std::filesystem::path url() const;
    bool isLocal() const { return !machine_.has_value(); }

    // The canonical path on this computer: "." and repeated separators dropped, ".." resolved
    // against the segment before it, no trailing "/" except for the root. Purely lexical, so the
    // database function gives the same text as the application for the same folder. A relative
    // path is taken from the root, as a key path must begin with "/" to parse back.
    static std::string canonical(const std::filesystem::path &url);

    // The canonical path on another computer, purely textual: nothing there can be consulted.
    static std::string canonicalOnAnotherMachine(const std::filesystem::path &url);

    // The canonical form that matches the machine (absent: this computer).
    static std::string canonicalFor(const std::optional<MachineID> &machine,
                                    const std::filesystem::path &url);

    // The rule behind the database function corvane_project_key: parse a key text and bring
    // its path to the canonical form of its machine. Nothing for a text that does not parse.
    static std::optional<std::string> canonicalKeyText(std::string_view text);
    // The same for a blob argument, which must hold valid UTF-8.
    static std::optional<std::string> canonicalKeyTextOfBlob(std::string_view bytes);

    // Sets and maps of folder keys compare keys all the time: these read the key text in place
    // (spelled out in a buffer on the stack for a remote folder) rather than copy it.
    bool operator==(const ProjectKey &other) const;
    std::weak_ordering operator<=>(const ProjectKey &other) const;
    std::size_t hash() const;

    Json toJson() const;
    // A string that does not parse fails as corrupted data.
    static ProjectKey fromJson(const Json &value);

private:
    // Calls `use` with the key text, without copying it where it fits on the stack.
    template <class Use> decltype(auto) withRawValue(Use &&use) const;

    ProjectKey(std::optional<MachineID> machine, std::string path, int)
        : machine_(std::move(machine)), path_(std::move(path)) {}

    std::optional<MachineID> machine_;
    std::string path_;
};

} // namespace corvane

template <> struct std::hash<corvane::ProjectKey> {
    std::size_t operator()(const corvane::ProjectKey &key) const noexcept { return key.hash(); }
};
