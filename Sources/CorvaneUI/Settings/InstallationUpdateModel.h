#pragma once

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "model/ProviderAvailability.h"
#include "model/ProviderID.h"

#include <optional>
#include <string>
#include <unordered_map>

namespace corvane::ui {

class AgentInstallations;

// The person's requests to update an agent's program on this computer, and what came of them.
// Main thread.
class InstallationUpdateModel : public ObservableObject {
    Q_OBJECT

public:
    struct Status {
        bool isRunning = false;
        std::optional<std::string> message;
        std::string details;
        bool operator==(const Status &) const = default;
    };

    explicit InstallationUpdateModel(AgentInstallations &installations, QObject *parent = nullptr);

    Status status(ProviderID provider) const;
    bool canUpdate(ProviderID provider) const;
    // Starts an update when the installations allow one; the outcome lands in the agent's status.
    void update(ProviderID provider);

    static std::string outcome(ProviderID provider, const std::optional<std::string> &before,
                               const std::optional<ProviderAvailability> &after);

Q_SIGNALS:
    void statusesChanged();

private:
    QCoro::Task<> run(ProviderID provider, std::optional<std::string> before);
    void setStatus(ProviderID provider, Status status);
    std::optional<ProviderAvailability> localAvailability(ProviderID provider) const;

    std::unordered_map<ProviderID, Status> statuses_;
    AgentInstallations &installations_;
};

} // namespace corvane::ui
