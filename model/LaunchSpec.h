#pragma once

#include "model/Bytes.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// A small file that must exist in the launch's own folder before the program starts.
struct SupportFile {
    // The file's name in the launch folder, and the key of its placeholder.
    std::string name;
    // Written exactly as they stand.
    Bytes contents;

    bool operator==(const SupportFile &) const = default;
};

// What a provider hands back for a launch; the process manager runs it without asking again.
// Arguments name support files only through placeholders, so that a provider can build them
// before any file exists and without knowing where the launch folder lies.
class LaunchSpec {
public:
    LaunchSpec(std::filesystem::path executable, std::vector<std::string> arguments,
               std::filesystem::path workingDirectory,
               std::map<std::string, std::string> environment,
               std::vector<SupportFile> supportFiles, std::optional<std::string> remoteControlName,
               std::optional<std::string> rejoinedEntry = std::nullopt)
        : rejoinedEntry(std::move(rejoinedEntry)), executable_(std::move(executable)),
          arguments_(std::move(arguments)), workingDirectory_(std::move(workingDirectory)),
          environment_(std::move(environment)), supportFiles_(std::move(supportFiles)),
          remoteControlName_(std::move(remoteControlName)) {}

    // The text that stands for a support file's path inside an argument; the process manager
    // replaces every occurrence by the path of the written file. The name goes in unchanged.
    static std::string supportFilePlaceholder(std::string_view name);

    const std::filesystem::path &executable() const { return executable_; }
    const std::vector<std::string> &arguments() const { return arguments_; }
    const std::filesystem::path &workingDirectory() const { return workingDirectory_; }
    // Merged over the user's login-shell environment.
    const std::map<std::string, std::string> &environment() const { return environment_; }
    const std::vector<SupportFile> &supportFiles() const { return supportFiles_; }
    const std::optional<std::string> &remoteControlName() const { return remoteControlName_; }

    // The Remote Control entry this launch rejoins. The session launcher sets it on the
    // specification of a resumed session, so it is the one field left open.
    std::optional<std::string> rejoinedEntry;

    bool operator==(const LaunchSpec &) const = default;

private:
    std::filesystem::path executable_;
    std::vector<std::string> arguments_;
    std::filesystem::path workingDirectory_;
    std::map<std::string, std::string> environment_;
    std::vector<SupportFile> supportFiles_;
    std::optional<std::string> remoteControlName_;
};

} // namespace corvane

template <> struct std::hash<corvane::SupportFile> {
    std::size_t operator()(const corvane::SupportFile &file) const noexcept;
};

template <> struct std::hash<corvane::LaunchSpec> {
    std::size_t operator()(const corvane::LaunchSpec &spec) const noexcept;
};
