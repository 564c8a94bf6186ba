#include "CorvaneCore/CoreConfiguration.h"

#include "CorvaneCore/System/PrivateFolder.h"
#include "CorvaneCore/System/SystemError.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace corvane::core {

std::string pathKey(const std::filesystem::path &location) {
    std::string path = location.string();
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

void CoreConfiguration::makeSupportDirectory() const {
    if (const auto parent = supportDirectory.parent_path(); !parent.empty())
        makePrivateFolders(parent);
    // Another account could have put its own folder here, or files into ours: nothing in it is
    // read or started. Only bits that let others read are taken away from a folder of ours.
    if (const auto reach = othersReachOf(supportDirectory))
        throw SystemError("open", supportDirectory, EACCES,
                          *reach == OthersReach::ownedByAnother
                              ? "the folder belongs to another user"
                              : "other users may write to the folder");
    makePrivateFolder(supportDirectory, WhenOpenToOthers::tighten);
}

std::filesystem::path CoreConfiguration::defaultDataHome() {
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
