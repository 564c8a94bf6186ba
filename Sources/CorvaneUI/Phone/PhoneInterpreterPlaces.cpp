/*
 * Turns folder names, project names and row numbers from the phone into listings, and starts new
 * sessions. places gathers what is on offer; the matching methods act on a single match or else
 * save a listing in lastListing_, where newNumber finds the row for a number sent later. Starts by
 * number, by name or in a new folder meet in startIn, which checks the folder, launches, records
 * the project memberships and leaves the reply to follow. Store, disk and remote calls run through
 * offMain, and a Token shows afterwards whether the console is still there.
 */
#include "CorvaneUI/Phone/PhoneInterpreter.h"

#include "CorvaneCore/Console/ConsoleFolderName.h"
#include "CorvaneCore/Files/Automounts.h"
#include "CorvaneCore/Files/BrowserOrder.h"
#include "CorvaneCore/Files/FolderSearch.h"
#include "CorvaneCore/Files/LocalSubfolders.h"
#include "CorvaneCore/Files/ProjectFileSystem.h"
#include "CorvaneCore/Store/SessionStoreProtocols.h"
#include "CorvaneUI/App/AppSettings.h"
#include "CorvaneUI/Browser/UserProjects.h"
#include "CorvaneUI/Machines/MachineServicePort.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/NewSession/NewSessionJoining.h"

#include "model/ListTier.h"
#include "model/ProjectFileError.h"

#include <sys/stat.h>

#include <QPointer>

#include <algorithm>

