#include "CorvaneUI/Runner/LaunchRequest.h"

namespace corvane::ui {

LaunchRequest LaunchRequest::newSession(std::filesystem::path directory, ProviderInstance instance,
                                        std::vector<UserProjectID> userProjects) {
    LaunchRequest request;
    request.kind = Kind::newSession;
    request.directory = std::move(directory);
    request.instance = std::move(instance);
    request.userProjects = std::move(userProjects);
    return request;
}

LaunchRequest LaunchRequest::resume(SessionSummary session,
                                    std::optional<std::filesystem::path> directory,
                                    core::SessionLauncher::RemoteControlPolicy remoteControl) {
    LaunchRequest request;
    request.kind = Kind::resume;
    request.session = std::move(session);
    request.directory = std::move(directory);
    request.remoteControl = remoteControl;
    return request;
}

ProviderInstance LaunchRequest::agent() const {
    return kind == Kind::newSession ? *instance : session->instance();
}

} // namespace corvane::ui
