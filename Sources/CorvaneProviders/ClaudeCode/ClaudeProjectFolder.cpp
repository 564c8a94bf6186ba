/*
 * Computes the folder name the agent uses for a working path and finds the path that belongs to a
 * stored name. The name is built from UTF-16 units, not bytes, so the path is converted first. The
 * mapping cannot be reversed, since "/a-b" and "/a/b" both give "-a-b"; home therefore names the
 * working folder and its parents in turn and compares.
 */
#include "CorvaneProviders/ClaudeCode/ClaudeProjectFolder.h"

#include "model/Unicode.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace corvane::providers {

namespace {

constexpr std::size_t maximumLength = 200;

// The lowest digit comes out first, so each one goes in at the front: 71 gives "z" (35), then "1",
// hence "1z". Zero needs its own case, as the loop would leave the text empty.
std::string base36(std::uint64_t value) {
    if (value == 0)
        return "0";
    std::string digits;
    while (value > 0) {
        digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[value % 36]);
        value /= 36;
    }
    return digits;
}

// The path's UTF-16 code units; bytes that are not UTF-8 count as U+FFFD.
std::vector<char16_t> utf16Units(std::string_view path) {
    std::string text = unicode::repairUtf8(path);
    std::vector<char16_t> units;
    units.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many continuation bytes follow. This relies on the repair above,
        // as the bytes are not checked again.
        int extra = byte < 0x80 ? 0 : byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
        char32_t scalar = extra == 0   ? byte
                          : extra == 1 ? byte & 0x1F
                          : extra == 2 ? byte & 0x0F
                                       : byte & 0x07;
        for (int k = 1; k <= extra && i + k < text.size(); ++k)
            scalar = (scalar << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += static_cast<std::size_t>(extra) + 1;
        if (scalar >= 0x10000) {
            // Units above U+FFFF become a surrogate pair: U+1F600 less 0x10000 is 0xF600, which
            // gives 0xD83D and 0xDE00.
            scalar -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (scalar >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (scalar & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(scalar));
        }
    }
    return units;
}

} // namespace

std::string ClaudeProjectFolder::name(std::string_view path) {
    std::vector<char16_t> units = utf16Units(path);
    std::string mapped;
    mapped.reserve(units.size());
    for (char16_t unit : units) {
        bool keep = (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') ||
                    (unit >= u'0' && unit <= u'9');
        mapped += keep ? static_cast<char>(unit) : '-';
    }
    if (units.size() <= maximumLength)
        return mapped;
    // Java's string hash: 32 bits wrapping, then the absolute value, where the smallest value
    // stays 2^31.
    std::uint32_t hash = 0;
    // Runs over the original units, not the mapped text, so that characters which all became "-"
    // still count.
    for (char16_t unit : units)
        hash = hash * 31u + static_cast<std::uint32_t>(unit);
    auto signedHash = static_cast<std::int64_t>(static_cast<std::int32_t>(hash));
    return mapped.substr(0, maximumLength) + "-" +
           base36(static_cast<std::uint64_t>(std::llabs(signedHash)));
}

std::optional<std::filesystem::path>
ClaudeProjectFolder::home(const std::filesystem::path &workingDirectory,
                          std::string_view storedName) {
    std::string path = workingDirectory.string();
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    for (;;) {
        if (name(path) == storedName)
            return std::filesystem::path(path);
        if (path == "/")
            return std::nullopt;
        auto slash = path.rfind('/');
        if (slash == std::string::npos)
            return std::nullopt;
        // A slash at the front leaves the root rather than an empty text, so "/home/me" is
        // followed by "/home" and then "/".
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
}

} // namespace corvane::providers
