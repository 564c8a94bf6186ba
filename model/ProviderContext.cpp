#include "model/ProviderContext.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace corvane {

namespace {

// A folder path without trailing slashes (the root keeps its one), made absolute against the
// current folder as a file URL would be.
std::filesystem::path folderPath(std::string text) {
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    std::filesystem::path path(text);
    if (path.is_relative()) {
        std::error_code error;
        std::filesystem::path absolute = std::filesystem::absolute(path, error);
        if (!error)
            return absolute;
    }
    return path;
}

// The home folder of an account entry, looked up by `lookup` into a buffer of its own.
template <typename Lookup> std::optional<std::string> accountHome(Lookup lookup) {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    if (lookup(&entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir) {
        return std::nullopt;
    }
    return std::string(found->pw_dir);
}

std::optional<std::string> homeOfUser(const std::string &name) {
    return accountHome([&](passwd *entry, char *buffer, std::size_t size, passwd **found) {
        return getpwnam_r(name.c_str(), entry, buffer, size, found);
    });
}

// The home folder of the account this process runs as: $HOME, as everything else on this
// system reads it, else the account's entry.
std::optional<std::string> ownHome() {
    if (const char *home = std::getenv("HOME"); home && *home)
        return std::string(home);
    return accountHome([](passwd *entry, char *buffer, std::size_t size, passwd **found) {
        return getpwuid_r(getuid(), entry, buffer, size, found);
    });
}

std::string standardized(const std::string &path) {
    std::string text = std::filesystem::path(path).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// "~user/rest" with the user's home folder in place of "~user"; unchanged for an unknown user.
std::string expandUser(const std::string &text) {
    std::size_t slash = text.find('/');
    std::string name = text.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    std::optional<std::string> home = homeOfUser(name);
    if (!home)
        return text;
    std::string rest = slash == std::string::npos ? std::string() : text.substr(slash);
    if (!rest.empty() && !home->empty() && home->back() == '/')
        home->pop_back();
    return *home + rest;
}

std::string expandHome(const std::string &text, const std::filesystem::path &homeDirectory) {
    if (text.empty() || text.front() != '~')
        return text;
    std::string homePath = homeDirectory.string();
    if (text == "~")
        return homePath;
    std::string home = homePath;
    if (home.empty() || home.back() != '/')
        home += '/';
    if (text.compare(0, 2, "~/") == 0)
        return home + text.substr(2);
    // "~" and a user name: only this computer's own context can look users up; elsewhere the
    // name stays part of a path below the remote home folder.
    std::optional<std::string> own = ownHome();
    if (own && standardized(homePath) == standardized(*own))
        return expandUser(text);
    return home + text;
}

} // namespace

ProviderContext::ProviderContext(std::map<std::string, std::string> environment,
                                 std::filesystem::path homeDirectory,
                                 std::optional<std::filesystem::path> executableOverride,
                                 std::shared_ptr<FileSystemReading> fileSystem,
                                 std::shared_ptr<FileSystemWatching> watcher,
                                 std::shared_ptr<CommandRunning> commandRunner,
                                 std::shared_ptr<ProcessInspecting> processInspector,
                                 std::shared_ptr<WallClock> clock, ProcessDomain processDomain)
    : environment(std::move(environment)), homeDirectory(std::move(homeDirectory)),
      executableOverride(std::move(executableOverride)), fileSystem(std::move(fileSystem)),
      watcher(std::move(watcher)), commandRunner(std::move(commandRunner)),
      processInspector(std::move(processInspector)), clock(std::move(clock)),
      processDomain(std::move(processDomain)) {}

std::optional<std::filesystem::path>
ProviderContext::storageRootOverride(const std::string &variable) const {
    auto found = environment.find(variable);
    if (found == environment.end() || found->second.empty())
        return std::nullopt;
    return folderPath(expandHome(found->second, homeDirectory));
}

std::filesystem::path ProviderContext::storageRoot(const std::string &variable,
                                                   const std::filesystem::path &fallback) const {
    if (auto root = storageRootOverride(variable))
        return *root;
    return folderPath((homeDirectory / fallback.relative_path()).string());
}

std::map<std::string, std::string>
ProviderContext::storageRootEnvironment(const std::string &variable) const {
    auto root = storageRootOverride(variable);
    if (!root)
        return {};
    return {{variable, root->string()}};
}

} // namespace corvane
