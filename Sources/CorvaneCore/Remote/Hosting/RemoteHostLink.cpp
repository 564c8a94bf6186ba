#include "CorvaneCore/Remote/Hosting/RemoteHostLink.h"

namespace corvane::core {

std::string RemoteHostLink::launchFolder(const ExecutionID &execution) const {
    return runtimeFolder + "/launches/" + execution.description();
}

std::string RemoteHostLink::trimmedHome(std::string home) {
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return home;
}

std::optional<std::string> RemoteHostLink::machineName() const {
    return naming ? std::optional(naming()) : std::nullopt;
}

} // namespace corvane::core
