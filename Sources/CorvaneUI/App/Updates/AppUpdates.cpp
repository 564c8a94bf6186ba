/*
 * Decides at construction whether this copy may update itself, and creates an updater only if it
 * may. Settings changed here go to the updater, and refresh() copies its answers back into the
 * observed properties. In the other direction, the updater's callbacks fetch the usage parameters
 * for a request, mark a check as loaded or ended, and record an announced relaunch, a waiting
 * version and whether an updater window is showing.
 */
#include "CorvaneUI/App/Updates/AppUpdates.h"

#include "CorvaneUI/App/Updates/UpdateQuery.h"
#include "CorvaneUI/Kit/QtText.h"
#include "model/StringWarnings.h"

#include <QDir>
#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace corvane::ui {

// `usage` may be null, but otherwise must outlive this object, because the destructor writes to
// it. An empty distribution becomes nullopt here, which availability() takes as not signed.
AppUpdates::AppUpdates(BuildInfo info, UsageCounting *usage, const UpdaterFactory &makeUpdater,
                       QObject *parent)
    : ObservableObject(parent),
      availability_(
          availability(hasFeed(info),
                       info.distribution.empty() ? std::nullopt : std::optional(info.distribution),
                       info.location)),
      usage_(usage), system_(UsageSystem::current()), userAgent_(userAgent(info)) {
    // An address without a scheme, such as "updates/feed.xml", leaves feedURL_ unset, and
    // everyCheckURL() then answers nullopt.
    const QUrl feed(toQString(info.feedURL));
    if (!info.feedURL.empty() && feed.isValid() && !feed.scheme().isEmpty())
        feedURL_ = info.feedURL;
    if (usage_) {
        // The usage object holds this callback, so it captures a guarded pointer and answers false
        // once this object is gone.
        QPointer<AppUpdates> self(this);
        usage_->checksAutomatically = [self] {
            return self ? self->currentChecksAutomatically() : false;
        };
    }
    if (std::holds_alternative<Unavailable>(availability_) || !makeUpdater)
        return;
    // The factory receives this object while it is still being constructed, so the fields and the
    // usage callback above have to be set first.
    updater_ = makeUpdater(*this);
    refresh();
}

AppUpdates::~AppUpdates() {
    if (usage_)
        usage_->checksAutomatically = nullptr;
}

CORVANE_STRING_WARNINGS_OFF
AppUpdates::BuildInfo AppUpdates::thisCopy(const std::filesystem::path &applicationFolder) {
    BuildInfo info;
    info.feedURL = CORVANE_UPDATE_FEED_URL;
    info.publicKey = CORVANE_UPDATE_PUBLIC_KEY;
    info.distribution = CORVANE_DISTRIBUTION;
    info.version = CORVANE_VERSION;
    info.build = CORVANE_BUILD;
    // The home start-up runs with: the same install folders as the launch-location guard's.
    info.location = launchLocation::ofCopy(applicationFolder, QDir::homePath().toStdString());
    return info;
}
CORVANE_STRING_WARNINGS_ON

bool AppUpdates::hasFeed(const BuildInfo &info) {
    return !info.feedURL.empty() && !info.publicKey.empty();
}

// The first reason that applies wins: a copy without a feed that also runs from the wrong place is
// told only about the feed.
AppUpdates::Availability AppUpdates::availability(bool hasFeed,
                                                  const std::optional<std::string> &team,
                                                  LaunchLocation location) {
    if (!hasFeed)
        return Unavailable{"This copy was built on this computer rather than for the download "
                           "page, so it doesn’t update itself."};
    if (!team)
        return Unavailable{"This copy wasn’t signed for distribution, so it doesn’t update "
                           "itself. Copies from the download page do."};
    if (location == LaunchLocation::settled)
        return Available{};
    return Unavailable{"Corvane can’t update itself while it runs from " +
                       std::string(launchLocation::place(location)) + "."};
}

// With no name, version "2.1" and build "40" this gives "Corvane/2.1 CorvaneUpdater/2.1". With the
// version empty, the build fills only the first part: "Corvane/40 CorvaneUpdater/?".
std::string AppUpdates::userAgent(const BuildInfo &info) {
    const std::string name = info.name.empty() ? "Corvane" : info.name;
    const std::string version = !info.version.empty() ? info.version
                                : !info.build.empty() ? info.build
                                                      : "?";
    const std::string component = "CorvaneUpdater/" + (info.version.empty() ? "?" : info.version);
    std::string text = name + "/" + version + " " + component;
    // Headers are ASCII: anything else becomes "?".
    std::string ascii;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes above 0x7F are negative and would pass the ASCII test below
        // without this cast.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ascii += static_cast<char>(c);
        } else if ((c & 0xC0) != 0x80) {
            ascii += '?';
        }
    }
    return ascii;
}

std::string AppUpdates::query(const std::vector<UsageReport::Parameter> &parameters) {
    return UpdateQuery::query(parameters);
}

