/*
 * Derives this computer's identity by trying two machine-id files in turn and putting "linux:"
 * before the first well-formed id. A file that can't be opened, or whose first line is not a valid
 * id, passes the turn to the next one.
 */
#include "CorvaneCore/Remote/Connection/ThisComputer.h"

#include <fstream>
#include <sstream>

namespace corvane::core::ThisComputer {

std::optional<std::string> machineID(std::string_view text) {
    std::string_view line = text.substr(0, text.find('\n'));
    // A carriage return or blank left at the end would count toward the 32 characters and refuse a
    // good id.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    if (line.size() != 32)
        return std::nullopt;
    for (char c : line)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return std::nullopt;
    return std::string(line);
}

std::optional<std::string> hardware(const std::filesystem::path &root) {
    for (const char *file : {"etc/machine-id", "var/lib/dbus/machine-id"}) {
        std::ifstream stream(root / file);
        if (!stream)
            continue;
        std::stringstream text;
        text << stream.rdbuf();
        if (auto id = machineID(text.str()))
            return "linux:" + *id;
    }
    return std::nullopt;
}

} // namespace corvane::core::ThisComputer
