#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvane::testing {

// A screen that the installed claude drew (see ClaudeScreens/README.md) as plain text, the way
// `tmux capture-pane -p` gives it: the colour and style sequences dropped, nothing else changed.
inline std::string claudeScreen(std::string_view name) {
    const auto file = std::filesystem::path(CORVANE_SOURCE_TREE) / "Tests" / "Support" /
                      "ClaudeScreens" / (std::string(name) + ".ansi");
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        throw std::runtime_error("no screen fixture " + file.string());
    const std::string drawn{std::istreambuf_iterator<char>(stream),
                            std::istreambuf_iterator<char>()};
    std::string plain;
    for (std::size_t at = 0; at < drawn.size(); ++at) {
        if (drawn[at] != '\x1b' || at + 1 >= drawn.size() || drawn[at + 1] != '[') {
            plain += drawn[at];
            continue;
        }
        // A control sequence: parameters and intermediates up to its final byte.
        at += 2;
        while (at < drawn.size() && !(drawn[at] >= '@' && drawn[at] <= '~'))
            ++at;
    }
    return plain;
}

} // namespace corvane::testing
