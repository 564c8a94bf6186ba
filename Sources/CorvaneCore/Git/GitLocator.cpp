/*
 * Takes the first git candidate from the search path that passes the executable test, then puts
 * the fixed system path to the same test.
 */
#include "CorvaneCore/Git/GitLocator.h"

#include "CorvaneCore/ExecutableSearch.h"

namespace corvane::core {

std::optional<std::filesystem::path>
GitLocator::locate(const std::map<std::string, std::string> &environment,
                   FileSystemReading &fileSystem, const ExecutableTest &isExecutable) {
    // Calling an empty std::function throws, so the default test stands in when the caller passes
    // none.
    const ExecutableTest test =
        isExecutable ? isExecutable : ExecutableTest(&ExecutableSearch::isExecutableFile);
    try {
        for (const std::filesystem::path &candidate : ExecutableSearch::candidates(
                 "git", environment, fileSystem, ExecutableSearch::Place::thisComputer)) {
            if (test(candidate))
                return candidate;
        }
    } catch (...) {
        // A PATH that cannot be searched leaves the system's own git.
    }
    const std::filesystem::path fallback(systemGit);
    if (test(fallback))
        return fallback;
    return std::nullopt;
}

} // namespace corvane::core
