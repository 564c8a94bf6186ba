#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What several of the process manager's files share.
namespace corvane::core::processmanager {

// The most output read back from a short script on another computer.
inline constexpr std::int64_t shortOutputLimit = 4096;

// "NAME=value" for each variable, in name order.
inline std::vector<std::string> environmentList(const std::map<std::string, std::string> &variables) {
    std::vector<std::string> list;
    list.reserve(variables.size());
    for (const auto &[name, value] : variables)
        list.push_back(name + "=" + value);
    return list;
}

} // namespace corvane::core::processmanager
