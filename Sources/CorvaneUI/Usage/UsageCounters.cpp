/*
 * Counts a week of usage, keeps it in the store and hands it to the update check. A check takes
 * the counts through stages: reportForCheck moves the week into inFlight_ and begins a fresh one,
 * checkLoaded drops what was in flight, and checkEnded merges it back if it is still there. Both
 * weeks are saved, so the constructor can pick up a check that was cut short. launched and
 * quitting bracket a run with a stored flag, which tells the next launch whether the last run got
 * as far as quitting.
 */
#include "CorvaneUI/Usage/UsageCounters.h"

#include "CorvaneUI/Usage/SecondsBetween.h"
#include "model/Json.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace corvane::ui {

namespace {

constexpr std::string_view shareKey = "Usage.ShareDetails";
constexpr std::string_view answeredKey = "Usage.QuestionAnswered";
constexpr std::string_view firstCheckKey = "Usage.FirstCheckCounted";
constexpr std::string_view installMonthKey = "Usage.InstallMonth";
constexpr std::string_view weekKey = "Usage.Week";
constexpr std::string_view inFlightKey = "Usage.WeekInFlight";
constexpr std::string_view runningKey = "Usage.Running";
constexpr double aWeek = 604800;
constexpr double aDay = 86400;

// The creation time of a file; Linux keeps it as the birth time where the file system does.
std::optional<Date> creationDate(const std::filesystem::path &file) {
    struct statx info {};
    // statx can succeed without giving a birth time, so the mask is tested as well.
    if (::statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME, &info) != 0 ||
        !(info.stx_mask & STATX_BTIME))
        return std::nullopt;
    return Date(std::chrono::seconds(info.stx_btime.tv_sec) +
                std::chrono::nanoseconds(info.stx_btime.tv_nsec));
}

} // namespace

UsageCounters::UsageCounters(QObject *parent)
    : UsageCounters(
          nullptr, false, Calendar::utc(), [] { return std::chrono::system_clock::now(); },
          parent) {}

UsageCounters::UsageCounters(DefaultsStore *defaults, bool enabled, Calendar calendar,
                             std::function<Date()> clock, QObject *parent)
    : ObservableObject(parent), defaults_(defaults), isEnabled_(enabled),
      calendar_(std::move(calendar)), clock_(std::move(clock)) {
    if (!counting())
        return;
    sharing_ = defaults_->boolean(shareKey).value_or(false);
    questionAnswered_ = defaults_->boolean(answeredKey).value_or(false);
    if (auto counted = defaults_->boolean(firstCheckKey)) {
        firstCheck_ = !*counted;
    } else {
        // Without a stored flag, an updater that has checked before means the first check is past.
        // The result is stored at once, since the updater's key could give another answer later.
        const bool checkedBefore = defaults_->contains(updaterLastCheckKey);
        firstCheck_ = !checkedBefore;
        defaults_->setBoolean(firstCheckKey, checkedBefore);
    }
    installMonth_ = defaults_->string(installMonthKey);
    if (sharing_)
        week_ = storedWeek(weekKey).value_or(UsageWeek(clock_()));
    if (defaults_->data(inFlightKey)) {
        // A week still in flight at start belongs to a check whose end was not recorded, so its
        // counts go back into the current week. Without a week to take them they are dropped with
        // the key.
        if (auto flying = storedWeek(inFlightKey); flying && week_)
            week_ = flying->merged(*week_);
        defaults_->remove(inFlightKey);
    }
    save();
}

std::optional<UsageWeek> UsageCounters::storedWeek(std::string_view key) const {
    auto data = defaults_->data(key);
    if (!data)
        return std::nullopt;
    try {
        return UsageWeek::fromJson(Json::parse(data->toStdString()));
    } catch (...) {
        return std::nullopt;
    }
}

void UsageCounters::save() {
    if (!counting())
        return;
    auto store = [this](std::string_view key, const std::optional<UsageWeek> &week) {
        if (!week) {
            defaults_->remove(key);
            return;
        }
        try {
            defaults_->setData(key, QByteArray::fromStdString(week->toJson().dump()));
        } catch (...) {
            defaults_->remove(key);
        }
    };
    store(weekKey, week_);
    store(inFlightKey, inFlight_);
}

void UsageCounters::setWeek(std::optional<UsageWeek> week) {
    assign(week_, std::move(week), &UsageCounters::weekChanged);
}

// A week begun during a run starts with the opening and the known hosting, which launched would
// otherwise have counted only in the earlier week.
UsageWeek UsageCounters::freshWeek(Date at) const {
    UsageWeek week(at);
    week.record(UsageWeek::Opened{}, at, calendar_);
    if (hosting_)
        week.record(UsageWeek::Hosted{*hosting_}, at, calendar_);
    return week;
}

bool UsageCounters::isIdle(const UsageWeek &week, Date now, bool checksAutomatically) {
    // Age matters only without automatic checks: 8 days are 691200 seconds, past the 604800 of
    // aWeek. A start 25 hours ahead of now, 90000 seconds, also counts as idle, as after the clock
    // was set back; 23 hours ahead does not.
    const bool stale = !checksAutomatically && secondsBetween(week.start, now) >= aWeek;
    const bool ahead = secondsBetween(now, week.start) > aDay;
    return stale || ahead;
}

void UsageCounters::beginAgainIfIdle(Date now) {
    if (!week_ || inFlight_)
        return;
    if (isIdle(*week_, now, checksAutomatically ? checksAutomatically() : false))
        setWeek(freshWeek(now));
}