namespace corvane::ui {

using core::ConsoleListing;
using core::ConsolePlace;
using core::ConsolePlaceMatch;
using core::ConsoleScope;
using core::ConsoleSection;
namespace Replies = core::ConsoleReplies;

namespace {

// Applied after current sessions are put in front, so earlier ones are dropped first.
constexpr std::size_t placeSessionsLimit = 50;

// The characters trimmed from a new folder's name: the space separators and the tab.
bool isBlankAt(std::string_view text, std::size_t at, std::size_t &length) {
    // In UTF-8 the space and tab take one byte, U+00A0 two and the others three, which is why the
    // matched length is handed back. It is set only on a match.
    static constexpr std::string_view blanks[] = {
        " ",      "\t",     "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004",
        "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u202F", "\u205F", "\u3000"};
    for (auto blank : blanks)
        if (text.substr(at, blank.size()) == blank) {
            length = blank.size();
            return true;
        }
    return false;
}

// Strips one blank per round from the front, then from the end, until a round finds none. Blanks
// inside the name stay: a tab, "My work" and a space give "My work".
std::string trimmedName(std::string_view name) {
    std::size_t length = 0;
    for (bool again = true; again && !name.empty();) {
        again = false;
        if (isBlankAt(name, 0, length)) {
            name.remove_prefix(length);
            again = true;
        }
    }
    for (bool again = true; again && !name.empty();) {
        again = false;
        // The width of the last character is unknown, so tails of one, two and three bytes are
        // tried. The blank must fill the whole tail: in "a x" the two-byte tail starts with a
        // blank of length 1, and without the length test the x would be lost.
        for (std::size_t size = 1; size <= 3 && size <= name.size(); ++size)
            if (isBlankAt(name, name.size() - size, length) && length == size) {
                name.remove_suffix(size);
                again = true;
                break;
            }
    }
    return std::string(name);
}

} // namespace

// Projects come before folders, and this is the order in which the matcher receives them.
std::vector<ConsolePlace> PhoneInterpreter::Places::joined() const {
    std::vector<ConsolePlace> all = projects;
    all.insert(all.end(), folders.begin(), folders.end());
    return all;
}

// Places.

std::string PhoneInterpreter::machineName(const MachineID &machine) const {
    if (services_.machines)
        if (auto name = services_.machines->name(machine))
            return *name;
    return "another computer";
}

// Prefers the name recorded by places, then the last part of the path.
std::string PhoneInterpreter::folderName(const ProjectKey &folder) const {
    if (auto known = knownFolders_.find(folder); known != knownFolders_.end())
        return known->second.displayName();
    const std::filesystem::path path(folder.path());
    std::string name = path.filename().string();
    // A trailing slash leaves filename empty: "/a/b/" gives "b" through its parent. The root has
    // no name either way, so the path itself is returned.
    if (name.empty())
        name = path.parent_path().filename().string();
    return name.empty() ? folder.path() : name;
}

// The machine name is set for remote folders only, and newList relies on its absence to tell local
// ones.
ConsolePlace PhoneInterpreter::folderPlace(const ProjectKey &folder) const {
    std::optional<std::string> machine;
    if (folder.machine())
        machine = machineName(*folder.machine());
    return ConsolePlace{ConsoleScope::folder(folder), folderName(folder), machine};
}

// No machine means this computer, which is always on offer. For a remote one, true also proves
// that services_.machines is set, and startIn depends on that.
bool PhoneInterpreter::offers(const std::optional<MachineID> &machine) const {
    return !machine || (services_.machines && services_.machines->shows(machine));
}

// Makes a test that tells current sessions from earlier ones. With folding switched off, every
// session passes.
QCoro::Task<PhoneInterpreter::TierTest> PhoneInterpreter::currentTier() {
    if (!services_.settings->foldsEarlierSessions())
        co_return [](const SessionSummary &) { return true; };
    const Token life = life_;
    ListActivity activity = ListActivity::empty;
    try {
        auto store = services_.store;
        auto work1 = [store] { return store->listActivity(); };
        activity = co_await offMain(*services_.background, work1);
    } catch (...) {
        activity = ListActivity::empty;
    }
    // This test only fills the return value; callers check their own token before they use it.
    if (!life.alive())
        co_return [](const SessionSummary &) { return false; };
    // The prompt times are read here before the next line moves activity away. Both objects are
    // shared, so copies of the test do not duplicate them.
    auto days = std::make_shared<WorkingDays>(activity.promptTimes, services_.calendar);
    auto kept = std::make_shared<ListActivity>(std::move(activity));
    const Calendar calendar = services_.calendar;
    // The test may outlive the console. It then treats sessions as not live instead of reaching
    // through a dead pointer.
    const QPointer<PhoneInterpreter> console(this);
    co_return [console, days, kept, calendar](const SessionSummary &summary) {
        const bool live = console && (console->services_.sessions->runningSession(summary) ||
                                      console->services_.sessions->isRunningElsewhere(summary));
        std::optional<ThreadActivity> thread;
        if (auto found = kept->threads.find(summary.activityThread()); found != kept->threads.end())
            thread = found->second;
        return ListTierRule::tier(summary, thread, *days, live, calendar) == ListTier::current;
    };
}

// Collects folders with sessions, active projects and, on request, the folders with current
// sessions. That last part needs a further store read, so only newList asks for it.
QCoro::Task<PhoneInterpreter::Places> PhoneInterpreter::places(bool withCurrentTier) {
    const Token life = life_;
    std::vector<SessionSummary> sessions;
    try {
        auto store = services_.store;
        // Sessions of both providers are read, because here they only show which folders are in
        // use.
        const SessionFilter filter({ProviderID::claudeCode, ProviderID::codex}, std::nullopt,
                                   std::nullopt, false, false, false, false, false,
                                   SessionFilter::Sort::lastActivity, false, std::nullopt);
        auto work2 = [store, filter] { return store->sessions(filter); };
        sessions = co_await offMain(*services_.background, work2);
    } catch (...) {
        sessions.clear();
    }
    if (!life.alive())
        co_return {};
    TierTest current;
    // Without the flag this function stays empty and must not be called; the loop that uses it is
    // under the same flag.
    if (withCurrentTier) {
        current = co_await currentTier();
        if (!life.alive())
            co_return {};
    }

    Places gathered;
    for (const auto &hit : core::FolderSearch::folders(sessions)) {
        const ProjectKey key = hit.id();
        if (!offers(key.machine()))
            continue;
        // Recorded before folderPlace is called, which takes the display name from this map.
        knownFolders_.insert_or_assign(key, hit.project);
        gathered.folders.push_back(folderPlace(key));
    }
    if (withCurrentTier) {
        for (const auto &summary : sessions) {
            // Only a current session whose folder is known, not missing and on an offered machine
            // brings its folder into the list.
            if (!summary.project() ||
                summary.availability() == SessionAvailability::folderMissing ||
                !offers(summary.machine()) || !current(summary))
                continue;
            const ProjectKey key = summary.project()->key();
            // A folder with several current sessions gets one entry, at the place of its first
            // session in the store's order.
            const bool listed =
                std::any_of(gathered.currentFolders.begin(), gathered.currentFolders.end(),
                            [&](const ConsolePlace &place) {
                                return place.scope == ConsoleScope::folder(key);
                            });
            if (!listed)
                gathered.currentFolders.push_back(folderPlace(key));
        }
    }
    if (services_.userProjects) {
        auto active = services_.userProjects->active();
        // Projects are sorted by name, while folders keep the order of the search.
        std::stable_sort(active.begin(), active.end(), [](const auto &a, const auto &b) {
            return core::browserCompare(a.name, b.name) < 0;
        });
        for (const auto &project : active)
            gathered.projects.push_back(
                ConsolePlace{ConsoleScope::project(project.id()), project.name, std::nullopt});
    }
    co_return gathered;
}

// Place listings.

QCoro::Task<std::string> PhoneInterpreter::listMatching(std::string words) {
    const Token life = life_;
    Places gathered = co_await places(false);
    if (!life.alive())
        co_return std::string();
    // One match goes straight to its sessions. In the other cases the gathered places are passed
    // along, so they need not be read again.
    const auto match = ConsolePlaceMatch::match(words, gathered.joined());
    if (match.kind == ConsolePlaceMatch::Kind::one)
        co_return co_await listSessions(match.places.front());
    co_return co_await placeListing(std::move(words), false, std::nullopt, std::move(gathered));
}

// Lists the places that fit the words. starting decides whether a chosen row starts a session
// there or shows its sessions. Without any match the reply is a hint, and the last listing stays
// as it was.
QCoro::Task<std::string> PhoneInterpreter::placeListing(std::string words, bool starting,
                                                        std::optional<std::string> prompt,
                                                        std::optional<Places> among) {
    const Token life = life_;
    if (!among) {
        among = co_await places(false);
        if (!life.alive())
            co_return std::string();
    }
    const auto match = ConsolePlaceMatch::match(words, among->joined());
    if (match.kind == ConsolePlaceMatch::Kind::none)
        co_return Replies::nothingCalled(
            Replies::literal(words),
            starting ? Replies::Footer::startPlaces(parentFolderShown(), prompt.has_value())
                     : Replies::Footer::listPlaces());
    std::vector<ConsoleListing::Item> items;
    LastListing list{ConsoleListing({}, now())};
    for (const auto &place : match.places) {
        items.push_back(starting ? ConsoleListing::Item::startIn(place.scope)
                                 : ConsoleListing::Item::show(place.scope));
        // Each scope is stored once, however many rows refer to it.
        if (!list.place(place.scope))
            list.places.push_back(place);
    }
    // Taken before items is moved away, so that each row gets its empty section.
    const std::size_t count = items.size();
    list.listing = ConsoleListing(std::move(items), now());
    list.sections.assign(count, std::nullopt);
    list.kind = LastListing::Kind::places;
    list.words = words;
    list.isNear = match.kind == ConsolePlaceMatch::Kind::near;
    list.starting = starting;
    // The prompt stays with the listing, so a later message holding just a number can still start
    // with it.
    if (starting)
        list.prompt = prompt;
    // Saved before rendering, and render works on the local copy, so a change to lastListing_
    // during its wait does no harm.
    lastListing_ = list;
    co_return co_await render(list, list.listing.firstPage());
}

// Lists the sessions of a folder or project, newest first, with earlier ones in a section after
// the current ones.
QCoro::Task<std::string> PhoneInterpreter::listSessions(ConsolePlace place) {
    const Token life = life_;
    std::optional<SessionFilter> filter;
    std::optional<UserProject> project;
    if (const auto *id = std::get_if<UserProjectID>(&place.scope.identity)) {
        if (services_.userProjects)
            project = services_.userProjects->project(*id);
        // The place may come from an older listing, and the project may have gone since.
        if (!project)
            co_return std::string(Replies::projectGone);
        // No folder is named here, since a project can span several; membership is tested after
        // the read. For a folder, its key narrows the read itself.
        filter.emplace(std::set{ProviderID::claudeCode}, std::nullopt, std::nullopt, false, true,
                       false, false, false, SessionFilter::Sort::lastActivity, false, std::nullopt);
    } else {
        filter.emplace(std::set{ProviderID::claudeCode}, std::get<ProjectKey>(place.scope.identity),
                       std::nullopt, false, false, false, false, false,
                       SessionFilter::Sort::lastActivity, false, std::nullopt);
    }
    std::vector<SessionSummary> sessions;
    try {
        auto store = services_.store;
        auto work3 = [store, filter = *filter] { return store->sessions(filter); };
        sessions = co_await offMain(*services_.background, work3);
    } catch (...) {
        sessions.clear();
    }
    if (!life.alive())
        co_return std::string();
    // In a folder only the provider counts. In a project the session must also be a member and sit
    // on an offered machine.
    std::erase_if(sessions, [&](const SessionSummary &summary) {
        if (summary.provider() != ProviderID::claudeCode)
            return true;
        if (!project)
            return false;
        const auto &members = summary.userProjects();
        return std::find(members.begin(), members.end(), project->id()) == members.end() ||
               !offers(summary.machine());
    });
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const SessionSummary &a, const SessionSummary &b) {
                         return a.lastActivityAt() > b.lastActivityAt();
                     });

    std::vector<SessionKey> current;
    std::vector<SessionKey> older;
    // A project has its own setting for this, while a folder always separates older sessions.
    const bool folds = project ? project->foldsOlderSessions : true;
    if (folds && !sessions.empty()) {
        const TierTest isCurrent = co_await currentTier();
        if (!life.alive())
            co_return std::string();
        for (const auto &summary : sessions)
            (isCurrent(summary) ? current : older).push_back(summary.key());
        // When nothing is current, the older sessions become ordinary rows. Three old sessions and
        // no current one give three rows without an earlier section.
        if (current.empty())
            std::swap(current, older);
    } else {
        for (const auto &summary : sessions)
            current.push_back(summary.key());
    }
    std::vector<ConsoleListing::Item> items;
    std::vector<std::optional<ConsoleSection>> sections;
    for (const auto &key : current) {
        items.push_back(ConsoleListing::Item::session(key));
        sections.push_back(std::nullopt);
    }
    for (const auto &key : older) {
        items.push_back(ConsoleListing::Item::session(key));
        sections.push_back(ConsoleSection::earlier);
    }
    // Both vectors are cut at the same point, so each row keeps its section. With 45 current and
    // 20 earlier sessions, 5 earlier ones remain.
    if (items.size() > placeSessionsLimit) {
        items.erase(items.begin() + placeSessionsLimit, items.end());
        sections.erase(sections.begin() + placeSessionsLimit, sections.end());
    }
    LastListing list{ConsoleListing(std::move(items), now()), std::move(sections)};
    list.kind = LastListing::Kind::sessions;
    list.in = place;
    lastListing_ = list;
    co_return co_await render(list, list.listing.firstPage());
}

