/*
 * Cuts an answer that arrives in slices into usable pieces. `StartMarkScanner` drops everything up
 * to the mark line, `AnswerLineBuffer` hands out lines or byte runs from what it is given, and
 * `tabFields` splits a line.
 */
#include "CorvaneCore/Remote/Scripts/AnswerFraming.h"

#include <algorithm>

namespace corvane::core {

StartMarkScanner::StartMarkScanner(std::string startMark)
    : markLine_(std::move(startMark) + "\n") {}

Bytes StartMarkScanner::feed(const Bytes &slice) {
    if (hasStarted_) {
        return slice;
    }
    waiting_.insert(waiting_.end(), slice.begin(), slice.end());
    // With the mark "GO", the slice "xxG" leaves "xG" waiting; "O\nab" then completes the mark
    // line and "ab" is returned. Noise in front of the mark on the same line does not hide it.
    const auto found =
        std::search(waiting_.begin(), waiting_.end(), markLine_.begin(), markLine_.end());
    if (found == waiting_.end()) {
        // A mark split between slices needs at most its length less one byte kept.
        if (waiting_.size() >= markLine_.size()) {
            waiting_.erase(waiting_.begin(),
                           waiting_.end() - static_cast<std::ptrdiff_t>(markLine_.size() - 1));
        }
        return {};
    }
    hasStarted_ = true;
    Bytes rest(found + static_cast<std::ptrdiff_t>(markLine_.size()), waiting_.end());
    waiting_.clear();
    waiting_.shrink_to_fit();
    return rest;
}

void AnswerLineBuffer::append(const Bytes &bytes) {
    // Taking only moves `read_`; the bytes already read are erased here, once per append.
    compact();
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

std::optional<std::string> AnswerLineBuffer::takeLine() {
    const auto from = bytes_.begin() + static_cast<std::ptrdiff_t>(read_);
    const auto feed = std::find(from, bytes_.end(), std::uint8_t{'\n'});
    if (feed == bytes_.end()) {
        return std::nullopt;
    }
    std::string line(from, feed);
    // The position moves past the line feed. From "ab\ncd" this returns "ab" and leaves `read_` at
    // 3; "cd" stays unread until its line feed arrives.
    read_ = static_cast<std::size_t>(feed - bytes_.begin()) + 1;
    return line;
}

Bytes AnswerLineBuffer::takeBytes(std::size_t most) {
    const std::size_t n = std::min(most, unread());
    const auto from = bytes_.begin() + static_cast<std::ptrdiff_t>(read_);
    Bytes taken(from, from + static_cast<std::ptrdiff_t>(n));
    read_ += n;
    return taken;
}

void AnswerLineBuffer::compact() {
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(read_));
    read_ = 0;
}

// Empty fields count: "a\t\tb" gives three, and an empty line gives one empty field.
std::vector<std::string> tabFields(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            fields.emplace_back(line.substr(start));
            return fields;
        }
        fields.emplace_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

} // namespace corvane::core
