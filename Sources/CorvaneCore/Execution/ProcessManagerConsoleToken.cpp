#include "CorvaneCore/Execution/ProcessManager.h"

#include "model/Unicode.h"

#include <fstream>
#include <sstream>

namespace corvane::core {

std::filesystem::path ProcessManager::consoleTokenFile(const ExecutionID &execution) const {
    return launchDirectory(execution) / "console-token";
}

std::optional<std::string> ProcessManager::consoleToken(const ExecutionID &execution) const {
    const auto held = this->execution(execution);
    if (!held || held->role() != ExecutionRole::console)
        return std::nullopt;
    std::ifstream file(consoleTokenFile(execution), std::ios::binary);
    if (!file)
        return std::nullopt;
    std::stringstream contents;
    contents << file.rdbuf();
    if (file.bad() || !unicode::isValidUtf8(contents.str()))
        return std::nullopt;
    std::string token = unicode::trimmingWhitespace(contents.str());
    if (token.empty())
        return std::nullopt;
    return token;
}

} // namespace corvane::core