// The new command.

QCoro::Task<std::string> PhoneInterpreter::newList(std::optional<std::string> prompt) {
    const Token life = life_;
    Places gathered = co_await places(true);
    if (!life.alive())
        co_return std::string();
    // Local folders come first, then those on connected machines. startIn would refuse a folder on
    // a machine that is not connected, so it is not offered.
    std::vector<ConsolePlace> offered;
    for (const auto &place : gathered.currentFolders)
        if (!place.machine)
            offered.push_back(place);
    if (services_.machines)
        for (const auto &place : gathered.currentFolders) {
            const auto *key = std::get_if<ProjectKey>(&place.scope.identity);
            if (key && key->machine() && services_.machines->isConnected(*key->machine()))
                offered.push_back(place);
        }
    std::vector<ConsoleListing::Item> items;
    std::vector<std::optional<ConsoleSection>> sections;
    LastListing list{ConsoleListing({}, now())};
    // Adds a row and its section together. places keeps one entry for a scope, the latest, while
    // rows already added stay.
    const auto add = [&](const ConsolePlace &place, ConsoleSection section) {
        items.push_back(ConsoleListing::Item::startIn(place.scope));
        sections.push_back(section);
        std::erase_if(list.places, [&](const ConsolePlace &p) { return p.scope == place.scope; });
        list.places.push_back(place);
    };
    for (const auto &place : gathered.projects)
        add(place, ConsoleSection::projects);
    for (const auto &place : offered)
        add(place, ConsoleSection::recentFolders);
    list.listing = ConsoleListing(std::move(items), now());
    list.sections = std::move(sections);
    list.kind = LastListing::Kind::startPlaces;
    list.prompt = std::move(prompt);
    lastListing_ = list;
    co_return co_await render(list, list.listing.firstPage());
}