void UsageCounters::record(const UsageWeek::Event &event) {
    if (!counting() || !sharing_ || !week_)
        return;
    const Date now = clock_();
    // Comes before the copy, so that the event lands in the new week if the old one had gone idle.
    beginAgainIfIdle(now);
    auto week = *week_;
    week.record(event, now, calendar_);
    setWeek(std::move(week));
    save();
}

std::optional<UsageWeek> UsageCounters::weekAtCheck(Date now, bool checksAutomatically) const {
    if (!week_)
        return std::nullopt;
    UsageWeek week = *week_;
    if (!inFlight_ && isIdle(week, now, checksAutomatically))
        week = freshWeek(now);
    week.record(UsageWeek::Opened{}, now, calendar_);
    return week;
}

std::optional<UsageWeek> UsageCounters::carriedWeek() const {
    if (inFlight_ && week_)
        return inFlight_->merged(*week_);
    if (inFlight_)
        return inFlight_;
    return week_;
}

UsageReport::Inputs UsageCounters::inputs(bool checksAutomatically, const UsageSystem &system,
                                          Date now) const {
    UsageReport::Inputs in;
    in.osMajor = system.osMajor;
    in.architecture = system.architecture;
    in.firstCheck = firstCheck_;
    in.sharing = isEnabled_ && sharing_;
    in.checksAutomatically = checksAutomatically;
    in.week = carriedWeek().value_or(UsageWeek(now));
    in.installed = installMonth_.value_or(UsageWeek::month(now, calendar_));
    in.phone = phoneConsoleOn ? phoneConsoleOn() : false;
    in.now = now;
    in.calendar = calendar_;
    return in;
}

UsageReport UsageCounters::reportForCheck(bool checksAutomatically, const UsageSystem &system) {
    const Date now = clock_();
    if (counting() && sharing_)
        setWeek(weekAtCheck(now, checksAutomatically));
    auto report =
        UsageReport::make(inputs(checksAutomatically, system, now), UsageReport::Purpose::check);
    const bool detailed = report.details.has_value();
    if (detailed && counting()) {
        if (auto carried = carriedWeek()) {
            // The carried week already includes what was in flight, so overwriting inFlight_ loses
            // nothing. Events during the check go into the fresh week, which checkEnded can merge
            // with it.
            inFlight_ = carried;
            setWeek(freshWeek(now));
        }
    }
    save();
    return report;
}

UsageReport UsageCounters::preview(bool checksAutomatically, const UsageSystem &system) {
    const Date now = clock_();
    auto in = inputs(checksAutomatically, system, now);
    // Works out the week as reportForCheck would, but on copies, so that looking at a preview
    // changes neither week_ nor inFlight_.
    if (counting() && sharing_)
        if (auto week = weekAtCheck(now, checksAutomatically))
            in.week = inFlight_ ? inFlight_->merged(*week) : *week;
    return UsageReport::make(in, UsageReport::Purpose::preview);
}

void UsageCounters::checkLoaded() {
    if (!counting())
        return;
    if (firstCheck_) {
        assign(firstCheck_, false, &UsageCounters::firstCheckChanged);
        // The stored flag is the opposite of firstCheck_: true means the first check has been
        // counted.
        defaults_->setBoolean(firstCheckKey, true);
    }
    inFlight_.reset();
    save();
}

void UsageCounters::checkEnded() {
    // After checkLoaded nothing is in flight, so calling this at the end of a successful check
    // changes nothing.
    if (!counting() || !inFlight_)
        return;
    auto taken = std::move(*inFlight_);
    inFlight_.reset();
    if (sharing_ && week_)
        setWeek(taken.merged(*week_));
    save();
}

void UsageCounters::setSharing(bool on) {
    if (!counting() || on == sharing_)
        return;
    assign(sharing_, on, &UsageCounters::sharingChanged);
    defaults_->setBoolean(shareKey, on);
    // Sharing starts from a fresh week, not from earlier counts; turning it off discards the
    // current one.
    setWeek(on ? std::optional(freshWeek(clock_())) : std::nullopt);
    save();
}

void UsageCounters::markAnswered() {
    if (!counting() || questionAnswered_)
        return;
    assign(questionAnswered_, true, &UsageCounters::questionAnsweredChanged);
    defaults_->setBoolean(answeredKey, true);
}

void UsageCounters::setSharingFromSettings(bool on) {
    setSharing(on);
    markAnswered();
}

void UsageCounters::answerQuestion(bool share) {
    setSharing(share);
    markAnswered();
}

void UsageCounters::launched(UsageWeek::Hosting hosting) {
    if (!counting())
        return;
    // Set before recording, because record may begin a fresh week, which takes its hosting from
    // here.
    hosting_ = hosting;
    // Read before being set: a flag still true was left by a run that never reached quitting.
    const bool wasRunning = defaults_->boolean(runningKey).value_or(false);
    defaults_->setBoolean(runningKey, true);
    record(UsageWeek::Opened{});
    record(UsageWeek::Hosted{hosting});
    if (wasRunning)
        record(UsageWeek::EndedWithoutQuitting{});
}

void UsageCounters::quitting() {
    if (counting())
        defaults_->setBoolean(runningKey, false);
}

void UsageCounters::noteInstallation(const std::filesystem::path &database) {
    if (!counting() || installMonth_)
        return;
    // The month is settled once and then kept. Where no creation time can be had, the current time
    // stands in.
    const Date created = creationDate(database).value_or(clock_());
    installMonth_ = UsageWeek::month(created, calendar_);
    defaults_->setString(installMonthKey, *installMonth_);
}

} // namespace corvane::ui
