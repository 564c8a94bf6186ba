#pragma once

#include "CorvaneCore/Execution/LaunchGuard.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "model/Date.h"
#include "model/ExecutionID.h"
#include "model/FormatNotice.h"
#include "model/ParseHealth.h"
#include "model/ProviderInstance.h"
#include "model/UsageWeek.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane::ui {

class DefaultsStore;

// Notices when an agent's own data stops matching what the application reads (its transcripts,
// its register of running sessions, its usage check), and turns a lasting finding into a
// notice for the person instead of an error. Notices and dismissals are kept in the defaults
// until the agent's installed version changes or another build runs. Main thread.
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

    struct RegisterProblem {
        std::string problem;
        std::optional<std::string> version;
        bool operator==(const RegisterProblem &) const = default;
    };

    using Health = std::function<QCoro::Task<std::unordered_map<ProviderInstance, ParseHealth>>()>;

    // Without a store nothing is kept between runs.
    explicit FormatWatch(DefaultsStore *defaults = nullptr, Date startedAt = {},
                         std::optional<std::string> build = std::nullopt,
                         QObject *parent = nullptr);
    ~FormatWatch() override;

    // Raised and not dismissed, oldest first.
    const std::vector<FormatNotice> &notices() const {
        return track(notices_, &FormatWatch::noticesChanged);
    }
    Date startedAt() const { return startedAt_; }

    // Counts a usage event; set, it counts one at once when notices are shown.
    void setCountUsage(std::function<void(const UsageWeek::Event &)> count);

    void dismiss(const FormatNotice &notice);
    static std::string dismissalKey(const FormatNotice &notice);

    virtual void
    installedVersions(const std::unordered_map<ProviderInstance, std::string> &versions, Date at);
    // Observes the parse health now and then `every` after each observation ended.
    void watch(Health health, Duration every, std::shared_ptr<Sleeper> sleeper,
               std::shared_ptr<const WallClock> clock);
    void observe(const std::unordered_map<ProviderInstance, ParseHealth> &health, Date at);
    virtual void observe(const core::LiveSurvey &survey, const std::vector<Execution> &executions,
                         Date at);
    void observeUsageCheckProblem(const std::string &problem, ProviderID provider,
                                  const std::optional<std::string> &version, Date at);
    // Whether a usage-check notice of the agent on this computer stands, dismissed or not.
    bool hasStoppedUsageCheck(ProviderID provider) const;

    static std::optional<RegisterProblem> registerProblem(
        ProviderID provider, const core::RegisterReading &reading,
        const std::vector<Execution> &used,
        const std::unordered_map<ExecutionID, std::unordered_set<core::LiveConversation>> &own);

Q_SIGNALS:
    void noticesChanged();

private:
    // The installed version a notice keeps when it is raised again with another text.
    using UpdateRule = std::function<std::optional<std::string>(const FormatNotice &stored)>;

    static QCoro::Task<> pollHealth(QPointer<FormatWatch> self, Health health, Duration every,
                                    std::shared_ptr<Sleeper> sleeper,
                                    std::shared_ptr<const WallClock> clock, Token token);
    void raise(FormatNotice candidate, const UpdateRule &installedOnUpdate);
    std::optional<std::string> installedVersion(const ProviderInstance &instance) const;
    void save();
    void publish();

    DefaultsStore *defaults_;
    Date startedAt_;
    std::optional<std::string> build_;
    std::vector<FormatNotice> notices_;
    std::function<void(const UsageWeek::Event &)> countUsage_;
    std::map<std::string, FormatNotice> raised_;
    std::set<std::string> dismissed_;
    std::unordered_map<ProviderInstance, int> streaks_;
    std::unordered_map<ProviderInstance, std::string> installed_;
    std::unordered_map<ProviderInstance, Date> updatedAt_;
    TaskSlot healthWatcher_{this};
};

} // namespace corvane::ui
