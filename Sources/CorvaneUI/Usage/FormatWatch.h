#pragma once

#include "CorvaneCore/LaunchGuard.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "model/Date.h"
#include "model/ExecutionID.h"
#include "model/FormatNotice.h"
#include "model/ProviderInstance.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace corvane::ui {

// Notices when an agent's own data stops matching what the application reads, and turns a
// lasting finding into a notice for the person instead of an error. Main thread.
class FormatWatch : public ObservableObject {
    Q_OBJECT

public:
    static constexpr int surveysBeforeNotice = 3;

    // One agent session the application started, as the register check needs it.
    struct Execution {
        ExecutionID id;
        ProviderInstance instance;
        bool isPastStartup = false;
        bool operator==(const Execution &) const = default;
    };

    explicit FormatWatch(QObject *parent = nullptr);

    const std::vector<FormatNotice> &notices() const {
        return track(notices_, &FormatWatch::noticesChanged);
    }

    virtual void
    installedVersions(const std::unordered_map<ProviderInstance, std::string> &versions, Date at);
    virtual void observe(const core::LiveSurvey &survey, const std::vector<Execution> &executions,
                         Date at);

Q_SIGNALS:
    void noticesChanged();

protected:
    std::vector<FormatNotice> notices_;
    std::unordered_map<ProviderInstance, std::string> installed_;
    std::unordered_map<ProviderInstance, Date> updatedAt_;
};

} // namespace corvane::ui
