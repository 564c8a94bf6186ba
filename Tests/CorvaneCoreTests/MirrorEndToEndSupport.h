#pragma once

#include "CorvaneCore/System/SystemCommandRunner.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

// What the tests of mirrors over a real ssh server share.
namespace corvane::core::testing {

// Commands on this computer, with a short wait for a command's first output.
inline std::shared_ptr<CommandRunning> localRunner() {
    return std::make_shared<SystemCommandRunner>(std::chrono::milliseconds(200));
}

inline void writeFile(const std::filesystem::path &file, const std::string &text,
                      bool append = false) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | (append ? std::ios::app : std::ios::trunc)) << text;
}

inline std::string contents(const std::filesystem::path &file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

} // namespace corvane::core::testing
