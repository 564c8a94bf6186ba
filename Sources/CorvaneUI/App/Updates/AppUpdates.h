#pragma once

#include "CorvaneUI/App/LaunchLocation.h"
#include "CorvaneUI/App/Updates/Updater.h"
#include "CorvaneUI/App/Updates/UsageCounting.h"
#include "CorvaneUI/Kit/ObservableObject.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace corvane::ui {

// Self-update, the application's side: whether this copy may update itself (and why not), the
// mirrors of the update component's settings and state for the settings window and the menu bar,
// the usage report that goes with each feed request, and whether a quit is an update's relaunch.
class AppUpdates : public ObservableObject, public UpdaterDelegate {
    Q_OBJECT
    Q_PROPERTY(bool checksAutomatically READ checksAutomatically NOTIFY checksAutomaticallyChanged)
    Q_PROPERTY(
        bool installsAutomatically READ installsAutomatically NOTIFY installsAutomaticallyChanged)
    Q_PROPERTY(bool isShowingUpdaterWindow READ isShowingUpdaterWindow NOTIFY
                   isShowingUpdaterWindowChanged)
public:
    struct Unavailable {
        std::string reason;
        bool operator==(const Unavailable &) const = default;
    };
    struct Available {
        bool operator==(const Available &) const = default;
    };
    using Availability = std::variant<Unavailable, Available>;

    // What the build and its place say about this copy.
    struct BuildInfo {
        std::string feedURL;
        std::string publicKey;
        // The identity that the distribution's builds carry; empty for a copy built here.
        std::string distribution;
        std::string name = "Corvane";
        std::string version;
        std::string build;
        LaunchLocation location = LaunchLocation::settled;
    };

    // Makes the component when this copy may update itself.
    using UpdaterFactory = std::function<std::unique_ptr<Updater>(UpdaterDelegate &)>;

    AppUpdates(BuildInfo info, UsageCounting *usage, const UpdaterFactory &makeUpdater,
               QObject *parent = nullptr);
    ~AppUpdates() override;

    // This copy: the feed, key and distribution identity built into it (none unless the build
    // was configured for distribution), its version, and where it runs from.
    static BuildInfo thisCopy(const std::filesystem::path &applicationFolder);
    static bool hasFeed(const BuildInfo &info);
    static Availability availability(bool hasFeed, const std::optional<std::string> &team,
                                     LaunchLocation location);
    static std::string userAgent(const BuildInfo &info);
    static std::string query(const std::vector<UsageReport::Parameter> &parameters);

    const Availability &availability() const { return availability_; }
    bool checksAutomatically() const {
        return track(checksAutomatically_, &AppUpdates::checksAutomaticallyChanged);
    }
    bool installsAutomatically() const {
        return track(installsAutomatically_, &AppUpdates::installsAutomaticallyChanged);
    }
    const std::optional<Date> &lastChecked() const {
        return track(lastChecked_, &AppUpdates::lastCheckedChanged);
    }
    const std::optional<std::string> &waitingVersion() const {
        return track(waitingVersion_, &AppUpdates::waitingVersionChanged);
    }
    bool isShowingUpdaterWindow() const {
        return track(isShowingUpdaterWindow_, &AppUpdates::isShowingUpdaterWindowChanged);
    }
    const std::string &userAgent() const { return userAgent_; }
    // The clock that stamps a relaunch announcement.
    std::function<Date()> now = [] { return std::chrono::system_clock::now(); };

    void refresh();
    bool canCheck() const { return updater_ != nullptr; }
    void checkNow();
    void setChecksAutomatically(bool value);
    void setInstallsAutomatically(bool value);
    // True when the component announced a relaunch less than 60 seconds before `now`; clears
    // the announcement either way.
    bool takeRelaunch(Date now);
    UsageReport preview() const;
    std::optional<std::string> everyCheckURL(const UsageReport &report) const;

    // The component's callbacks.
    std::vector<ParameterRecord> feedParameters(bool sendsSystemProfile) override;
    void feedLoaded() override;
    void cycleFinished(const std::optional<std::string> &error) override;
    void updateWindowShows(bool handlesShowing) override;
    void updateSessionWillFinish() override;
    void modalAlertWillShow() override;
    void modalAlertDidFinish() override;
    void willRelaunch() override;
    bool willInstallOnQuit(const std::string &displayVersion) override;

Q_SIGNALS:
    void checksAutomaticallyChanged();
    void installsAutomaticallyChanged();
    void lastCheckedChanged();
    void waitingVersionChanged();
    void isShowingUpdaterWindowChanged();

private:
    void updaterShows(std::optional<bool> updateSession, std::optional<bool> modalAlert);
    bool currentChecksAutomatically() const;

    Availability availability_;
    bool checksAutomatically_ = false;
    bool installsAutomatically_ = false;
    std::optional<Date> lastChecked_;
    std::optional<std::string> waitingVersion_;
    bool isShowingUpdaterWindow_ = false;
    UsageCounting *usage_;
    UsageSystem system_;
    std::string userAgent_;
    std::optional<std::string> feedURL_;
    std::unique_ptr<Updater> updater_;
    bool standInChecksAutomatically_ = false;
    bool updateSessionShown_ = false;
    int modalAlertsShown_ = 0;
    std::optional<Date> relaunchAnnounced_;
};

} // namespace corvane::ui
