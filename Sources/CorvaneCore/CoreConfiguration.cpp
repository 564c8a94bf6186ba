/*
 * Derives the core's file locations from a data folder and finds the default for that folder from
 * the environment, building paths without creating anything.
 */
#include "CorvaneCore/CoreConfiguration.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace corvane::core {

std::string pathKey(const std::filesystem::path &location) {
    std::string path = location.string();
    // Stopping at one character keeps the root: "/a//" becomes "/a" and "/" stays. Inner slashes
    // and ".." are left as they are.
    while (path.size() >= 2 && path.back() == '/')
        path.pop_back();
    return path;
}

CoreConfiguration CoreConfiguration::standard(const std::filesystem::path &dataHome,
                                              std::optional<std::filesystem::path> hookHelperURL) {
    std::filesystem::path support = dataHome / "Corvane";
    CoreConfiguration configuration;
    configuration.supportDirectory = support;
    configuration.databaseURL = support / "corvane.sqlite";
    configuration.hookSocketURL = support / "hook.sock";
    configuration.launchSupportDirectory = support / "launches";
    configuration.hookHelperURL = std::move(hookHelperURL);
    return configuration;
}

std::filesystem::path CoreConfiguration::defaultDataHome() {
    // A relative or empty value is passed over, as it would depend on the working directory; HOME
    // is held to the same test before the user database is asked.
    if (const char *xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        return xdg;
    }
    std::filesystem::path home;
    if (const char *variable = std::getenv("HOME"); variable && variable[0] == '/') {
        home = variable;
    } else if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_dir) {
        home = entry->pw_dir;
    } else {
        home = "/";
    }
    return home / ".local" / "share";
}

} // namespace corvane::core
