#pragma once

#include "CorvaneUI/App/Updates/UsageCounting.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Platform/DefaultsStore.h"
#include "model/Calendar.h"
#include "model/Date.h"
#include "model/UsageReport.h"
#include "model/UsageWeek.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace corvane::ui {

// The anonymous weekly usage counts of the application, kept in the user defaults, and the
// usage report that travels with each update check. Main thread.
class UsageCounters : public ObservableObject, public UsageCounting {
    Q_OBJECT

public:
    // The update component's record of its last check, read to tell a first check.
    static constexpr std::string_view updaterLastCheckKey = "Updater.LastCheck";

    // `defaults` absent: counters for tests of their callers, which count nothing.
    UsageCounters(DefaultsStore *defaults, bool enabled, Calendar calendar,
                  std::function<Date()> clock, QObject *parent = nullptr);
    explicit UsageCounters(QObject *parent = nullptr);

    bool sharing() const { return track(sharing_, &UsageCounters::sharingChanged); }
    bool questionAnswered() const {
        return track(questionAnswered_, &UsageCounters::questionAnsweredChanged);
    }
    const std::optional<UsageWeek> &week() const {
        return track(week_, &UsageCounters::weekChanged);
    }
    bool firstCheck() const { return track(firstCheck_, &UsageCounters::firstCheckChanged); }
    const std::optional<UsageWeek> &inFlight() const { return inFlight_; }
    const std::optional<std::string> &installMonth() const { return installMonth_; }

    // Whether the phone console is switched on; set by the start-up.
    std::function<bool()> phoneConsoleOn = [] { return false; };

    virtual void record(const UsageWeek::Event &event);
    UsageReport reportForCheck(bool checksAutomatically, const UsageSystem &system) override;
    UsageReport preview(bool checksAutomatically, const UsageSystem &system) override;
    void checkLoaded() override;
    void checkEnded() override;
    void setSharingFromSettings(bool on);
    void answerQuestion(bool share);
    void launched(UsageWeek::Hosting hosting);
    void quitting();
    void noteInstallation(const std::filesystem::path &database);

Q_SIGNALS:
    void sharingChanged();
    void questionAnsweredChanged();
    void weekChanged();
    void firstCheckChanged();

private:
    bool counting() const { return isEnabled_ && defaults_; }
    void save();
    void setSharing(bool on);
    void markAnswered();
    UsageWeek freshWeek(Date at) const;
    void beginAgainIfIdle(Date now);
    static bool isIdle(const UsageWeek &week, Date now, bool checksAutomatically);
    std::optional<UsageWeek> weekAtCheck(Date now, bool checksAutomatically) const;
    std::optional<UsageWeek> carriedWeek() const;
    UsageReport::Inputs inputs(bool checksAutomatically, const UsageSystem &system, Date now) const;
    void setWeek(std::optional<UsageWeek> week);
    std::optional<UsageWeek> storedWeek(std::string_view key) const;

    DefaultsStore *defaults_ = nullptr;
    bool isEnabled_ = false;
    Calendar calendar_ = Calendar::utc();
    std::function<Date()> clock_;
    bool sharing_ = false;
    bool questionAnswered_ = false;
    std::optional<UsageWeek> week_;
    bool firstCheck_ = false;
    std::optional<UsageWeek> inFlight_;
    std::optional<std::string> installMonth_;
    std::optional<UsageWeek::Hosting> hosting_;
};

} // namespace corvane::ui
