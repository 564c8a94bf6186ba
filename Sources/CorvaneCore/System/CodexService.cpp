#include "CorvaneCore/System/CodexService.h"

#include "CorvaneCore/System/ProgramName.h"

#include <algorithm>
#include <string_view>

namespace corvane::core {

namespace CodexService {

bool isService(const std::vector<std::string> &arguments) {
    const std::size_t looked = std::min<std::size_t>(arguments.size(), 2);
    for (std::size_t index = 0; index < looked; ++index) {
        const std::string program = programName(arguments[index]);
        if (program == "codex" || program == "codex.js")
            return index + 1 < arguments.size() && arguments[index + 1] == "app-server";
    }
    return false;
}

bool isServiceExecutablePath(const std::string &path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (path.compare(start, end - start, "app-server-daemon") == 0 &&
            end - start == std::string_view("app-server-daemon").size())
            return true;
        start = end + 1;
    }
    return false;
}

std::set<std::int32_t> services(const std::set<std::int32_t> &pids, ProcessInspecting &inspector) {
    std::set<std::int32_t> found;
    std::set<std::int32_t> unread;
    for (std::int32_t pid : pids) {
        if (auto arguments = inspector.arguments(pid)) {
            if (isService(*arguments))
                found.insert(pid);
        } else {
            unread.insert(pid);
        }
    }
    if (unread.empty())
        return found;
    std::vector<RunningProcess> listed;
    try {
        listed = inspector.processes({"codex"});
    } catch (...) {
        return found;
    }
    for (const auto &process : listed) {
        if (unread.contains(process.pid) && process.executablePath &&
            isServiceExecutablePath(process.executablePath->string()))
            found.insert(process.pid);
    }
    return found;
}

bool isService(std::int32_t pid, ProcessInspecting &inspector) {
    return services({pid}, inspector).contains(pid);
}

} // namespace CodexService

} // namespace corvane::core
