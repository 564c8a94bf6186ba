#include "ProgramLayout.h"

#include <unistd.h>

namespace corvane {

std::optional<std::filesystem::path> helperBesideProgram(const std::filesystem::path &programFolder,
                                                         const std::string &name) {
    const std::filesystem::path candidates[] = {
        programFolder.parent_path() / "libexec" / "corvane" / name,
        programFolder.parent_path() / "CorvaneHook" / name,
    };
    for (const auto &candidate : candidates)
        if (::access(candidate.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(candidate))
            return candidate.lexically_normal();
    return std::nullopt;
}

} // namespace corvane
