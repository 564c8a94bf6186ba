#pragma once

#include "model/Bytes.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

// Bytes and texts back and forth, for what tests write and read.
namespace corvane::testing {

inline Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

inline std::string text(const Bytes &bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A file's whole contents; empty when it cannot be read.
inline std::string fileText(const std::filesystem::path &file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

} // namespace corvane::testing
