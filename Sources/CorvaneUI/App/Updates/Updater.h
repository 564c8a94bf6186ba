#pragma once

#include "model/Date.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

// What the update component asks of the application, on the main thread.
class UpdaterDelegate {
public:
    using ParameterRecord = std::map<std::string, std::string>;

    virtual ~UpdaterDelegate() = default;
    virtual std::vector<ParameterRecord> feedParameters(bool sendsSystemProfile) = 0;
    virtual void feedLoaded() = 0;
    virtual void cycleFinished(const std::optional<std::string> &error) = 0;
    virtual void updateWindowShows(bool handlesShowing) = 0;
    virtual void updateSessionWillFinish() = 0;
    virtual void modalAlertWillShow() = 0;
    virtual void modalAlertDidFinish() = 0;
    virtual void willRelaunch() = 0;
    // A verified update waits to install when the application quits. Answering true would ask
    // for the install at once; the application always answers false.
    virtual bool willInstallOnQuit(const std::string &displayVersion) = 0;
};

// The update component's controls, as the application uses them.
class Updater {
public:
    virtual ~Updater() = default;
    virtual bool automaticallyChecks() const = 0;
    virtual void setAutomaticallyChecks(bool value) = 0;
    virtual bool automaticallyDownloads() const = 0;
    virtual void setAutomaticallyDownloads(bool value) = 0;
    virtual std::optional<Date> lastCheck() const = 0;
    virtual bool sessionInProgress() const = 0;
    virtual void checkForUpdates() = 0;
};

} // namespace corvane::ui
