#include "CorvaneCore/System/ProcessUmask.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

namespace corvane::core {

namespace {

// Kernels before 4.7 have no "Umask:" line. Assuming the most private mask then keeps a new
// file from being wider than the user's own mask could allow: at worst it is narrower (0600
// where 0644 was meant), which the user can widen, while a guess too wide could not be taken
// back from whoever read the file meanwhile.
constexpr mode_t maskWhenUnknown = 077;

mode_t readProcessUmask() {
    std::ifstream file("/proc/self/status");
    const std::string status{std::istreambuf_iterator<char>(file),
                             std::istreambuf_iterator<char>()};
    return umaskFromStatus(status).value_or(maskWhenUnknown);
}

} // namespace

std::optional<mode_t> umaskFromStatus(std::string_view status) {
    constexpr std::string_view label = "Umask:";
    for (std::size_t start = 0; start < status.size();) {
        std::size_t end = status.find('\n', start);
        if (end == std::string_view::npos)
            end = status.size();
        std::string_view line = status.substr(start, end - start);
        start = end + 1;
        if (!line.starts_with(label))
            continue;
        line.remove_prefix(label.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        unsigned mask = 0;
        const auto [past, error] = std::from_chars(line.data(), line.data() + line.size(), mask, 8);
        const std::string_view rest = line.substr(static_cast<std::size_t>(past - line.data()));
        if (error != std::errc() || past == line.data() || mask > 0777 ||
            rest.find_first_not_of(" \t\r") != std::string_view::npos)
            return std::nullopt;
        return static_cast<mode_t>(mask);
    }
    return std::nullopt;
}

mode_t processUmask() {
    // The mask is the process's and nothing in it changes it after start-up.
    static const mode_t mask = readProcessUmask();
    return mask;
}

} // namespace corvane::core
