/*
 * Turns signs that an agent's data can no longer be read into notices, and keeps them across
 * launches. Transcript health, live surveys and usage checks each build a candidate and hand it to
 * raise, which holds one notice per id in raised_. Changes to raised_ or dismissed_ go through
 * save, which writes both to the defaults store and then calls publish to derive the visible
 * notices_. Versions reported through installedVersions decide which notices still apply and from
 * when transcripts count.
 */
#include "CorvaneUI/Usage/FormatWatch.h"

#include "CorvaneUI/Platform/DefaultsStore.h"

#include "model/Log.h"

#include "model/Json.h"

#include <QByteArray>

#include <algorithm>
#include <unordered_set>

namespace corvane::ui {

namespace {

constexpr std::string_view noticesKey = "formatNotices";
constexpr std::string_view dismissedKey = "formatNoticesDismissed";

std::string registerPhrase(ProviderID provider) {
    return provider == ProviderID::codex ? "its thread locks" : "its register of running sessions";
}

std::optional<std::string> versionOf(const core::RegisterReading &reading, const ExecutionID &id) {
    const auto found = reading.versions.find(id);
    return found == reading.versions.end() ? std::nullopt : std::optional(found->second);
}

// All or nothing: an entry that makes fromJson throw discards the entries read before it too, and
// the watch starts with no stored notices.
std::vector<FormatNotice> storedNotices(const DefaultsStore &defaults) {
    std::vector<FormatNotice> notices;
    const auto data = defaults.data(noticesKey);
    if (!data)
        return notices;
    try {
        const Json array = json::parse(std::string_view(data->constData(), data->size()));
        if (!array.is_array())
            return {};
        for (const auto &value : array)
            notices.push_back(FormatNotice::fromJson(value));
    } catch (const std::exception &) {
        return {};
    }
    return notices;
}

} // namespace

FormatWatch::FormatWatch(DefaultsStore *defaults, Date startedAt, std::optional<std::string> build,
                         QObject *parent)
    : ObservableObject(parent), defaults_(defaults), startedAt_(startedAt),
      build_(std::move(build)) {
    if (defaults_) {
        for (auto &notice : storedNotices(*defaults_))
            raised_.insert_or_assign(notice.id(), std::move(notice));
        for (auto &key : defaults_->strings(dismissedKey).value_or(std::vector<std::string>{}))
            dismissed_.insert(std::move(key));
    }
    if (build_) {
        // Copies are gathered first because erasing from raised_ inside a loop over it would
        // invalidate the loop's iterator, and because dismissalKey still needs the notice after
        // its entry is gone. A stored notice without a build also counts as another build's; when
        // build_ itself is empty, everything is kept.
        std::vector<FormatNotice> otherBuilds;
        for (const auto &[id, notice] : raised_)
            if (notice.corvaneBuild != build_)
                otherBuilds.push_back(notice);
        if (!otherBuilds.empty()) {
            for (const auto &notice : otherBuilds) {
                raised_.erase(notice.id());
                dismissed_.erase(dismissalKey(notice));
            }
            // save ends in publish, so returning here avoids publishing twice.
            save();
            return;
        }
    }
    publish();
}

FormatWatch::~FormatWatch() = default;

// The constructor may already have published stored notices, when no callback could be set yet, so
// those are counted here.
void FormatWatch::setCountUsage(std::function<void(const UsageWeek::Event &)> count) {
    countUsage_ = std::move(count);
    if (!notices_.empty() && countUsage_)
        countUsage_(UsageWeek::Used{UsageWeek::Feature::notice});
}

std::string FormatWatch::dismissalKey(const FormatNotice &notice) {
    return notice.id() + "@" + notice.installedVersion.value_or(notice.version.value_or(""));
}

// The notice stays in raised_ and publish merely filters it out, so hasStoppedUsageCheck still
// sees it.
void FormatWatch::dismiss(const FormatNotice &notice) {
    dismissed_.insert(dismissalKey(notice));
    save();
}

// Publishes even without a defaults store, so callers need no separate publish after changing
// raised_ or dismissed_.
void FormatWatch::save() {
    if (defaults_) {
        try {
            Json array = Json::array();
            for (const auto &[id, notice] : raised_)
                array.push_back(notice.toJson());
            const std::string text = array.dump();
            defaults_->setData(noticesKey, QByteArray(text.data(), qsizetype(text.size())));
        } catch (const std::exception &) {
            // The stored notices stay as they were; the dismissals are still written.
        }
        defaults_->setStrings(dismissedKey,
                              std::vector<std::string>(dismissed_.begin(), dismissed_.end()));
    }
    publish();
}

void FormatWatch::publish() {
    std::vector<FormatNotice> shown;
    for (const auto &[id, notice] : raised_)
        if (!dismissed_.contains(dismissalKey(notice)))
            shown.push_back(notice);
    // Ids are unique in raised_, so the tie-break fixes the order completely. The comparison with
    // notices_ below then sees real changes, not a different order of the same notices.
    std::stable_sort(shown.begin(), shown.end(), [](const FormatNotice &a, const FormatNotice &b) {
        if (a.seenAt != b.seenAt)
            return a.seenAt < b.seenAt;
        return a.id() < b.id();
    });
    if (shown == notices_)
        return;
    // Usage is counted once per publish that brings in a notice not shown before, however many
    // there are; a list that only shrinks counts nothing.
    const bool anyNew = std::any_of(shown.begin(), shown.end(), [&](const FormatNotice &notice) {
        return std::find(notices_.begin(), notices_.end(), notice) == notices_.end();
    });
    if (!shown.empty() && anyNew && countUsage_)
        countUsage_(UsageWeek::Used{UsageWeek::Feature::notice});
    assign(notices_, std::move(shown), &FormatWatch::noticesChanged);
}

std::optional<std::string> FormatWatch::installedVersion(const ProviderInstance &instance) const {
    const auto found = installed_.find(instance);
    return found == installed_.end() ? std::nullopt : std::optional(found->second);
}

// Adds a notice or updates the one with the same id. The same problem and version again changes
// nothing and writes nothing, so observers may call this on every round.
void FormatWatch::raise(FormatNotice candidate, const UpdateRule &installedOnUpdate) {
    const std::string id = candidate.id();
    const auto stored = raised_.find(id);
    if (stored == raised_.end()) {
        raised_.emplace(id, std::move(candidate));
        save();
        return;
    }
    if (stored->second.problem == candidate.problem && stored->second.version == candidate.version)
        return;
    // An update keeps the time of the first sighting, and with it the notice's place in the list.
    // installedOnUpdate has to read the stored notice before it is overwritten.
    candidate.seenAt = stored->second.seenAt;
    candidate.installedVersion = installedOnUpdate(stored->second);
    stored->second = std::move(candidate);
    save();
}

void FormatWatch::watch(Health health, Duration every, std::shared_ptr<Sleeper> sleeper,
                        std::shared_ptr<const WallClock> clock) {
    detach(pollHealth(this, std::move(health), every, std::move(sleeper), std::move(clock),
                      healthWatcher_.begin()),
           "watching the agents' transcripts");
}

// Works on parameters held in the coroutine's own frame and reaches the watch only through self,
// since the watch may be destroyed while the coroutine is suspended.
QCoro::Task<> FormatWatch::pollHealth(QPointer<FormatWatch> self, Health health, Duration every,
                                      std::shared_ptr<Sleeper> sleeper,
                                      std::shared_ptr<const WallClock> clock, Token token) {
    for (;;) {
        if (!token.alive())
            co_return;
        const auto result = co_await health();
        // Both are checked again because the await may have outlasted the watch or the token.
        if (!self || !token.alive())
            co_return;
        self->observe(result, clock->now());
        // Whether the sleep ran its full time does not matter: the token check at the head of the
        // loop decides whether to go on.
        const bool slept = co_await sleeper->sleep(every, token);
        static_cast<void>(slept);
    }
}

void FormatWatch::observe(const std::unordered_map<ProviderInstance, ParseHealth> &health,
                          Date at) {
    for (const auto &[instance, parsed] : health) {
        const auto updated = updatedAt_.find(instance);
        // Transcripts last written before the launch or the latest version change are ignored.
        // Launched at 10:00 and updated at 12:00, one modified at 11:00 is skipped and one
        // modified at exactly 12:00 is kept.
        const Date since =
            updated == updatedAt_.end() ? startedAt_ : std::max(updated->second, startedAt_);
        std::vector<const UnreadTranscript *> kept;
        for (const auto &transcript : parsed.notUnderstood)
            if (transcript.modifiedAt >= since)
                kept.push_back(&transcript);
        // No unread transcripts leaves an earlier notice standing; this observer never withdraws
        // one.
        if (kept.empty())
            continue;
        const UnreadTranscript *newest = kept.front();
        for (const auto *transcript : kept)
            if (transcript->modifiedAt > newest->modifiedAt)
                newest = transcript;
        std::string problem = newest->problem;
        // Three kept transcripts give the newest one's problem plus "(and 2 more written since)".
        if (kept.size() > 1)
            problem += " (and " + std::to_string(kept.size() - 1) + " more written since)";
        const auto installed = installedVersion(instance);
        // On an update the stored installed version wins. The dismissal key then stays the same,
        // so a dismissed notice whose count merely grows from 2 to 3 stays hidden.
        raise(FormatNotice(instance, FormatNotice::Source::transcripts, newest->version, installed,
                           std::move(problem), at, build_),
              [installed](const FormatNotice &stored) {
                  return stored.installedVersion ? stored.installedVersion : installed;
              });
    }
}

void FormatWatch::observe(const core::LiveSurvey &survey, const std::vector<Execution> &executions,
                          Date at) {
    // Instances are collected up front because the loop below writes to streaks_ and may insert
    // into it. Those with a streak but no register in this survey are included so that their
    // streak is reset.
    std::vector<ProviderInstance> instances;
    for (const auto &[instance, reading] : survey.registers)
        instances.push_back(instance);
    for (const auto &[instance, count] : streaks_)
        if (!survey.registers.contains(instance))
            instances.push_back(instance);

    for (const auto &instance : instances) {
        const auto reading = survey.registers.find(instance);
        if (reading == survey.registers.end()) {
            streaks_[instance] = 0;
            continue;
        }
        std::vector<Execution> used;
        // A session still starting up may not have registered yet, so it is not held against the
        // register.
        for (const auto &execution : executions)
            if (execution.instance == instance && execution.isPastStartup)
                used.push_back(execution);
        auto found = registerProblem(instance.provider, reading->second, used, survey.own);
        if (!found) {
            streaks_[instance] = 0;
            continue;
        }
        // The streak counts consecutive surveys with some problem, not necessarily the same one.
        // Were surveysBeforeNotice 3, the first two would pass silently and the third would raise;
        // later ones call raise again, which ignores repeats.
        if (++streaks_[instance] < surveysBeforeNotice)
            continue;
        const auto installed = installedVersion(instance);
        raise(FormatNotice(instance, FormatNotice::Source::register_, found->version, installed,
                           found->problem, at, build_),
              [installed](const FormatNotice &stored) {
                  return stored.installedVersion ? stored.installedVersion : installed;
              });
    }
}

void FormatWatch::observeUsageCheckProblem(const std::string &problem, ProviderID provider,
                                           const std::optional<std::string> &version, Date at) {
    const auto instance = ProviderInstance::local(provider);
    const auto installed = installedVersion(instance);
    // Unlike the other two sources, a version given here replaces the stored installed version. A
    // notice dismissed under 2.0 therefore gets a new key, and shows again, when the check fails
    // under 2.1.
    raise(FormatNotice(instance, FormatNotice::Source::usageCheck, version,
                       version ? version : installed, problem, at, build_),
          [version, installed](const FormatNotice &stored) -> std::optional<std::string> {
              if (version)
                  return version;
              return stored.installedVersion ? stored.installedVersion : installed;
          });
}

// Reads raised_ rather than notices_, so a dismissed notice still counts; one that names a machine
// does not.
bool FormatWatch::hasStoppedUsageCheck(ProviderID provider) const {
    return std::any_of(raised_.begin(), raised_.end(), [&](const auto &entry) {
        const FormatNotice &notice = entry.second;
        return notice.source == FormatNotice::Source::usageCheck && notice.provider == provider &&
               !notice.machine;
    });
}

void FormatWatch::installedVersions(
    const std::unordered_map<ProviderInstance, std::string> &versions, Date at) {
    if (versions == installed_)
        return;
    std::unordered_set<ProviderInstance> changed;
    // Compares against the old installed_, so it must run before the merge below. A first report
    // marks the instance as changed but leaves its streak and updatedAt_ alone.
    for (const auto &[instance, version] : versions) {
        const auto known = installed_.find(instance);
        if (known == installed_.end()) {
            changed.insert(instance);
        } else if (known->second != version) {
            // A first report after the launch resets nothing: only a change while running does.
            streaks_[instance] = 0;
            updatedAt_.insert_or_assign(instance, at);
            changed.insert(instance);
        }
    }
    // Merges rather than replaces: an instance absent from this report keeps its last known
    // version.
    for (const auto &[instance, version] : versions)
        installed_.insert_or_assign(instance, version);
    if (changed.empty())
        return;

    bool touched = false;
    for (auto entry = raised_.begin(); entry != raised_.end();) {
        FormatNotice &notice = entry->second;
        if (!changed.contains(notice.instance())) {
            ++entry;
            continue;
        }
        // The lookup cannot fail, as each changed instance was merged just above.
        const std::string current = installed_.at(notice.instance());
        if (!notice.installedVersion) {
            const std::string oldKey = dismissalKey(notice);
            notice.installedVersion = current;
            if (dismissed_.erase(oldKey) > 0)
                dismissed_.insert(dismissalKey(notice));
            touched = true;
            ++entry;
        } else if (*notice.installedVersion != current) {
            // The notice was about another installed version, so it goes; if the problem persists,
            // the observers raise it afresh.
            entry = raised_.erase(entry);
            touched = true;
        } else {
            ++entry;
        }
    }
    if (touched)
        save();
}

// Returns the first problem found, so the order of the checks is their precedence, from a register
// that cannot be read at all to a single missing session.
std::optional<FormatWatch::RegisterProblem> FormatWatch::registerProblem(
    ProviderID provider, const core::RegisterReading &reading, const std::vector<Execution> &used,
    const std::unordered_map<ExecutionID, std::unordered_set<core::LiveConversation>> &own) {
    using Kind = LiveSessionSurvey::Coverage::Kind;
    const std::string phrase = registerPhrase(provider);
    const bool codex = provider == ProviderID::codex;
    // True when used is empty, so partial coverage and missing entries are no problem while no
    // started session is past startup.
    const bool allOwned = std::all_of(used.begin(), used.end(), [&](const Execution &execution) {
        const auto found = own.find(execution.id);
        return found != own.end() && !found->second.empty();
    });
    const auto &coverage = reading.coverage;

    if (coverage.kind() == Kind::unavailable) {
        if (used.empty())
            return std::nullopt;
        return RegisterProblem{coverage.reason(), std::nullopt};
    }
    // Unreadable entries matter only if a used session has no live conversation of its own;
    // otherwise the gaps concern something else.
    if (coverage.kind() == Kind::partial && !allOwned) {
        const std::string unreadable = std::to_string(coverage.unreadable());
        const std::string total = std::to_string(coverage.total());
        if (codex)
            return RegisterProblem{"the open files of " + unreadable + " of " + total +
                                       " Codex processes could not be read",
                                   std::nullopt};
        return RegisterProblem{unreadable + " of the " + total + " entries in " + phrase +
                                   " could not be read",
                               std::nullopt};
    }
    if (!reading.unrecognizedStatuses.empty()) {
        // Taking the alphabetically first status keeps the wording stable between surveys with the
        // same statuses; a varying pick would look like a new problem to raise and be saved each
        // time.
        const auto first = std::min_element(
            reading.unrecognizedStatuses.begin(), reading.unrecognizedStatuses.end(),
            [](const auto &a, const auto &b) { return a.second < b.second; });
        return RegisterProblem{phrase + " reports a state Corvane does not know, \u201c" +
                                   first->second + "\u201d",
                               versionOf(reading, first->first)};
    }
    for (const auto &execution : used)
        if (reading.unidentified.contains(execution.id))
            return RegisterProblem{phrase + " no longer says which conversation a session is in",
                                   versionOf(reading, execution.id)};
    if (!codex)
        for (const auto &execution : used)
            if (reading.unstated.contains(execution.id))
                return RegisterProblem{phrase + " no longer says whether a session is working or "
                                                "waiting",
                                       versionOf(reading, execution.id)};
    // Partial coverage with an unowned session has already returned above, so here the session is
    // missing although no entries were reported unreadable.
    if (!allOwned) {
        if (codex)
            return RegisterProblem{"a Codex session Corvane started holds no thread lock",
                                   std::nullopt};
        return RegisterProblem{phrase + " has no entry for a session Corvane started",
                               std::nullopt};
    }
    return std::nullopt;
}

} // namespace corvane::ui