QCoro::Task<std::string> PhoneInterpreter::newNumber(long long number,
                                                     std::optional<std::string> prompt) {
    // Copied out of lastListing_; with no listing saved, the lookup gets none.
    std::optional<ConsoleListing> listing;
    if (lastListing_)
        listing = lastListing_->listing;
    const auto found = ConsoleListing::lookup(number, listing, now());
    switch (found.kind) {
    case ConsoleListing::Lookup::Kind::item:
        // A session row names no place in which something could be started.
        if (found.item->kind == ConsoleListing::Item::Kind::session)
            co_return Replies::notAPlace(number);
        {
            // The listing's prompt is taken even if this message brings its own, and the message's
            // own prompt wins.
            auto taken = takeListingPrompt();
            co_return co_await start(std::get<ConsoleScope>(found.item->subject),
                                     prompt ? prompt : taken);
        }
    case ConsoleListing::Lookup::Kind::outOfRange:
        co_return Replies::noSuchNumber(number, found.shown);
    // The number is not applied to the fresh listing made below, because its rows may have changed
    // places. The user picks again, and the prompt goes along.
    case ConsoleListing::Lookup::Kind::stale:
        break;
    }
    if (lastListing_)
        co_return Replies::listingIsOld(co_await redo(*lastListing_, prompt));
    co_return Replies::listingIsOld(co_await newList(prompt));
}

