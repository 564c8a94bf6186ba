/*
 * Keeps the choices made in a New Session sheet consistent with one another and turns them into
 * the call that starts the session. Changes of computer go through select() or refreshMachine(),
 * which bring the folder, the facts and the lists-only mark along; the getters derive statuses,
 * notes and project choices from those fields on demand. Some const getters also start background
 * work: they answer at once from mutable caches, and a coroutine later stores its result and
 * signals the change. start() sorts the same projectChoices() the form lists, so what is ticked
 * there is what is handed over.
 */
#include "CorvaneUI/WindowModel/NewSessionModel.h"

#include "CorvaneUI/Browser/UserProjects.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Machines/RemoteFolderModel.h"
#include "CorvaneUI/Presentation/MachineWording.h"
#include "CorvaneUI/WindowModel/NewSessionEntry.h"
#include "CorvaneUI/WindowModel/SessionStarting.h"
#include "CorvaneUI/WindowModel/WindowFlags.h"

#include "CorvaneCore/Files/FilePaths.h"

#include <algorithm>
#include <system_error>

namespace corvane::ui {

using core::FilePaths;
using MachineKind = core::MachineState::Kind;

namespace {

// A missing badge and a badge without a state both count as not connected.
bool isConnected(const std::optional<MachineBadge> &badge) {
    return badge && badge->state && badge->state->kind == MachineKind::connected;
}

// The application's folder on the computer is unsafe in a terminal: its sessions can only be
// listed.
bool runtimeFolderUnsafe(const core::MachineStatus &status) {
    for (const core::MachineCheck &check : status.checklist)
        if (const auto *folder = std::get_if<core::MachineCheck::RuntimeFolder>(&check.value()))
            if (!folder->terminalSafe)
                return true;
    // A checklist with no runtime folder check ends here too, so the computer is not marked as
    // lists-only.
    return false;
}

} // namespace

NewSessionModel::NewSessionModel(Services services, Facets facets, NewSessionPlace place,
                                 std::optional<UserProjectID> fromProject, QObject *parent)
    : services_(services), facets_(facets) {
    setParent(parent);
    // A project passed in wins over the one kept in the window's flags. It is settled here once;
    // later changes to the flags do not reach this sheet.
    fromProject_ = fromProject ? fromProject : facets_.flags.newSessionProject();
    machine_ = std::move(place.machine);
    directory_ = std::move(place.directory);
    provider_ = ProviderID::claudeCode;
    // Needs machine_ and directory_ already set, because it may replace both. If the preset
    // computer is not shown, chosen_ is still empty, so the sheet opens on this computer with no
    // folder and the preset folder is dropped.
    refreshMachine();
    // The agent is preselected once: one that becomes ready later leaves the choice alone.
    const Statuses now = statuses();
    // The order of allProviderIDs decides between several ready agents; with none ready, the
    // default set above stays.
    for (ProviderID agent : allProviderIDs)
        if (auto found = now.find(agent); found != now.end() && found->second.isReady()) {
            provider_ = agent;
            break;
        }
}

NewSessionModel::~NewSessionModel() = default;

// Leaves chosen_ alone: select() files the folder under its computer when the user moves to
// another one.
void NewSessionModel::setDirectory(std::optional<std::filesystem::path> directory) {
    assign(directory_, std::move(directory), &NewSessionModel::directoryChanged);
}

void NewSessionModel::setProvider(ProviderID provider) {
    assign(provider_, provider, &NewSessionModel::providerChanged);
}

void NewSessionModel::closeFolderSheet() {
    assign(folderSheet_, std::shared_ptr<RemoteFolderModel>(),
           &NewSessionModel::folderSheetChanged);
}

// Has three outcomes: this computer has no facts and is never lists-only; a shown computer gets
// both from its status; one that is not shown, or a missing machines model, sends the sheet back
// to this computer.
void NewSessionModel::refreshMachine() {
    if (!machine_) {
        assign(facts_, std::optional<core::MachineFacts>(), &NewSessionModel::factsChanged);
        assign(listsOnly_, false, &NewSessionModel::listsOnlyChanged);
        return;
    }
    const MachinesModel *machines = services_.machines;
    if (machines && machines->shows(machine_)) {
        const auto status = machines->status(*machine_);
        // While no status is known the facts are none, which statuses() reports as checking rather
        // than as not installed.
        assign(facts_, status ? status->facts : std::nullopt, &NewSessionModel::factsChanged);
        assign(listsOnly_, status ? runtimeFolderUnsafe(*status) : false,
               &NewSessionModel::listsOnlyChanged);
        return;
    }
    // The computer went away: back to this computer and the folder last chosen here.
    chosen_.erase(machine_);
    // Cleared only after the erase above, which still needs the id of the computer that went away.
    assign(machine_, std::optional<MachineID>(), &NewSessionModel::machineChanged);
    const auto here = chosen_.find(std::nullopt);
    assign(directory_,
           here != chosen_.end() ? std::optional(here->second)
                                 : std::optional<std::filesystem::path>(),
           &NewSessionModel::directoryChanged);
    // machine_ is none by now, so this call takes the first branch, clears the facts of the lost
    // computer and goes no deeper.
    refreshMachine();
}

// This computer's agents are judged from the runner's installations, another computer's from its
// facts. The result has an entry for each id in allProviderIDs.
NewSessionModel::Statuses NewSessionModel::statuses() const {
    Statuses list;
    const auto &on = machine();
    for (ProviderID agent : allProviderIDs) {
        if (!on) {
            list[agent] =
                NewSessionAgentStatus::of(ProviderInstance::local(agent), services_.installations);
            continue;
        }
        const auto &known = facts();
        if (!known) {
            list[agent] = NewSessionAgentStatus::checking();
            continue;
        }
        // A tool that is listed but has no path counts as not installed, the same as one that is
        // not listed.
        const auto tool = known->tools.find(agent);
        list[agent] = tool != known->tools.end() && tool->second.path
                          ? NewSessionAgentStatus::ready()
                          : NewSessionAgentStatus::notInstalled();
    }
    return list;
}

NewSessionAgentStatus NewSessionModel::status() const {
    const Statuses list = statuses();
    const auto found = list.find(provider());
    return found != list.end() ? found->second : NewSessionAgentStatus::checking();
}

std::vector<NewSessionMachineChoice> NewSessionModel::machineChoices() const {
    const MachinesModel *machines = services_.machines;
    // With no other computer known the list is empty, rather than holding this computer as its
    // single choice.
    if (!machines || machines->orderedBadges().empty())
        return {};
    std::vector<NewSessionMachineChoice> list{
        {std::nullopt, "This computer", "laptopcomputer", true}};
    for (const MachineBadge &badge : machines->orderedBadges()) {
        if (!machines->shows(badge.machine))
            continue;
        list.push_back({badge.machine, MachineWording::machineChoice(badge.name, badge.state),
                        badge.icon, badge.state && badge.state->kind == MachineKind::connected});
    }
    return list;
}

std::optional<MachineBadge> NewSessionModel::badge() const {
    const auto &on = machine();
    const MachinesModel *machines = services_.machines;
    if (!on || !machines)
        return std::nullopt;
    const auto &badges = machines->badges();
    const auto found = badges.find(*on);
    if (found == badges.end())
        return std::nullopt;
    return found->second;
}

// None means this computer. For another computer there is always some text, since a generic name
// stands in when the entry has no badge for it.
std::optional<std::string> NewSessionModel::machineName() const {
    const auto &on = machine();
    if (!on)
        return std::nullopt;
    const auto known = facets_.newSession.machineBadge(on);
    return known ? known->name : std::string("another computer");
}

std::optional<std::string> NewSessionModel::home() const {
    const auto &on = machine();
    const MachinesModel *machines = services_.machines;
    if (!on || !machines)
        return std::nullopt;
    const auto &homes = machines->homes();
    const auto found = homes.find(*on);
    if (found == homes.end())
        return std::nullopt;
    return found->second;
}

void NewSessionModel::select(std::optional<MachineID> picked) {
    if (picked == machine_)
        return;
    // Filed under the computer being left, so this must come before machine_ changes. With /a
    // chosen here, picking another computer and then coming back restores /a; a folder that was
    // cleared is forgotten instead of returning.
    if (directory_)
        chosen_[machine_] = *directory_;
    else
        chosen_.erase(machine_);
    assign(machine_, picked, &NewSessionModel::machineChanged);
    const auto there = chosen_.find(picked);
    assign(directory_,
           there != chosen_.end() ? std::optional(there->second)
                                  : std::optional<std::filesystem::path>(),
           &NewSessionModel::directoryChanged);
    // Until this call facts_ and listsOnly_ still describe the computer that was left. If the
    // picked one is not shown, the call falls back to this computer and whatever folder is filed
    // for it.
    refreshMachine();
}

// None means that the computer itself does not stand in the way of starting. A text here also
// withholds holdNote(), keeps chooseOnMachine() from opening the picker and is passed to the rules
// in canStart().
std::optional<std::string> NewSessionModel::machineNote() const {
    if (!machine())
        return std::nullopt;
    const std::string name = machineName().value_or("another computer");
    const auto chosenBadge = badge();
    if (isConnected(chosenBadge)) {
        if (!listsOnly())
            return std::nullopt;
        return MachineWording::listedButNotStarted(name);
    }
    return MachineWording::cantStartThere(name, chosenBadge ? chosenBadge->state : std::nullopt);
}

// Gives way to machineNote(): whether a session would be kept running matters only where one can
// be started. On this computer badge() is none, so there is no note.
std::optional<NewSessionHoldNote> NewSessionModel::holdNote() const {
    const auto chosenBadge = badge();
    const auto &known = facts();
    if (machineNote() || !known || !chosenBadge)
        return std::nullopt;
    auto text = MachineWording::notKeptRunning(chosenBadge->name, known->tmux);
    if (!text)
        return std::nullopt;
    return NewSessionHoldNote{chosenBadge->icon, std::move(*text)};
}

std::vector<std::filesystem::path>
NewSessionModel::projectFolders(const std::optional<MachineID> &on) const {
    const UserProjects *projects = services_.userProjects;
    if (!projects)
        return {};
    std::vector<UserProject> active = projects->active();
    // Moves the preset project to the front and keeps the others in order: active projects A, B, C
    // with B preset become B, A, C. Without a preset nothing matches and the order stays. The
    // vector is this function's own, so the reordering does not reach the user's projects.
    std::stable_partition(active.begin(), active.end(), [this](const UserProject &project) {
        return fromProject_ && project.id() == *fromProject_;
    });
    std::vector<std::filesystem::path> folders;
    for (const UserProject &project : active)
        for (const ProjectFolderRule &rule : project.folders)
            if (rule.folder.machine() == on)
                folders.push_back(rule.folder.url());
    return folders;
}

NewSessionProjects NewSessionModel::projects() const {
    const auto &on = machine();
    const Lists &loaded = lists();
    const auto entry = loaded.find(on);
    // Gives the reference below something to bind to when no lists are loaded, without copying the
    // recents when they are.
    static const std::vector<ProjectRef> none;
    const std::vector<ProjectRef> &recents = entry != loaded.end() ? entry->second.recents : none;
    std::function<bool(const std::filesystem::path &)> exists;
    if (!on) {
        std::vector<std::filesystem::path> folders = projectFolders(on);
        // A check starts only when the folder list differs from the last one checked; without this
        // test, each reading of projects() would start another. An unset localChecked_ differs
        // even from an empty list, so the first call always checks.
        if (localChecked_ != folders)
            checkLocalFolders(std::move(folders));
        const std::set<std::filesystem::path> &missing =
            track(localMissing_, &NewSessionModel::localFoldersChanged);
        exists = [&missing](const std::filesystem::path &folder) {
            return !missing.contains(folder);
        };
    } else {
        exists = [&](const std::filesystem::path &folder) {
            if (entry == loaded.end())
                return true; // nothing is known to be missing yet
            // The missing folders are stored as project keys, so the folder needs the same
            // canonical form and its computer before it can be looked up.
            const ProjectKey key =
                ProjectKey::withCanonicalPath(on, ProjectKey::canonicalOnAnotherMachine(folder));
            return !entry->second.missing.contains(key);
        };
    }
    return NewSessionProjects(directory(), projectFolders(on), recents, exists, on, machineName(),
                              home());
}

// Joins the chosen folder's canonical path with its computer, so that equal paths on two computers
// give different keys.
std::optional<ProjectKey> NewSessionModel::folderKey() const {
    const auto &folder = directory();
    if (!folder)
        return std::nullopt;
    const auto &on = machine();
    return ProjectKey::withCanonicalPath(on, ProjectKey::canonicalFor(on, *folder));
}

void NewSessionModel::checkLocalFolders(std::vector<std::filesystem::path> folders) const {
    // Recorded before the work begins, so that a projects() call made while the check runs does
    // not start a second one for the same folders.
    localChecked_ = folders;
    auto *self = const_cast<NewSessionModel *>(this);
    detach(checkFolders(QPointer(self), std::move(folders), localCheck_.begin()),
           "looking at the project folders");
}

// Static, with a QPointer and its arguments by value, because the model may be destroyed while the
// check is suspended; self has to be tested again after the await.
QCoro::Task<> NewSessionModel::checkFolders(QPointer<NewSessionModel> self,
                                            std::vector<std::filesystem::path> folders,
                                            Token token) {
    Background *background = self->services_.background;
    if (!background)
        co_return;
    // Works on its own copy of the folders and touches no member of the model, since it runs off
    // the main thread.
    auto looking = [folders] {
        std::set<std::filesystem::path> missing;
        for (const std::filesystem::path &folder : folders) {
            // The error_code overload does not throw on a filesystem error, so one bad folder
            // cannot end the look at the others.
            std::error_code error;
            if (!std::filesystem::exists(folder, error))
                missing.insert(folder);
        }
        return missing;
    };
    std::set<std::filesystem::path> missing = co_await offMain(*background, std::move(looking));
    // An answer whose token has ended is dropped, so it cannot replace localMissing_.
    if (!self || !token.alive())
        co_return;
    self->assign(self->localMissing_, std::move(missing), &NewSessionModel::localFoldersChanged);
}

std::optional<std::string> NewSessionModel::commonGitDirectory(const std::string &folder) const {
    // The cache itself is not tracked, so the revision stands for it. It is read before the lookup
    // so that a miss registers too; otherwise the caller would not learn of the answer that
    // arrives later.
    track(repositoriesRevision_, &NewSessionModel::repositoriesChanged);
    if (const auto found = repositories_.find(folder); found != repositories_.end())
        return found->second;
    // insert() reports true only for a folder not asked about before, so each folder is read at
    // most once in the life of the model.
    if (repositoriesAsked_.insert(folder).second) {
        auto *self = const_cast<NewSessionModel *>(this);
        detach(readRepository(QPointer(self), folder), "reading a folder's repository");
    }
    return std::nullopt;
}

QCoro::Task<> NewSessionModel::readRepository(QPointer<NewSessionModel> self, std::string folder) {
    Background *background = self->services_.background;
    if (!background)
        co_return;
    auto reading = [folder] {
        return NewSessionJoining::readCommonGitDirectory(std::filesystem::path(folder));
    };
    std::optional<std::string> read;
    try {
        read = co_await offMain(*background, std::move(reading));
    } catch (const std::exception &) {
        // A failed read is stored as none, and from then on the cache answers for this folder.
        read.reset();
    }
    // No token is needed here: the answer is filed under its own folder and stays right even if
    // another folder has been chosen since.
    if (!self)
        co_return;
    self->repositories_.insert_or_assign(folder, std::move(read));
    // The result is stored before the revision moves and the signal goes out, so whoever reads
    // again on the signal finds it.
    self->repositoriesRevision_++;
    Q_EMIT self->repositoriesChanged();
}

std::vector<NewSessionJoining::Choice> NewSessionModel::projectChoices() const {
    const UserProjects *projects = services_.userProjects;
    if (!projects)
        return {};
    const auto key = folderKey();
    std::optional<std::string> common;
    if (key) {
        // The git directory of a project already known is preferred, as it needs no disk access.
        // Otherwise only a folder of this computer is read; for another computer it stays unknown.
        const auto known = facets_.starting.knownProject(key->path(), key->machine());
        if (known && known->commonGitDirectory)
            common = FilePaths::key(*known->commonGitDirectory);
        else if (!key->machine())
            common = commonGitDirectory(key->path());
    }
    return NewSessionJoining(*projects).choices(fromProject_, key, common);
}

std::optional<NewSessionProjectsField> NewSessionModel::projectsField() const {
    const UserProjects *projects = services_.userProjects;
    // No field at all when the user has no projects; if there are projects but none fits the
    // folder, the field exists with no entries.
    if (!projects || projects->all().empty())
        return std::nullopt;
    NewSessionProjectsField field;
    // The set holds what was switched off, so a project that newly appears among the choices
    // starts out ticked.
    const auto &off = unticked();
    for (const NewSessionJoining::Choice &choice : projectChoices()) {
        const std::string &name = choice.project.name;
        field.entries.push_back({choice.project.id(), name, !off.contains(choice.project.id()),
                                 choice.byRule
                                     ? "Sessions started in this folder join " + name + "."
                                     : "Opened from " + name + "."});
    }
    return field;
}

void NewSessionModel::toggleProject(const UserProjectID &project) {
    mutate(
        unticked_,
        [&](auto &set) {
            // erase() returns how many it removed: the first toggle removes 0 and inserts the
            // project, unticking it; the second removes 1 and so ticks it again.
            if (!set.erase(project))
                set.insert(project);
        },
        &NewSessionModel::untickedChanged);
}

QCoro::Task<> NewSessionModel::loadProjects() {
    // The computer is copied before the wait, so a change of computer meanwhile does not alter
    // where the answer is filed.
    std::optional<MachineID> on = machine_;
    co_await load(QPointer<NewSessionModel>(this), std::move(on));
}

QCoro::Task<> NewSessionModel::load(QPointer<NewSessionModel> self,
                                    std::optional<MachineID> machine) {
    // Lists already filed for this computer are kept and not asked for again.
    if (!self || self->lists_.contains(machine))
        co_return;
    // A separate copy goes into the request; `machine` remains the key under which the answer is
    // stored.
    std::optional<MachineID> asked = machine;
    NewSessionProjectLists loaded = co_await self->facets_.newSession.projectLists(asked);
    if (!self)
        co_return;
    self->mutate(
        self->lists_, [&](Lists &lists) { lists[machine] = std::move(loaded); },
        &NewSessionModel::listsChanged);
}

void NewSessionModel::chooseOnMachine() {
    if (!machine_ || machineNote() || !services_.machines || !folderPickerMaker)
        return;
    const auto homePath = home();
    std::string start;
    if (directory_)
        start = MachineWording::abbreviated(FilePaths::key(*directory_), homePath);
    auto picker =
        folderPickerMaker(*machine_, machineName().value_or("another computer"), start, homePath);
    if (!picker)
        return;
    // Only a known start path is submitted; with no folder chosen the picker opens without a
    // submission.
    if (!start.empty())
        picker->submit();
    assign(folderSheet_, std::move(picker), &NewSessionModel::folderSheetChanged);
}

void NewSessionModel::chose(const std::string &path) {
    setDirectory(std::filesystem::path(path));
    closeFolderSheet();
}

bool NewSessionModel::canStart() const {
    // Uses the getters the form shows, so the agent's status and the computer's note weigh the
    // same here as on screen.
    return NewSessionRules::canStart(directory(), status(), machineNote());
}

bool NewSessionModel::start() {
    if (!canStart())
        return false;
    const auto choices = projectChoices();
    std::vector<UserProjectID> joining;
    std::vector<UserProjectID> keptOut;
    for (const NewSessionJoining::Choice &choice : choices) {
        // Ticked projects are joined. An unticked one is passed on as kept out only if a rule
        // would bring it in. With A ticked, B unticked by rule and C unticked but merely preset,
        // joining is A, keptOut is B, and C is in neither.
        const bool off = unticked_.contains(choice.project.id());
        if (!off)
            joining.push_back(choice.project.id());
        else if (choice.byRule)
            keptOut.push_back(choice.project.id());
    }
    const auto key = folderKey();
    // Dereferencing directory_ relies on canStart() having turned down a sheet without a folder.
    facets_.starting.startSession(*directory_, ProviderInstance{machine_, provider_},
                                  std::move(joining), std::move(keptOut));
    // The folder is remembered for the preset project only, even if that project was unticked for
    // this session.
    if (fromProject_ && key)
        facets_.newSession.noteLastFolder(*key, *fromProject_);
    return true;
}

} // namespace corvane::ui
