/*
 * Gathers the two sources of the computer's name and leaves the choice to computerName, which
 * itself reads no file and makes no system call.
 */
#include "model/ThisComputer.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace corvane {

namespace {

// A value of /etc/machine-info, whose lines are shell assignments, with one layer of quotes
// taken off.
std::string unquoted(std::string value) {
    // The size test keeps a lone quote from serving as both ends.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

} // namespace

std::string computerName(const std::optional<std::string> &machineInfo, std::string_view hostName) {
    if (machineInfo) {
        std::istringstream lines(*machineInfo);
        for (std::string line; std::getline(lines, line);) {
            constexpr std::string_view key = "PRETTY_HOSTNAME=";
            if (line.rfind(key, 0) == 0) {
                std::string name = unquoted(line.substr(key.size()));
                // An empty value does not end the search: a later line with the key, and then the
                // host name, still gets its turn.
                if (!name.empty())
                    return name;
            }
        }
    }
    if (!hostName.empty())
        return std::string(hostName);
    return "this computer";
}

std::string thisComputersName() {
    std::optional<std::string> machineInfo;
    if (std::ifstream file("/etc/machine-info"); file) {
        std::ostringstream text;
        text << file.rdbuf();
        machineInfo = text.str();
    }
    // The last byte is never offered to gethostname, so a name cut short without a terminator
    // still ends there.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        host[0] = '\0';
    return computerName(machineInfo, host);
}

} // namespace corvane