QCoro::Task<std::string> PhoneInterpreter::newMatching(std::string words,
                                                       std::optional<std::string> prompt) {
    const Token life = life_;
    Places gathered = co_await places(false);
    if (!life.alive())
        co_return std::string();
    // A single match starts at once. Otherwise the matches are listed as places to start in,
    // together with the prompt.
    const auto match = ConsolePlaceMatch::match(words, gathered.joined());
    if (match.kind == ConsolePlaceMatch::Kind::one)
        co_return co_await start(match.places.front().scope, prompt);
    co_return co_await placeListing(std::move(words), true, std::move(prompt), std::move(gathered));
}

// Checks the name, makes sure the volume answers, creates the folder and starts a session there.
// Each failure returns its own reply, and nothing is started.
QCoro::Task<std::string> PhoneInterpreter::newFolder(std::string name,
                                                     std::optional<std::string> prompt) {
    if (auto refusal = core::ConsoleFolderName::refusal(name))
        co_return refusal->reply();
    const std::string trimmed = trimmedName(name);
    const std::filesystem::path folder = services_.settings->newFoldersParent() / trimmed;
    // These texts are made before the first wait, so the replies for a failed creation need no
    // console member.
    const std::string nameShown = Replies::literal(trimmed);
    const std::string parentShown = Replies::literalPath(parentFolderShown());
    const Token life = life_;

    // Only whether the volume answers matters: a hung mount must not take the reply with it.
    const std::string path = folder.string();
    // Copied into the work, so the background thread does not reach through the console.
    auto reader = services_.localFolders;
    auto work4 = [reader, path] {
        return reader->read<bool>([path] {
            struct stat facts {};
            (void)::lstat(path.c_str(), &facts);
            // A path that does not exist is also an answer, and the usual one for a folder that is
            // yet to be made.
            return true;
        });
    };
    const auto probed = co_await offMain(*services_.background, work4);
    if (!life.alive())
        co_return std::string();
    // An empty result means that the read did not come back, so creating the folder, which could
    // hang on the same volume, is not tried.
    if (!probed)
        co_return Replies::folderDidNotAnswer(parentShown);

    try {
        auto files = services_.fileSystem;
        auto work5 = [files, path] { return files->createFolder(path); };
        co_await offMain(*services_.background, work5);
    } catch (const ProjectFileError &error) {
        // An existing folder is refused and not reused, so the user learns that nothing new was
        // made.
        switch (error.kind()) {
        case ProjectFileError::Kind::protected_:
            co_return Replies::folderNotMade(
                nameShown, parentShown,
                "It would be inside an agent's own data, which Corvane never changes");
        case ProjectFileError::Kind::exists:
            co_return Replies::folderExists(nameShown, parentShown);
        default:
            co_return Replies::folderNotMade(nameShown, parentShown,
                                             error.text().value_or(error.what()));
        }
    } catch (const std::exception &error) {
        co_return Replies::folderNotMade(nameShown, parentShown, error.what());
    }
    // Needed before note and parentFolderShown, which both use the console.
    if (!life.alive())
        co_return std::string();
    note("Made " + trimmed + " in " + parentFolderShown());
    // No machine stands for this computer. The canonical path keeps another spelling of the same
    // folder from giving a second key.
    const ProjectKey key =
        ProjectKey::withCanonicalPath(std::nullopt, ProjectKey::canonical(folder));
    const std::string started = co_await startIn(key, std::nullopt, std::move(prompt));
    co_return Replies::joined(Replies::madeFolder(nameShown, parentShown), started);
}

