#pragma once

#include "model/Bytes.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// Waits for the line that starts a long-running script's answer in output that arrives in
// slices; whatever the login shell printed before it is dropped. Keeps no more than a mark's
// length while waiting, so noise before the mark cannot grow without bound.
class StartMarkScanner {
public:
    explicit StartMarkScanner(std::string startMark);

    // The bytes of this slice that follow the mark line; nothing until the mark was seen.
    Bytes feed(const Bytes &slice);
    bool hasStarted() const { return hasStarted_; }

private:
    std::string markLine_;
    bool hasStarted_ = false;
    Bytes waiting_;
};

// The unread bytes of an answer, handed out as whole lines or runs of bytes.
class AnswerLineBuffer {
public:
    void append(const Bytes &bytes);
    // The next line without its line feed, as the raw bytes sent; nothing until it is whole.
    std::optional<std::string> takeLine();
    // Up to `most` of the next bytes.
    Bytes takeBytes(std::size_t most);
    std::size_t unread() const { return bytes_.size() - read_; }

private:
    void compact();

    Bytes bytes_;
    std::size_t read_ = 0;
};

// The fields of a record line, split at every tab.
std::vector<std::string> tabFields(std::string_view line);

} // namespace corvane::core