void AppUpdates::refresh() {
    if (!updater_)
        return;
    assign(checksAutomatically_, updater_->automaticallyChecks(),
           &AppUpdates::checksAutomaticallyChanged);
    assign(installsAutomatically_, updater_->automaticallyDownloads(),
           &AppUpdates::installsAutomaticallyChanged);
    assign(lastChecked_, updater_->lastCheck(), &AppUpdates::lastCheckedChanged);
}

void AppUpdates::checkNow() {
    if (updater_)
        updater_->checkForUpdates();
}

// With an updater, the value shown is read back from it by refresh(). Without one, refresh()
// returns at once, so the choice is kept and published here.
void AppUpdates::setChecksAutomatically(bool value) {
    if (updater_) {
        updater_->setAutomaticallyChecks(value);
    } else {
        standInChecksAutomatically_ = value;
        assign(checksAutomatically_, value, &AppUpdates::checksAutomaticallyChanged);
    }
    refresh();
}

void AppUpdates::setInstallsAutomatically(bool value) {
    if (updater_)
        updater_->setAutomaticallyDownloads(value);
    refresh();
}

// Answers true at most once per announcement, since reading clears it even when it is too old. An
// announcement 59 seconds old counts; one of exactly 60 seconds does not.
bool AppUpdates::takeRelaunch(Date now) {
    const auto announced = std::exchange(relaunchAnnounced_, std::nullopt);
    return announced && now - *announced < std::chrono::seconds(60);
}

// Asks the updater directly rather than the observed copy, which is only as fresh as the last
// refresh().
bool AppUpdates::currentChecksAutomatically() const {
    return updater_ ? updater_->automaticallyChecks() : standInChecksAutomatically_;
}

UsageReport AppUpdates::preview() const {
    return usage_ ? usage_->preview(currentChecksAutomatically(), system_) : UsageReport{};
}

std::optional<std::string> AppUpdates::everyCheckURL(const UsageReport &report) const {
    if (!feedURL_)
        return std::nullopt;
    return UpdateQuery::withQuery(*feedURL_, query(report.everyCheck));
}

// Empty when updates are unavailable or usage is not counted. The whole report is used only while
// the updater has a session in progress; at other times the list holds just the preview's
// every-check part.
std::vector<UpdaterDelegate::ParameterRecord> AppUpdates::feedParameters(bool) {
    if (std::holds_alternative<Unavailable>(availability_) || !usage_)
        return {};
    std::vector<UsageReport::Parameter> parameters;
    if (updater_ && updater_->sessionInProgress())
        parameters = usage_->reportForCheck(updater_->automaticallyChecks(), system_).parameters();
    else
        parameters = usage_->preview(currentChecksAutomatically(), system_).everyCheck;
    std::vector<ParameterRecord> records;
    for (const auto &parameter : parameters)
        records.push_back({{"key", parameter.key},
                           {"value", parameter.value},
                           {"displayKey", parameter.displayKey},
                           {"displayValue", parameter.displayValue}});
    return records;
}

void AppUpdates::feedLoaded() {
    if (usage_)
        usage_->checkLoaded();
}

// The error is ignored: a failed cycle ends the check for the usage counters just as a successful
// one does. refresh() then picks up the updater's last check time.
void AppUpdates::cycleFinished(const std::optional<std::string> &) {
    if (usage_)
        usage_->checkEnded();
    refresh();
}

void AppUpdates::updateWindowShows(bool handlesShowing) {
    if (handlesShowing)
        updaterShows(true, std::nullopt);
}

void AppUpdates::updateSessionWillFinish() {
    updaterShows(false, std::nullopt);
}

void AppUpdates::modalAlertWillShow() {
    updaterShows(std::nullopt, true);
}

void AppUpdates::modalAlertDidFinish() {
    updaterShows(std::nullopt, false);
}

// The time stored here is what takeRelaunch() later consumes.
void AppUpdates::willRelaunch() {
    relaunchAnnounced_ = now();
}

bool AppUpdates::willInstallOnQuit(const std::string &displayVersion) {
    assign(waitingVersion_, std::optional(displayVersion), &AppUpdates::waitingVersionChanged);
    return false;
}

// An absent argument leaves its half unchanged, so sessions and alerts are tracked apart, and the
// window counts as showing while either is.
void AppUpdates::updaterShows(std::optional<bool> updateSession, std::optional<bool> modalAlert) {
    if (updateSession)
        updateSessionShown_ = *updateSession;
    // Alerts are counted because they can overlap: after two open and one closes, the count is 1
    // and the state stays on. The floor of 0 keeps an unmatched close from cancelling out the next
    // alert.
    if (modalAlert)
        modalAlertsShown_ = std::max(0, modalAlertsShown_ + (*modalAlert ? 1 : -1));
    assign(isShowingUpdaterWindow_, updateSessionShown_ || modalAlertsShown_ > 0,
           &AppUpdates::isShowingUpdaterWindowChanged);
}

} // namespace corvane::ui
