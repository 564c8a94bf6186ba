#include "ProgramLayout.h"

#include "CorvaneUI/App/ApplicationsCopy.h"

#include <unistd.h>

namespace corvane {

std::optional<std::filesystem::path> helperBesideProgram(const std::filesystem::path &programFolder,
                                                         const std::string &name) {
    const std::filesystem::path candidates[] = {
        programFolder.parent_path() / "libexec" / "corvane" / name,
        programFolder.parent_path() / "CorvaneHook" / name,
    };
    const auto isProgram = [](const std::filesystem::path &path) {
        return ::access(path.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(path);
    };
    for (const auto &candidate : candidates)
        if (isProgram(candidate))
            return candidate.lexically_normal();
    // A copy's own folder, as the install folder holds it: only there is a program beside this
    // one a helper of its own, not whatever shares a folder such as bin.
    std::error_code error;
    if (std::filesystem::exists(programFolder / ui::ApplicationsCopy::buildInfoFile, error) &&
        isProgram(programFolder / name))
        return (programFolder / name).lexically_normal();
    return std::nullopt;
}

} // namespace corvane