// Starting.

QCoro::Task<std::string> PhoneInterpreter::start(ConsoleScope scope,
                                                 std::optional<std::string> prompt) {
    // A folder can be started in directly; a project must first be turned into one of its folders.
    if (const auto *folder = std::get_if<ProjectKey>(&scope.identity))
        co_return co_await startIn(*folder, std::nullopt, std::move(prompt));
    std::optional<UserProject> project;
    if (services_.userProjects)
        project = services_.userProjects->project(std::get<UserProjectID>(scope.identity));
    // A listing can be older than the project's state, so a project archived or removed since then
    // is refused here.
    if (!project || project->isArchived())
        co_return std::string(Replies::projectGone);
    // The test lets startFolder choose only among folders on offered machines, and a console that
    // is gone offers none.
    const QPointer<PhoneInterpreter> console(this);
    const auto folder = NewSessionJoining::startFolder(
        *project, [console](const std::optional<MachineID> &machine) {
            return console && console->offers(machine);
        });
    if (!folder)
        co_return Replies::projectHasNoFolders(Replies::literal(project->name));
    // The project goes along, so that it can be joined and named in the log and the reply.
    co_return co_await startIn(*folder, project, std::move(prompt));
}

// Tells three cases apart: the folder is there, it is missing, or nobody could say. A failure to
// ask is never taken as proof that the folder is missing.
QCoro::Task<PhoneInterpreter::FolderLook> PhoneInterpreter::look(ProjectKey folder) {
    // Its answer is read from the frame alone after each wait, so it needs no owner check.
    std::optional<ProjectRef> known;
    if (auto found = knownFolders_.find(folder); found != knownFolders_.end())
        known = found->second;
    if (folder.machine()) {
        if (!services_.machines)
            co_return FolderLook{FolderLook::Kind::notAnswering, std::nullopt};
        // Starts as unknown, which ends as not answering. The same value stands in when the guard
        // has no service to call.
        core::RemoteFolderAnswer answer{core::RemoteFolderAnswer::Unknown{"no such computer"}};
        try {
            auto guard = services_.machines->serviceGuard();
            const std::string path = folder.path();
            const MachineID machine = *folder.machine();
            auto work6 = [guard, path, machine] {
                return guard
                    ->with([&](MachineServicePort &port) { return port.folder(path, machine); })
                    .value_or(core::RemoteFolderAnswer{
                        core::RemoteFolderAnswer::Unknown{"no such computer"}});
            };
            answer = co_await offMain(*services_.background, work6);
        } catch (...) {
            co_return FolderLook{FolderLook::Kind::notAnswering, std::nullopt};
        }
        // The path belongs to another machine, so the local disk must not be read for its
        // repository. The reader passed here returns nothing, which leaves what is already known
        // about the folder.
        if (std::holds_alternative<core::RemoteFolderAnswer::Exists>(answer.value))
            co_return FolderLook{FolderLook::Kind::there,
                                 NewSessionJoining::commonGitDirectory(
                                     folder, known, [](const std::filesystem::path &) {
                                         return std::optional<std::string>();
                                     })};
        if (std::holds_alternative<core::RemoteFolderAnswer::Missing>(answer.value))
            co_return FolderLook{FolderLook::Kind::missing, std::nullopt};
        co_return FolderLook{FolderLook::Kind::notAnswering, std::nullopt};
    }
    auto reader = services_.localFolders;
    auto work7 = [reader, folder, known] {
        return reader->read<FolderLook>([folder, known] {
            // An automounted path counts as missing and is turned away before stat, because
            // touching such a path can set off a mount.
            const auto resolved = core::Automounts::resolved(folder.path());
            if (!resolved || core::Automounts::isAutomounted(*resolved))
                return FolderLook{FolderLook::Kind::missing, std::nullopt};
            struct stat facts {};
            // A plain file at this path also counts as missing, since a session needs a directory.
            if (::stat(resolved->c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode))
                return FolderLook{FolderLook::Kind::missing, std::nullopt};
            return FolderLook{FolderLook::Kind::there,
                              NewSessionJoining::commonGitDirectory(
                                  folder, known, NewSessionJoining::readCommonGitDirectory)};
        });
    };
    const auto looked = co_await offMain(*services_.background, work7);
    // No value means that the local read got no answer in time, which is not the same as a missing
    // folder.
    co_return looked.value_or(FolderLook{FolderLook::Kind::notAnswering, std::nullopt});
}

