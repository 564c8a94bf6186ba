#include "CorvaneCore/Execution/ProcessManager.h"

namespace corvane::core {

std::filesystem::path ProcessManager::statusLineReport(const ExecutionID &id) const {
    return launchDirectory(id) / "statusline.json";
}

std::optional<StatusLineRelay> ProcessManager::statusLineRelay(const ExecutionID &id) const {
    if (!configuration_.statusLineHelperURL) {
        return std::nullopt;
    }
    return StatusLineRelay{*configuration_.statusLineHelperURL, statusLineReport(id)};
}

std::optional<HookDelivery> ProcessManager::hookDelivery() const {
    if (!configuration_.hookHelperURL) {
        return std::nullopt;
    }
    return HookDelivery{*configuration_.hookHelperURL, configuration_.hookSocketURL};
}

} // namespace corvane::core
