#pragma once

#include "model/JsonFwd.h"
#include "model/MachineID.h"

#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace corvane {

// A path on this computer (machine absent) or on a remote machine. Paths are equal when they
// are canonically equivalent text.
struct FileLocation {
    std::optional<MachineID> machine;
    std::string path;

    bool isLocal() const { return !machine.has_value(); }

    bool operator==(const FileLocation &other) const;

    Json toJson() const;
    static FileLocation fromJson(const Json &value);
};

// The identity under which the editor keeps one file open. Callers fill the path with the
// file's resolved path, so that two ways of naming one file give one key.
struct FileKey {
    std::optional<MachineID> machine;
    std::string path;

    FileLocation location() const { return {machine, path}; }

    bool operator==(const FileKey &other) const;
    // Keys on this computer come first, then keys on machines by machine text; within one
    // computer, keys order by path.
    std::weak_ordering operator<=>(const FileKey &other) const;

    Json toJson() const;
    static FileKey fromJson(const Json &value);
};

} // namespace corvane

template <> struct std::hash<corvane::FileLocation> {
    std::size_t operator()(const corvane::FileLocation &location) const noexcept;
};
template <> struct std::hash<corvane::FileKey> {
    std::size_t operator()(const corvane::FileKey &key) const noexcept;
};