// The common end of the ways to start. It refuses an unreachable machine or folder before
// launching, so a refusal leaves no session behind.
QCoro::Task<std::string> PhoneInterpreter::startIn(ProjectKey folder,
                                                   std::optional<UserProject> from,
                                                   std::optional<std::string> prompt) {
    const ConsolePlace place = folderPlace(folder);
    const std::string label = place.label();
    const std::string quoted = Replies::literal(label);
    if (folder.machine()) {
        // Must come before the connection test, which uses services_.machines without checking it.
        if (!offers(folder.machine()))
            co_return Replies::folderMissing(quoted);
        if (!services_.machines->isConnected(*folder.machine()))
            co_return Replies::machineNotConnected(
                Replies::literal(machineName(*folder.machine())));
    }
    const Token life = life_;
    const FolderLook looked = co_await look(folder);
    if (!life.alive())
        co_return std::string();
    switch (looked.kind) {
    case FolderLook::Kind::notAnswering:
        // The reply names the machine for a remote folder and the folder itself for a local one,
        // as that is what failed to answer.
        if (folder.machine())
            co_return Replies::notAnswering(Replies::literal(machineName(*folder.machine())));
        co_return Replies::folderDidNotAnswer(quoted);
    case FolderLook::Kind::missing:
        co_return Replies::folderMissing(quoted);
    case FolderLook::Kind::there:
        break;
    }
    std::vector<UserProjectID> joining;
    if (services_.userProjects) {
        // The projects to join are settled before the launch, so the launch and the membership
        // records below use the same list.
        const NewSessionJoining rules(*services_.userProjects);
        for (const auto &choice : rules.choices(from ? std::optional(from->id()) : std::nullopt,
                                                folder, looked.repository))
            joining.push_back(choice.project.id());
    }
    // Named before the await: GCC 12 destroys the temporaries of a co_await twice, and a
    // computer's agent carries its machine's name on the heap.
    std::filesystem::path where(folder.path());
    ProviderInstance agent{folder.machine(), ProviderID::claudeCode};
    auto starting = services_.sessions->startReporting(std::move(where), std::move(agent), joining);
    const StartOutcome outcome = co_await std::move(starting);
    if (!life.alive())
        co_return std::string();
    // No session exists in this case, so no membership is recorded and nothing is followed.
    if (const auto *failed = std::get_if<StartOutcome::Failed>(&outcome.value))
        co_return Replies::startFailed(quoted, reason(failed->error));
    const SessionKey key = std::get<StartOutcome::Launched>(outcome.value).key;
    const Date at = now();
    for (std::size_t i = 0; i < joining.size(); ++i) {
        try {
            auto store = services_.store;
            // Each membership is dated one millisecond after the one before, which keeps their
            // order: three projects get at, at plus 1 ms and at plus 2 ms.
            const Date when = at + std::chrono::duration_cast<Date::duration>(
                                       std::chrono::milliseconds(static_cast<long long>(i)));
            auto work8 = [store, key, id = joining[i], when] {
                store->setMembership(true, {key}, id, when);
            };
            co_await offMain(*services_.background, work8);
        } catch (...) {
            // A membership that cannot be recorded does not hold the start back.
        }
        // Tested on each round, because the next one reads services_ again. Leaving here gives up
        // the reply and the remaining memberships, but the session is already launched.
        if (!life.alive())
            co_return std::string();
    }
    if (from)
        note("Started a session in " + from->name + ", in " + label);
    else
        note("Started a session in " + label);
    // The quoted label is for replies and the bare one for the log. The last field is empty, which
    // makes follow treat this as a new session and not a resumed one.
    PhoneLaunch launch{key,
                       quoted,
                       label,
                       Replies::literalPath(displayPath(folder)),
                       from ? std::optional(Replies::literal(from->name)) : std::nullopt,
                       std::move(prompt),
                       std::nullopt};
    // No lead is passed; newFolder puts its own sentence in front of the text that comes back.
    co_return co_await follow(std::move(launch), std::nullopt);
}

} // namespace corvane::ui
