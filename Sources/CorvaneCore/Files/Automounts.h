#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// The automount points of this computer (autofs mounts, systemd's automounts among them), and a
// link resolution that never touches anything under one, so that looking at a typed path
// cannot wake a network mount.
struct Automounts {
    Automounts() = delete;

    // Read once from /proc/self/mountinfo on first use, sorted.
    static const std::vector<std::string> &points();
    // The autofs mount points a mountinfo text lists, sorted, each once.
    static std::vector<std::string> pointsFromMountInfo(std::string_view mountInfo);

    static bool isAutomounted(std::string_view path);
    static bool isAutomounted(std::string_view path, const std::vector<std::string> &points);
    // Links resolved component by component with lstat alone; absent for a relative path, a
    // missing component, links nested too deep, or anything under an automount point.
    static std::optional<std::string> resolved(const std::string &path);
    static std::optional<std::string> resolved(const std::string &path,
                                               const std::vector<std::string> &points);
};

} // namespace corvane::core
